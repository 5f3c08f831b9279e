/*
 * Turns a database row into a shift record, keeping a missing value distinct from a real zero.
 */
#include "shop/shifts/shift_session.h"

#include "ground/iso_time.h"
#include "ground/row_value.h"

namespace {

// Null, missing, empty and unreadable values all give no time; a time that reads is converted to
// local.
std::optional<QDateTime> timeOf(const QJsonValue& value)
{
    const QString text = value.isNull() || value.isUndefined() ? QString() : RowValue::text(value);
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime t = IsoTime::parse(text);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

// Null or missing gives none, so a drawer counted at 0 stays different from one not yet counted.
std::optional<double> optionalNumber(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return RowValue::number(v);
}

}  // namespace

ShiftSession ShiftSession::fromRow(const Row& row)
{
    ShiftSession s;
    s.id = RowValue::text(row.value(QLatin1String("id")));
    s.openedAt = timeOf(row.value(QLatin1String("opened_at"))).value_or(QDateTime::currentDateTime());
    s.openingFloat = RowValue::number(row.value(QLatin1String("opening_float")));
    // Unlike opened_at this has no fallback, so a bad closing time leaves the field empty.
    s.closedAt = timeOf(row.value(QLatin1String("closed_at")));
    s.countedCash = optionalNumber(row, "counted_cash");
    s.expectedCash = optionalNumber(row, "expected_cash");
    s.variance = optionalNumber(row, "variance");
    return s;
}
