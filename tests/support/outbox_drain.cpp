/*
 * Empties the outbox through the shared backend client and reloads local tables from the backend,
 * both as coroutines that suspend at each network call. The two meet in the local database: push()
 * records which optimistic rows are to be dropped, and pull() brings in the rows that replace
 * them, so push() belongs first. Without a shared client, both fail with a StateError.
 */
#include "support/outbox_drain.h"

#include "data/id_remap.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/paged_reader.h"
#include "data/write_call.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QSet>

QCoro::Task<int> OutboxDrain::push()
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("no backend client"));
    int sent = 0;
    // An operation leaves the queue only at the remove() below, so a call that throws leaves its
    // operation queued and ends the push.
    while (const std::optional<OutboxOp> op = Outbox::nextPending()) {
        // A checkout's payload travels whole under one parameter; for other kinds the payload's
        // fields are the parameters themselves.
        QJsonObject args = op->kind == OutboxKind::checkout ? QJsonObject{{QStringLiteral("p_payload"), op->payload}}
                                                            : op->payload;
        // Inserted after the payload, so these values replace fields of the same name in it.
        args.insert(QStringLiteral("p_client_op_id"), op->id);
        if (op->madeBy)
            args.insert(QStringLiteral("p_made_by"), *op->madeBy);
        if (op->shopId && !op->shopId->isEmpty())
            args.insert(QStringLiteral("p_shop_id"), *op->shopId);
        // Named outside the co_await: GCC 12 mishandles temporaries destroyed across it.
        const QString function = OutboxKindName::function(op->kind);
        QCoro::Task<QJsonValue> call = WriteCall::send(*client, function, args);
        const QJsonValue answer = co_await call;
        const QJsonValue id = answer.toObject().value(QStringLiteral("id"));
        if (op->remapTable && op->remapLocalId && !id.isNull() && !id.isUndefined())
            IdRemap::apply(*op->remapLocalId, RowValue::text(id), *op->remapTable);
        QList<PendingDrop> drops;
        for (const LocalRowRef& ref : op->localRows)
            drops << PendingDrop{ref.table, ref.pk};
        LocalDb::instance().recordPendingDrops(drops);
        Outbox::remove(op->id);
        ++sent;
    }
    co_return sent;
}

QCoro::Task<> OutboxDrain::pull(QStringList tables)
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("no backend client"));
    LocalDb& db = LocalDb::instance();
    // An earlier pull that failed midway may have left staged rows behind.
    db.clearPullStage();
    // Whole tables, by id in pages of the reader's page size, so a small row cap loses nothing.
    const int page = PagedReader::pageSize();
    for (const QString& table : tables) {
        Rows staged;
        QString last;
        // Each page asks for ids above the last one seen, so rows added or removed meanwhile do
        // not shift the pages. With a page size of 100, 250 rows are read as 100, 100 and 50; 200
        // rows need a third, empty read to find the end.
        while (true) {
            QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("*")},
                                                  {QStringLiteral("order"), QStringLiteral("id.asc")},
                                                  {QStringLiteral("limit"), QString::number(page)}};
            if (!last.isEmpty())
                params.append({QStringLiteral("id"), QStringLiteral("gt.") + last});
            QCoro::Task<QJsonValue> read = client->restGet(table, params);
            const QJsonArray rows = (co_await read).toArray();
            for (const QJsonValue& v : rows)
                staged << v.toObject();
            if (rows.size() < page)
                break;
            last = RowValue::text(rows.last().toObject().value(QStringLiteral("id")));
        }
        db.stagePulledRows(table, staged);
    }
    // Reached only once every table has been read, since a failing read throws before it.
    db.applyStagedPull(QSet<QString>(tables.begin(), tables.end()));
}
