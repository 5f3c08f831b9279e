#include "shop/backup/backup_service.h"

#include "data/connectivity_service.h"
#include "data/failure_words.h"
#include "data/db.h"
#include "data/sync_engine.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"
#include "shop/backup/backup_archive_service.h"
#include "shop/backup/backup_document_reader.h"
#include "shop/backup/backup_export_stream.h"
#include "shop/backup/backup_json_text.h"
#include "shop/backup/backup_row_check.h"
#include "shop/backup/partial_restore_exception.h"
#include "shop/sync/server_refusal_words.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

static_assert(BackupService::kMaxSnapshotDocumentBytes == BackupArchiveService::kMaxDocumentBytes,
              "a cloud snapshot holds what a backup file may hold");

namespace {

std::function<void()>& backupBeforeRestore()
{
    static std::function<void()> action = SyncEngine::beginRestore;
    return action;
}

std::function<void()>& backupAfterRestore()
{
    static std::function<void()> action = SyncEngine::endRestore;
    return action;
}

std::function<void()>& backupNothingRestored()
{
    static std::function<void()> action = SyncEngine::cancelRestore;
    return action;
}

std::function<void()>& backupCompleted()
{
    static std::function<void()> action = SyncEngine::restoreCompleted;
    return action;
}

// A write of the restore that the server refused: one upsert is one statement, so nothing of its
// chunk was written.
class BackupWriteRefused : public AppFailure {
public:
    using AppFailure::AppFailure;
};

// The upload of a cloud snapshot whose answer was lost after it went out: the server may have
// stored it.
class BackupAnswerLost : public AppFailure {
public:
    using AppFailure::AppFailure;
};

// Whether the failed write surely left the server as it was: refused, or never sent. A write
// whose answer was lost (the connection dropped, the time ran out) may have been carried out.
bool backupWroteNothing(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackupWriteRefused&) {
        return true;
    } catch (const NotReached&) {
        return true;
    } catch (...) {
    }
    return false;
}

// What a restore that stopped after the server took part of it says: how much reached the
// server, why it stopped, and that this device keeps its data until the whole pull.
QString backupStoppedPartWay(qsizetype reached, qsizetype total, bool unknown, const std::exception_ptr& why)
{
    const QLocale numbers(QLocale::English);
    const Tx lost = unknown ? Tx{" (the answer to the last write was lost, so it may have reached the server too)",
                                 " (နောက်ဆုံး ရေးသွင်းမှု၏ အဖြေ ပျောက်သွားသဖြင့် ၎င်းလည်း ဆာဗာသို့ ရောက်နိုင်ပါသည်)"}
                            : Tx{"", ""};
    return Tx{"The restore stopped part-way: %1 of %2 rows reached the server%3. %4 This device keeps its data and "
              "reloads it in full from the server once it can.",
              "ပြန်ယူခြင်း တစ်ဝက်တစ်ပျက်တွင် ရပ်သွားပါသည်- အတန်း %2 ခုအနက် %1 ခု ဆာဗာသို့ ရောက်ပြီးပါပြီ%3။ %4 "
              "ဤစက်သည် ၎င်း၏ ဒေတာကို ဆက်ထားပြီး ဆာဗာမှ အပြည့်အစုံ ပြန်ယူနိုင်သည့်အခါ ပြန်ယူပါမည်။"}
        .arg(numbers.toString(qint64(reached)), numbers.toString(qint64(total)), lost.text(), FailureWords::text(why))
        .text();
}

QString backupIdText(const QJsonValue& id)
{
    if (id.isDouble()) {
        const double d = id.toDouble();
        if (std::floor(d) == d && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
    }
    return RowValue::text(id);
}

std::optional<qint64> backupWholeId(const QJsonValue& id)
{
    if (id.isDouble()) {
        const double d = id.toDouble();
        if (std::floor(d) == d && std::abs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    if (!id.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 n = id.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// What a refusal for a unique value names as clashing: the column and the value, from the
// server's details ("Key (shop_id, barcode)=(…, 885…) already exists.") or from a taken category
// name ("CATEGORY_NAME_TAKEN: the name "Drinks" is already used"); none when it names neither.
std::optional<std::pair<QString, QString>> backupClash(const BackendRefusal& refusal)
{
    static const QRegularExpression taken(QStringLiteral("CATEGORY_NAME_TAKEN: the name \"(.*)\" is already used"));
    if (const QRegularExpressionMatch m = taken.match(refusal.message()); m.hasMatch())
        return std::pair{QStringLiteral("name"), m.captured(1)};
    static const QRegularExpression key(QStringLiteral("^Key \\((.*)\\)=\\((.*)\\) already exists"));
    const QRegularExpressionMatch m = key.match(refusal.details());
    if (!m.hasMatch())
        return std::nullopt;
    QStringList columns = m.captured(1).split(QStringLiteral(", "));
    QStringList values = m.captured(2).split(QStringLiteral(", "));
    if (columns.size() != values.size())
        return std::nullopt;
    const qsizetype shop = columns.indexOf(QStringLiteral("shop_id"));
    if (shop >= 0 && columns.size() > 1) {
        columns.removeAt(shop);
        values.removeAt(shop);
    }
    return std::pair{columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))};
}

// A refusal of a restore's write in the user's words, naming the table: never the server's own
// text (a row-level security policy's, say), which tells a shop owner nothing.
QString backupRefusalWords(const QString& table, const BackendRefusal& refusal)
{
    const QString code = refusal.code();
    Tx words;
    bool named = true;  // the words name the table already
    if (code == QLatin1String("42501") || refusal.status() == 403) {
        words = Tx{"The server does not let this account change the %1 rows, so the restore stopped. Sign in as the "
                   "shop's owner and try again.",
                   "ဤအကောင့်ဖြင့် %1 အတန်းများကို ပြင်ခွင့် ဆာဗာက မပေးသဖြင့် ပြန်ယူခြင်း ရပ်သွားပါသည်။ "
                   "ဆိုင်ပိုင်ရှင်အကောင့်ဖြင့် ဝင်ပြီး ထပ်စမ်းပါ။"};
        named = false;
    } else if (code == QLatin1String("23505") && backupClash(refusal)) {
        const auto clash = backupClash(refusal);
        words = Tx{"Two rows of %1 would share the %2 \"%3\", which must be unique, so the server refused them.",
                   "%1 ၏ အတန်းနှစ်ခုတွင် မတူရမည့် %2 \"%3\" တူသွားမည်ဖြစ်သဖြင့် ဆာဗာက လက်မခံပါ။"}
                    .arg(table, clash->first, clash->second);
    } else if (code == QLatin1String("23503")) {
        words = Tx{"A row of %1 refers to a row that is neither in the backup nor on the server, so the server refused it.",
                   "%1 ၏ အတန်းတစ်ခုသည် အရန်ဖိုင်တွင်လည်း ဆာဗာတွင်လည်း မရှိသော အတန်းကို ညွှန်းနေသဖြင့် ဆာဗာက လက်မခံပါ။"};
        named = false;
    } else if (const std::optional<Tx> shared = ServerRefusalWords::forCode(code, refusal.status(), table)) {
        words = *shared;
    } else {
        words = Tx{"The server refused the %1 rows.", "ဆာဗာက %1 အတန်းများကို လက်မခံပါ။"};
        named = false;
    }
    QString text = (named ? words : words.arg(table)).text();
    const QString reference = code.isEmpty() ? QString::number(refusal.status()) : code;
    if (!reference.isEmpty() && reference != QLatin1String("0"))
        text += QStringLiteral(" (") + reference + QLatin1Char(')');
    return text;
}

// Whether a row counts as active (no is_active, or not false), as the server's unique names read it.
bool backupActive(const Row& r)
{
    const QJsonValue v = r.value(QLatin1String("is_active"));
    return !(v.isBool() && !v.toBool()) && RowValue::text(v).trimmed().toLower() != QLatin1String("false");
}

// The server's active rows that the backup writes whose key an active row of the backup of
// another id takes (two names swapped, or one taken by another row): each gives its key up before
// the table is written, or the write of the row that takes it would clash with it.
QList<Row> backupKeyHolders(const BackupService::KeyFunction& key, const Rows& serverRows, const Rows& rows)
{
    QSet<QString> written;
    QHash<QString, QString> takerOfKey;
    for (const Row& r : rows) {
        const QJsonValue id = r.value(QLatin1String("id"));
        if (id.isNull() || id.isUndefined())
            continue;
        written.insert(backupIdText(id));
        const QString k = backupActive(r) ? key(r) : QString();
        if (!k.isEmpty())
            takerOfKey.insert(k, backupIdText(id));
    }
    QList<Row> holders;
    for (const Row& r : serverRows) {
        const QString id = backupIdText(r.value(QLatin1String("id")));
        if (!written.contains(id) || !backupActive(r))
            continue;
        const auto taker = takerOfKey.constFind(key(r));
        if (taker != takerOfKey.constEnd() && *taker != id)
            holders.append(r);
    }
    return holders;
}

// The text a cloud snapshot's body starts with, up to its document.
QByteArray backupSnapshotLead(const QDateTime& now)
{
    const QString label = QStringLiteral("Backup ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return "{\"label\":" + BackupJsonText::quoted(label) + ",\"data\":";
}

}  // namespace

BackupService::BackupService(BackendClient& client, QString shopId) : m_client(client), m_shopId(std::move(shopId)) {}

void BackupService::setAfterRestore(std::function<void()> action)
{
    backupAfterRestore() = action ? std::move(action) : std::function<void()>(SyncEngine::endRestore);
}

void BackupService::setBeforeRestore(std::function<void()> action)
{
    backupBeforeRestore() = action ? std::move(action) : std::function<void()>(SyncEngine::beginRestore);
}

void BackupService::setNothingRestored(std::function<void()> action)
{
    backupNothingRestored() = action ? std::move(action) : std::function<void()>(SyncEngine::cancelRestore);
}

QString BackupService::tooLargeForABackup()
{
    return Tx{"This backup is larger than %1 MB, the most a backup may hold, so it cannot be restored or saved.",
              "ဤအရန်သည် အရန်တစ်ခု သိမ်းနိုင်သော အများဆုံး %1 MB ထက် ကြီးနေသဖြင့် ပြန်ယူ၍ သို့မဟုတ် သိမ်း၍ မရပါ။"}
        .arg(kMaxSnapshotDocumentBytes / (1024 * 1024));
}

QString BackupService::notBackupMessage() { return BackupDocumentReader::notBackupMessage(); }

QString BackupService::otherShopMessage() { return BackupRowCheck::otherShopMessage(); }

QString BackupService::needsServerMessage()
{
    return Tx{"A restore needs a connection to the server. Connect to the internet and try again.",
              "ပြန်ယူရန် ဆာဗာနှင့် ချိတ်ဆက်ထားရန် လိုပါသည်။ အင်တာနက် ချိတ်ဆက်ပြီး ထပ်မံကြိုးစားပါ။"};
}

void BackupService::requireServer()
{
    if (!ConnectivityService::isOnline())
        throw StateError(needsServerMessage());
}

QCoro::Task<QByteArray> BackupService::rawCall(QByteArray method, QString path, QList<QPair<QString, QString>> params,
                                               QByteArray body, QByteArray prefer, QByteArray accept,
                                               qint64 maxAnswerBytes)
{
    BackendClient::Headers headers{{QByteArray("Accept"), accept}};
    if (!prefer.isEmpty())
        headers.append({QByteArray("Prefer"), prefer});
    if (!body.isEmpty())
        headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    const BackendClient::Reply reply
        = co_await m_client.call(std::move(method), std::move(path), std::move(params), std::move(body),
                                 std::move(headers), maxAnswerBytes);
    if (reply.status < 200 || reply.status > 299)
        throw BackendClient::refusalFrom(reply.status, reply.reasonPhrase, reply.body);
    co_return reply.body;
}

// ---- export ----

QCoro::Task<> BackupService::readTable(int table, std::shared_ptr<BackupExportStream> stream)
{
    const QString path = QStringLiteral("/rest/v1/") + Db::serverReadName(BackupDocument::tableOf(BackupDocument::tableKeys()[table]));
    try {
        // Pages follow the rows received (not the page size), so a backend cap below it still
        // reads every row; an empty page ends the table.
        for (qsizetype received = 0;;) {
            if (!stream->mayRead(table))
                co_await stream->turn(table);
            QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("*")},
                                                  {QStringLiteral("order"), QStringLiteral("id.asc")},
                                                  {QStringLiteral("offset"), QString::number(received)},
                                                  {QStringLiteral("limit"), QString::number(kReadPage)}};
            QByteArray page = co_await rawCall("GET", path, std::move(params), {}, {});
            const qsizetype rows = stream->addPage(table, std::move(page));
            if (rows == 0)
                break;
            received += rows;
        }
        stream->finish(table);
    } catch (...) {
        stream->fail(table, std::current_exception());
    }
}

QCoro::Task<BackupExport> BackupService::exportDocument(Lead lead)
{
    auto stream = std::make_shared<BackupExportStream>();
    // Tasks start at once: the twelve reads run interleaved, each waiting its turn once it has
    // read a few pages ahead.
    std::vector<QCoro::Task<>> reads;
    for (int i = 0; i < BackupDocument::tableKeys().size(); ++i)
        reads.push_back(readTable(i, stream));
    for (QCoro::Task<>& read : reads)
        co_await std::move(read);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    QByteArray leadText = lead ? lead(now) : QByteArray();
    BackupExport done{stream->take(BackupDocument::timeText(now, int(micros % 1000)), leadText), stream->skipped(), now};
    co_return done;
}

QCoro::Task<QByteArray> BackupService::exportData()
{
    BackupExport done = co_await exportDocument();
    co_return std::move(done.text);
}

// ---- restore ----

void BackupService::checkDocument(const QJsonObject& document, const QString& shopId)
{
    BackupDocumentReader(QJsonDocument(document).toJson(QJsonDocument::Compact), shopId);
}

QCoro::Task<QStringList> BackupService::importData(QByteArray text)
{
    // Checked whole before the first write: a refusal writes nothing.
    const BackupDocumentReader document(std::move(text), m_shopId);
    const QStringList givenUp = co_await importDocument(document);
    co_return givenUp;
}

QCoro::Task<QStringList> BackupService::importDataMap(QJsonObject document)
{
    QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Compact);
    document = QJsonObject();
    const QStringList givenUp = co_await importData(std::move(text));
    co_return givenUp;
}

QString BackupService::_normalName(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return RowValue::text(value).trimmed().toLower();
}

QJsonObject BackupService::_cleanRow(const QJsonObject& row)
{
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!it.value().isNull())
            out.insert(it.key(), it.value());
    }
    return out;
}

QHash<QString, QString> BackupService::dropDuplicates(const KeyFunction& key, Rows& rows)
{
    // Whole-number ids first, by value; the others after them, in input order.
    QList<qsizetype> order(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        order[i] = i;
    QList<std::optional<qint64>> ids(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        ids[i] = backupWholeId(rows[i].value(QLatin1String("id")));
    std::stable_sort(order.begin(), order.end(), [&ids](qsizetype a, qsizetype b) {
        if (ids[a] && ids[b])
            return *ids[a] < *ids[b];
        return ids[a].has_value() && !ids[b].has_value();
    });
    QHash<QString, QString> survivorOfKey;
    QHash<QString, QString> survivorOfDropped;
    Rows kept;
    for (qsizetype i : order) {
        const Row& row = rows[i];
        const QJsonValue id = row.value(QLatin1String("id"));
        const QString k = key(row);
        if (id.isUndefined() || id.isNull() || k.isEmpty()) {
            kept.append(row);
            continue;
        }
        const auto seen = survivorOfKey.constFind(k);
        if (seen == survivorOfKey.constEnd()) {
            survivorOfKey.insert(k, backupIdText(id));
            kept.append(row);
        } else {
            survivorOfDropped.insert(backupIdText(id), *seen);
        }
    }
    if (!survivorOfDropped.isEmpty())
        rows = std::move(kept);
    return survivorOfDropped;
}

QHash<QString, QString> BackupService::yieldToServer(const KeyFunction& key, const Rows& serverRows, Rows& rows)
{
    // The server's rows that the backup does not write keep their names; the backup's own rows
    // take the names it gives them. A backup row that gives way leaves its server row as it is,
    // which may hold a name another backup row gives: passes go on until none gives way.
    QHash<QString, QString> holderOfDropped;
    for (;;) {
        QSet<QString> written;
        for (const Row& r : rows) {
            const QJsonValue id = r.value(QLatin1String("id"));
            if (!id.isNull() && !id.isUndefined())
                written.insert(backupIdText(id));
        }
        QHash<QString, QString> holderOfKey;
        for (const Row& r : serverRows) {
            const QString id = backupIdText(r.value(QLatin1String("id")));
            const QString k = key(r);
            if (id.isEmpty() || k.isEmpty() || written.contains(id) || !backupActive(r) || holderOfKey.contains(k))
                continue;
            holderOfKey.insert(k, id);
        }
        if (holderOfKey.isEmpty())
            return holderOfDropped;
        Rows kept;
        bool dropped = false;
        for (const Row& r : rows) {
            const QJsonValue id = r.value(QLatin1String("id"));
            const auto holder = backupActive(r) ? holderOfKey.constFind(key(r)) : holderOfKey.constEnd();
            if (id.isNull() || id.isUndefined() || holder == holderOfKey.constEnd()) {
                kept.append(r);
                continue;
            }
            holderOfDropped.insert(backupIdText(id), *holder);
            dropped = true;
        }
        if (!dropped)
            return holderOfDropped;
        rows = std::move(kept);
    }
}

QCoro::Task<Rows> BackupService::readServerRows(QString table, QString columns, QList<QPair<QString, QString>> filters)
{
    Rows out;
    for (;;) {
        QList<QPair<QString, QString>> params = filters;
        params += QList<QPair<QString, QString>>{{QStringLiteral("select"), columns},
                                              {QStringLiteral("order"), QStringLiteral("id.asc")},
                                              {QStringLiteral("offset"), QString::number(out.size())},
                                              {QStringLiteral("limit"), QString::number(kReadPage)}};
        QCoro::Task<QJsonValue> reading = m_client.restGet(table, params);
        const QJsonValue answer = co_await std::move(reading);
        const Rows page = Db::rowsOf(answer, table);
        if (page.isEmpty())
            break;
        out += page;
    }
    co_return out;
}

void BackupService::pointAtSurvivors(const QString& column, const QHash<QString, QString>& survivors, Row& row)
{
    if (survivors.isEmpty())
        return;
    const QJsonValue v = row.value(column);
    if (v.isNull() || v.isUndefined())
        return;
    const auto survivor = survivors.constFind(backupIdText(v));
    if (survivor != survivors.constEnd())
        row.insert(column, *survivor);
}

void BackupService::collapseDuplicates(const KeyFunction& key, const QList<Reference>& references, Rows& rows)
{
    const QHash<QString, QString> survivors = dropDuplicates(key, rows);
    if (survivors.isEmpty())
        return;
    for (const Reference& ref : references) {
        for (Row& r : *ref.rows)
            pointAtSurvivors(ref.column, survivors, r);
    }
}

QHash<QString, QString> BackupService::spellingOf(const Rows& survivorRows)
{
    QHash<QString, QString> spelling;
    for (const Row& row : survivorRows) {
        const QJsonValue name = row.value(QLatin1String("name"));
        const QString key = _normalName(name);
        if (key.isEmpty() || spelling.contains(key))
            continue;
        spelling.insert(key, RowValue::text(name));
    }
    return spelling;
}

void BackupService::adoptSpelling(const QString& column, const QHash<QString, QString>& spelling, Row& item)
{
    if (spelling.isEmpty())
        return;
    const QJsonValue v = item.value(column);
    if (v.isNull() || v.isUndefined())
        return;
    const QString stored = RowValue::text(v);
    if (stored.isEmpty())
        return;
    const auto hit = spelling.constFind(_normalName(v));
    if (hit != spelling.constEnd() && *hit != stored)
        item.insert(column, *hit);
}

void BackupService::adoptSurvivorSpelling(const QString& column, Rows& itemRows, const Rows& survivorRows)
{
    const QHash<QString, QString> spelling = spellingOf(survivorRows);
    for (Row& item : itemRows)
        adoptSpelling(column, spelling, item);
}

QCoro::Task<> BackupService::writeTable(QString table, qsizetype count, const std::function<Row(qsizetype)>& rowAt,
                                        const std::function<void(qsizetype rows)>& accepted)
{
    for (qsizetype from = 0; from < count; from += kWriteChunk) {
        const qsizetype to = std::min<qsizetype>(count, from + kWriteChunk);
        QStringList columns;
        QSet<QString> seen;
        QJsonArray chunk;
        for (qsizetype i = from; i < to; ++i) {
            const QJsonObject clean = _cleanRow(rowAt(i));
            for (auto it = clean.begin(); it != clean.end(); ++it) {
                if (!seen.contains(it.key())) {
                    seen.insert(it.key());
                    columns << it.key();
                }
            }
            chunk.append(clean);
        }
        QList<QPair<QString, QString>> params{{QStringLiteral("columns"), columns.join(u',')}};
        QByteArray body = QJsonDocument(chunk).toJson(QJsonDocument::Compact);
        chunk = QJsonArray();
        std::optional<QString> refused;
        try {
            co_await rawCall("POST", QStringLiteral("/rest/v1/") + table, std::move(params), std::move(body),
                             "resolution=merge-duplicates,return=minimal");
        } catch (const BackendRefusal& refusal) {
            refused = backupRefusalWords(table, refusal);
        }
        if (refused)
            throw BackupWriteRefused(*refused);
        accepted(to - from);
    }
}

QCoro::Task<QStringList> BackupService::importDocument(const BackupDocumentReader& document)
{
    requireServer();
    // The category tables are small and taken whole; the rest is decoded a chunk at a time.
    Rows categories = document.rows(QStringLiteral("categories"));
    Rows subcategories = document.rows(QStringLiteral("subcategories"));
    const KeyFunction categoryKey = [](const Row& r) { return _normalName(r.value(QLatin1String("name"))); };
    const KeyFunction subcategoryKey = [](const Row& r) {
        const QJsonValue c = r.value(QLatin1String("category_id"));
        const QString cat = c.isNull() || c.isUndefined() ? QStringLiteral("null") : backupIdText(c);
        return cat + QStringLiteral("::") + _normalName(r.value(QLatin1String("name")));
    };
    // The server keeps an active category's name to one active row (a sub-category's within its
    // category), so a backup's active row whose name an active row of another id on the server
    // holds gives way to that row, and what refers to it follows, as a duplicate within the
    // backup gives way to its survivor.
    const QHash<QString, QString> categorySurvivors = dropDuplicates(categoryKey, categories);
    Rows serverCategories;
    if (!categories.isEmpty()) {
        QCoro::Task<Rows> reading = readServerRows(QStringLiteral("categories"), QStringLiteral("id,name,is_active"));
        serverCategories = co_await std::move(reading);
    }
    const QHash<QString, QString> categoriesOnServer = yieldToServer(categoryKey, serverCategories, categories);
    for (Row& r : subcategories) {
        pointAtSurvivors(QStringLiteral("category_id"), categorySurvivors, r);
        pointAtSurvivors(QStringLiteral("category_id"), categoriesOnServer, r);
    }
    const QHash<QString, QString> subcategorySurvivors = dropDuplicates(subcategoryKey, subcategories);
    Rows serverSubcategories;
    if (!subcategories.isEmpty()) {
        QCoro::Task<Rows> reading
            = readServerRows(QStringLiteral("subcategories"), QStringLiteral("id,name,category_id,is_active"));
        serverSubcategories = co_await std::move(reading);
    }
    const QHash<QString, QString> subcategoriesOnServer = yieldToServer(subcategoryKey, serverSubcategories, subcategories);
    // The spelling of the rows that stay, the server's rows that the backup's gave way to included.
    const auto spellingWith = [](Rows rows, const Rows& serverRows, const QHash<QString, QString>& holders) {
        const QList<QString> held = holders.values();
        for (const Row& r : serverRows)
            if (held.contains(backupIdText(r.value(QLatin1String("id")))))
                rows.append(r);
        return spellingOf(rows);
    };
    const QHash<QString, QString> categorySpelling = spellingWith(categories, serverCategories, categoriesOnServer);
    const QHash<QString, QString> subcategorySpelling
        = spellingWith(subcategories, serverSubcategories, subcategoriesOnServer);
    QCoro::Task<ItemBarcodes> readingBarcodes = itemBarcodes(document);
    const ItemBarcodes barcodes = co_await std::move(readingBarcodes);
    const auto itemAt = [&](qsizetype i) {
        Row item = document.row(QStringLiteral("items"), i);
        pointAtSurvivors(QStringLiteral("category_id"), categorySurvivors, item);
        pointAtSurvivors(QStringLiteral("category_id"), categoriesOnServer, item);
        pointAtSurvivors(QStringLiteral("subcategory_id"), subcategorySurvivors, item);
        pointAtSurvivors(QStringLiteral("subcategory_id"), subcategoriesOnServer, item);
        adoptSpelling(QStringLiteral("category"), categorySpelling, item);
        adoptSpelling(QStringLiteral("sub_category"), subcategorySpelling, item);
        if (barcodes.givingWay.contains(backupIdText(item.value(QLatin1String("id")))))
            item.remove(QStringLiteral("barcode"));
        return item;
    };
    // A name or barcode that one row of the server gives up and another row of the backup takes
    // is freed first, the name through a temporary one, so no write meets the row it replaces.
    const auto temporaryNames = [](const QList<Row>& holders) {
        QList<QPair<QString, QJsonObject>> changes;
        for (const Row& r : holders) {
            const QString id = backupIdText(r.value(QLatin1String("id")));
            const QString name = RowValue::text(r.value(QLatin1String("name"))).trimmed();
            changes.append({id, QJsonObject{{QStringLiteral("name"), QStringLiteral("%1 (restoring %2)").arg(name, id)}}});
        }
        return changes;
    };
    struct Step {
        QString table;
        qsizetype count = 0;
        std::function<Row(qsizetype)> rowAt;
        bool required = false;
        QList<QPair<QString, QJsonObject>> freed;  // id -> the change that frees its value first
    };
    QList<Step> steps;
    const auto fromDocument = [&document, &steps](const QString& key, bool required) {
        steps.append(Step{BackupDocument::tableOf(key), document.rowCount(key),
                          [&document, key](qsizetype i) { return document.row(key, i); }, required, {}});
    };
    // Suppliers go first (items and movements refer to them); their failure stays non-fatal.
    fromDocument(QStringLiteral("suppliers"), false);
    steps.append(Step{QStringLiteral("categories"), categories.size(), [&categories](qsizetype i) { return categories[i]; },
                      true, temporaryNames(backupKeyHolders(categoryKey, serverCategories, categories))});
    steps.append(Step{QStringLiteral("subcategories"), subcategories.size(),
                      [&subcategories](qsizetype i) { return subcategories[i]; }, true,
                      temporaryNames(backupKeyHolders(subcategoryKey, serverSubcategories, subcategories))});
    QList<QPair<QString, QJsonObject>> freedBarcodes;
    for (const QString& id : barcodes.freedFirst)
        freedBarcodes.append({id, QJsonObject{{QStringLiteral("barcode"), QJsonValue()}}});
    steps.append(Step{QStringLiteral("items"), document.rowCount(QStringLiteral("items")), itemAt, true, freedBarcodes});
    for (const char* key : {"customers", "movements"})
        fromDocument(QLatin1String(key), true);
    for (const char* key : {"credit_payments", "supplier_credit_payments", "expenses", "sales_returns", "sales_receipts",
                            "restock_items"})
        fromDocument(QLatin1String(key), false);

    // The local copy is marked before the first write: a restore whose outcome is not known (the
    // app killed, an answer lost) is then followed by a pull that reads every table whole, while
    // the copy stays in use until that pull replaces it. When the server took nothing (every
    // write refused or never sent) the mark is taken away again and the copy goes on as it was.
    qsizetype total = 0;
    for (const Step& step : steps)
        total += step.count;
    if (backupBeforeRestore())
        backupBeforeRestore()();  // a failure to mark ends the restore before anything is written
    qsizetype reached = 0;       // rows the server took
    bool changed = false;        // a name or barcode freed on the server
    bool unknown = false;        // a write whose outcome is not known
    const std::function<void(qsizetype)> accepted = [&reached](qsizetype rows) { reached += rows; };
    std::exception_ptr stopped;
    QList<QPair<QString, std::exception_ptr>> failures;
    for (const Step& step : steps) {
        std::exception_ptr failure;
        try {
            for (const auto& [id, change] : step.freed) {
                co_await patchRow(step.table, id, change);
                changed = true;
            }
            co_await writeTable(step.table, step.count, step.rowAt, accepted);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !backupWroteNothing(failure))
            unknown = true;
        if (failure && step.required) {
            stopped = failure;
            break;
        }
        if (failure)
            failures.append({step.table, failure});
    }
    if (!stopped) {
        try {
            co_await m_client.rpc(QStringLiteral("resync_identity_sequences"));
        } catch (...) {
            failures.append({QStringLiteral("identity sequences"), std::current_exception()});
        }
    }
    const bool wrote = reached > 0 || changed || unknown;
    const std::function<void()> after = wrote ? backupAfterRestore() : backupNothingRestored();
    if (after)
        after();
    if (stopped && !wrote)
        std::rethrow_exception(stopped);
    if (stopped)
        throw AppFailure(backupStoppedPartWay(reached, total, unknown, stopped));
    if (backupCompleted())
        backupCompleted()();
    if (!failures.isEmpty())
        throw PartialRestoreException(std::move(failures));
    co_return barcodes.givenUp;
}

QCoro::Task<BackupService::ItemBarcodes> BackupService::itemBarcodes(const BackupDocumentReader& document)
{
    // The backup's barcodes, in document order.
    QList<std::pair<QString, QString>> backupBarcodes;  // item id, barcode
    QHash<QString, QString> nameOf;
    QSet<QString> inBackup;
    const qsizetype count = document.rowCount(QStringLiteral("items"));
    for (qsizetype i = 0; i < count; ++i) {
        const Row item = document.row(QStringLiteral("items"), i);
        const QJsonValue barcode = item.value(QLatin1String("barcode"));
        const QJsonValue id = item.value(QLatin1String("id"));
        if (id.isNull() || id.isUndefined())
            continue;
        inBackup.insert(backupIdText(id));
        if (barcode.isNull() || barcode.isUndefined())
            continue;
        const QString code = RowValue::text(barcode);
        if (code.isEmpty())
            continue;
        backupBarcodes.append({backupIdText(id), code});
        const QJsonValue name = item.value(QLatin1String("name_mm"));
        nameOf.insert(backupIdText(id), name.isNull() || name.isUndefined() ? QStringLiteral("-") : RowValue::text(name));
    }
    ItemBarcodes out;
    if (backupBarcodes.isEmpty())
        co_return out;
    QCoro::Task<Rows> reading = readServerRows(Db::serverReadName(QStringLiteral("items")), QStringLiteral("id,barcode"),
                                               {{QStringLiteral("barcode"), QStringLiteral("not.is.null")}});
    const Rows server = co_await std::move(reading);
    QHash<QString, QString> holderOf;  // barcode -> the server's item that holds it
    for (const Row& r : server) {
        const QString code = RowValue::text(r.value(QLatin1String("barcode")));
        if (!code.isEmpty())
            holderOf.insert(code, backupIdText(r.value(QLatin1String("id"))));
    }
    // The barcode is unique within the shop: an item of the backup whose barcode another item on
    // the server holds gives way to it and comes back without one, unless that item is the
    // backup's too, which then gives its barcode up first (two barcodes swapped).
    for (const auto& [id, code] : backupBarcodes) {
        const QString holder = holderOf.value(code);
        if (holder.isEmpty() || holder == id)
            continue;
        if (inBackup.contains(holder)) {
            if (!out.freedFirst.contains(holder))
                out.freedFirst.append(holder);
        } else {
            out.givingWay.insert(id);
            out.givenUp.append(QStringLiteral("%1 (%2)").arg(nameOf.value(id), code));
        }
    }
    co_return out;
}

QCoro::Task<> BackupService::patchRow(QString table, QString id, QJsonObject changes)
{
    const QList<QPair<QString, QString>> filters{{QStringLiteral("id"), QStringLiteral("eq.") + id}};
    std::optional<QString> refused;
    try {
        co_await m_client.restUpdate(table, changes, filters);
    } catch (const BackendRefusal& refusal) {
        refused = backupRefusalWords(table, refusal);
    }
    if (refused)
        throw BackupWriteRefused(*refused);
}

QString BackupService::barcodesGivenUpMessage(const QStringList& items)
{
    return Tx{"These items came back without their barcode, which another item holds now: %1",
              "ဤပစ္စည်းများ၏ barcode ကို အခြားပစ္စည်းက ယခု ကိုင်ထားသဖြင့် barcode မပါဘဲ ပြန်ရောက်လာပါသည်- %1"}
        .arg(items.join(QStringLiteral(", ")))
        .text();
}

// ---- cloud snapshots ----

QCoro::Task<QStringList> BackupService::createCloudBackup()
{
    // The document's buffer becomes the body, so the text is not held twice.
    BackupExport done = co_await exportDocument(backupSnapshotLead);
    const QStringList skipped = done.skipped;
    if (done.text.size() > kMaxSnapshotDocumentBytes)
        throw AppFailure(tooLargeForABackup());
    QByteArray body = std::move(done.text);
    body += ",\"created_at\":" + BackupJsonText::quoted(BackupDocument::timeText(done.readsEnded)) + "}";
    std::exception_ptr failure;
    try {
        co_await rawCall("POST", QStringLiteral("/rest/v1/backup_snapshots"), {}, std::move(body), "return=minimal");
    } catch (const NetworkFailure&) {
        failure = std::current_exception();
    }
    if (failure && !backupWroteNothing(failure))
        throw BackupAnswerLost(Tx{"The server's answer did not arrive, so the backup may have been saved all the same. "
                                  "The list shows the backups the server holds.",
                                  "ဆာဗာ၏ အဖြေ မရောက်လာသော်လည်း အရန်ကို သိမ်းပြီး ဖြစ်နိုင်ပါသည်။ ဆာဗာတွင် ရှိသော "
                                  "အရန်များကို စာရင်းတွင် ကြည့်ပါ။"});
    if (failure)
        std::rethrow_exception(failure);
    co_return skipped;
}

bool BackupService::answerLost(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackupAnswerLost&) {
        return true;
    } catch (...) {
    }
    return false;
}

QCoro::Task<QList<CloudBackupInfo>> BackupService::listCloudBackups()
{
    const QJsonValue answer = co_await m_client.rpc(QStringLiteral("list_backup_snapshots"));
    QList<CloudBackupInfo> out;
    for (const Row& row : Db::rowsOf(answer, QStringLiteral("list_backup_snapshots")))
        out.append(CloudBackupInfo::fromRow(row));
    co_return out;
}

QCoro::Task<QStringList> BackupService::restoreCloudBackup(QJsonValue id)
{
    QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("data")},
                                          {QStringLiteral("id"), QStringLiteral("eq.") + backupIdText(id)}};
    // A snapshot is read whole into memory, bounded by what a backup may hold (not by the cap
    // of an ordinary answer, which a large shop's snapshot passes).
    QByteArray body;
    bool tooLarge = false;
    try {
        body = co_await rawCall("GET", QStringLiteral("/rest/v1/backup_snapshots"), std::move(params), {}, {},
                                "application/vnd.pgrst.object+json", kMaxSnapshotDocumentBytes + kSnapshotLeadBytes);
    } catch (const AnswerTooLarge&) {
        tooLarge = true;
    }
    if (tooLarge)
        throw AppFailure(tooLargeForABackup());
    QByteArray data = BackupDocumentReader::memberText(body, "data");
    body = QByteArray();
    if (!data.trimmed().startsWith('{'))
        throw AppFailure(QStringLiteral("Exception: Invalid cloud backup data"));
    const QStringList givenUp = co_await importData(std::move(data));
    co_return givenUp;
}

QCoro::Task<QStringList> BackupService::restoreLatestCloudBackup()
{
    QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("id")},
                                          {QStringLiteral("order"), QStringLiteral("created_at.desc")},
                                          {QStringLiteral("limit"), QStringLiteral("1")}};
    const QJsonValue answer = co_await m_client.restGet(QStringLiteral("backup_snapshots"), params);
    const Rows rows = Db::rowsOf(answer, QStringLiteral("backup_snapshots"));
    if (rows.isEmpty())
        throw AppFailure(Tx{"There is no cloud backup of this shop yet, so there is nothing to restore.",
                            "ဤဆိုင်၏ cloud အရန် မရှိသေးသဖြင့် ပြန်ယူစရာ မရှိပါ။"});
    const QStringList givenUp = co_await restoreCloudBackup(rows.first().value(QLatin1String("id")));
    co_return givenUp;
}

QCoro::Task<> BackupService::deleteCloudBackup(QJsonValue id)
{
    QList<QPair<QString, QString>> params{{QStringLiteral("id"), QStringLiteral("eq.") + backupIdText(id)}};
    co_await m_client.restDelete(QStringLiteral("backup_snapshots"), params);
}
