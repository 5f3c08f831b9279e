/*
 * Builds OutboxOp values from rows of _outbox, either whole or in a light form for lists. Columns
 * are read by position, so the numbers here must follow the column texts in the header. The whole
 * form also parses the stored payload, moves the outbox's own keys into fields and strips them,
 * leaving the business parameters.
 */
#include "data/outbox_op.h"

#include "data/sqlite_statement.h"
#include "ground/row_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {
std::optional<QString> optionalText(const QJsonValue& value)
{
    // A key that is missing reads as undefined, and is treated like an explicit null.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return RowValue::text(value);
}
}  // namespace

OutboxOp OutboxOp::_fromRow(const SqliteStatement& row)
{
    OutboxOp op;
    op.id = row.columnText(0);
    op.kind = OutboxKindName::fromWire(row.columnText(1));
    // Text that is not a JSON object gives an empty object, so the op is still returned, with no
    // payload and no local rows.
    QJsonObject payload = QJsonDocument::fromJson(row.columnUtf8(2)).object();
    op.createdAt = QDateTime::fromMSecsSinceEpoch(row.columnInt64(3), QTimeZone::utc());
    op.status = row.columnText(4);
    op.attempts = row.isNull(5) ? 0 : int(row.columnInt64(5));
    if (!row.isNull(6))
        op.lastError = row.columnText(6);
    if (!row.isNull(7))
        op.shopId = row.columnText(7);

    for (const QJsonValue& ref : payload.value(kLocalRowsKey).toArray())
        op.localRows.append(LocalRowRef::fromJson(ref.toObject()));
    op.remapTable = optionalText(payload.value(kRemapTableKey));
    op.remapLocalId = optionalText(payload.value(kRemapLocalIdKey));
    op.madeBy = optionalText(payload.value(kMadeByKey));
    if (op.madeBy && op.madeBy->isEmpty())
        op.madeBy.reset();
    // Removed only after the fields above have been filled from them.
    payload.remove(kLocalRowsKey);
    payload.remove(kRemapTableKey);
    payload.remove(kRemapLocalIdKey);
    payload.remove(kMadeByKey);
    op.payload = payload;
    return op;
}

OutboxOp OutboxOp::_fromListedRow(const SqliteStatement& row)
{
    static const QString pending = QStringLiteral("pending");
    static const QString failed = QStringLiteral("failed");
    OutboxOp op;
    op.id = row.columnText(0);
    op.kind = OutboxKindName::fromWire(row.columnText(1));
    op.createdAt = QDateTime::fromMSecsSinceEpoch(row.columnInt64(2), QTimeZone::utc());
    const QString status = row.columnText(3);
    // Swaps a known status for the shared text, so a long list does not hold one copy per op; an
    // unexpected status is kept as read.
    op.status = status == pending ? pending : status == failed ? failed : status;
    op.attempts = row.isNull(4) ? 0 : int(row.columnInt64(4));
    if (!row.isNull(5))
        op.lastError = row.columnText(5);
    return op;
}
