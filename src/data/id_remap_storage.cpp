/*
 * Carries out the database side of an id change: the map entry, the queued payloads, the rows that
 * refer to the record and the record itself. Mirrored rows are changed by editing their JSON
 * document and passing it to upsertRows, which derives the promoted columns from it, so column and
 * document keep agreeing.
 */
#include "data/id_remap_storage.h"

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sync_tables.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>

#include <utility>

namespace {
QString jsonText(const QString& id)
{
    // The id as a JSON string literal, the way it appears inside a stored payload.
    const QByteArray array = QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact);
    // Cuts the array's brackets and keeps the quotes: ["local:7"] is 11 bytes, and the 9 from
    // index 1 are "local:7" with its quotes. The closing quote stops local:7 from matching inside
    // local:70.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
}  // namespace

void IdRemapStorage::recordIdMapping(const QString& table, const QString& localId, const QString& serverId)
{
    LocalDb::instance()._database().exec(
        QStringLiteral("INSERT OR REPLACE INTO _id_map (local_id, table_name, server_id, created_at) VALUES (?, ?, ?, ?)"),
        {localId, table, serverId, QDateTime::currentMSecsSinceEpoch()});
}

std::optional<QString> IdRemapStorage::lookupIdMapping(const QString& localId)
{
    const SqlValue v = LocalDb::instance()._database().scalar(
        QStringLiteral("SELECT server_id FROM _id_map WHERE local_id = ? LIMIT 1"), {localId});
    if (!std::holds_alternative<QString>(v))
        return std::nullopt;
    return std::get<QString>(v);
}

int IdRemapStorage::remapOutboxPayloads(const QString& localId, const QString& serverId)
{
    SqliteDb& db = LocalDb::instance()._database();
    const QString from = jsonText(localId);
    const QString to = jsonText(serverId);
    // Collected first and written after the SELECT has ended: each payload UPDATE fires the
    // trigger that rewrites _outbox_ids, the very table the SELECT walks.
    QList<std::pair<QString, QString>> changed;
    {
        // The writes that name the id, found through the ids each write names (kept beside the
        // queue), not by searching every waiting payload.
        SqliteStatement s = db.prepare(QStringLiteral("SELECT o.id, o.payload FROM _outbox_ids n JOIN _outbox o ON o.id = n.op_id "
                                                      "WHERE n.local_id = ?"));
        s.bind(1, localId);
        while (s.step()) {
            QString payload = s.columnText(1);
            const QString rewritten = payload.replace(from, to);
            changed.append({s.columnText(0), rewritten});
        }
    }
    for (const auto& [id, payload] : changed)
        db.exec(QStringLiteral("UPDATE _outbox SET payload = ? WHERE id = ?"), {payload, id});
    return int(changed.size());
}

int IdRemapStorage::remapReferences(const QString& table, const QString& localId, const QString& serverId)
{
    LocalDb& local = LocalDb::instance();
    SqliteDb& db = local._database();
    int rewritten = 0;
    for (const SyncTable& t : kSyncTables) {
        // A table may refer to the same table through two columns. Each column is read and stored
        // in its own pass, so the second pass starts from the document the first one wrote and
        // both changes survive.
        for (const auto& [column, referenced] : t.foreignKeys) {
            if (referenced != table)
                continue;
            Rows rows;
            {
                SqliteStatement s = db.prepare(QStringLiteral("SELECT doc FROM %1 WHERE %2 = ?").arg(t.name, column));
                s.bind(1, localId);
                while (s.step()) {
                    Row row = QJsonDocument::fromJson(s.columnUtf8(0)).object();
                    row.insert(column, serverId);
                    rows.append(row);
                }
            }
            local.upsertRows(t.name, rows);
            rewritten += int(rows.size());
        }
    }
    return rewritten;
}

bool IdRemapStorage::remapPrimaryKey(const QString& table, const QString& localId, const QString& serverId)
{
    const SyncTable* t = findSyncTable(table);
    if (!t)
        return false;
    LocalDb& local = LocalDb::instance();
    auto row = local.readRow(table, localId);
    // On a repeat the row has already left localId, so there is nothing to move.
    if (!row)
        return false;
    Row moved = *row;
    moved.insert(t->pk, serverId);
    // Applying a pull to a fully refreshed table puts rows still marked "_pending" back over the
    // server's copies, so a confirmed row must lose the mark.
    moved.remove(QStringLiteral("_pending"));
    local.upsertRows(table, {moved});
    // The upsert went in under another key and so did not replace the old row, which would
    // otherwise remain as a duplicate.
    local.deleteLocalRow(table, localId);
    return true;
}
