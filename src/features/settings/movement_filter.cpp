/*
 * Turns raw movement rows into entries, picks the ones a filter state lets through and sums them
 * up. entriesOf() does the parsing and lower-casing once, so apply() can run over the same entries
 * for each new filter state. apply() answers positions in the vector, in its order, and totals()
 * must get that same vector with them. No state is kept between calls.
 */
#include "features/settings/movement_filter.h"

#include "core/ground/f.h"
#include "core/ground/row_value.h"

#include <QJsonObject>

#include <cmath>

namespace {
// Null and missing fields become an empty string, so callers can test with isEmpty().
QString movementFilterText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}
}  // namespace

// Matches the stored code exactly, case included; an unknown code is shown as it is.
QString MovementFilter::reasonLabel(const QString& reason)
{
    if (reason == QLatin1String("SALE"))
        return QStringLiteral("ရောင်းချမှု");
    if (reason == QLatin1String("PURCHASE"))
        return QStringLiteral("ဝယ်ယူမှု");
    if (reason == QLatin1String("ADJUSTMENT"))
        return QStringLiteral("ချိန်ညှိမှု");
    return reason;
}

MovementEntry MovementFilter::entryOf(const Row& row)
{
    MovementEntry e;
    e.row = row;
    e.id = movementFilterText(row.value(QStringLiteral("id")));
    // A joined item that is null or not an object leaves name and categories empty; the movement
    // itself is kept.
    const QJsonValue itemValue = row.value(QStringLiteral("items"));
    const QJsonObject item = itemValue.isObject() ? itemValue.toObject() : QJsonObject();
    e.name = movementFilterText(item.value(QStringLiteral("name_mm")));
    e.category = movementFilterText(item.value(QStringLiteral("category")));
    e.subCategory = movementFilterText(item.value(QStringLiteral("sub_category")));
    e.direction = movementFilterText(row.value(QStringLiteral("direction")));
    e.reason = movementFilterText(row.value(QStringLiteral("reason")));
    e.note = movementFilterText(row.value(QStringLiteral("note")));
    e.reversed = F::isTrue(row.value(QStringLiteral("is_reversed")));
    e.opposite = !movementFilterText(row.value(QStringLiteral("reversed_of"))).isEmpty();
    e.qty = F::asDouble(row.value(QStringLiteral("qty")));
    const double profit = F::asDouble(row.value(QStringLiteral("profit_amount")));
    // One NaN or infinite profit would spoil the whole sum in totals(), so it counts as 0.
    e.profit = std::isfinite(profit) ? profit : 0;
    // The reason goes in as its stored code, not its label: "SALE" is found by typing "sale".
    e.searchKeys = QStringList{e.name, e.category, e.subCategory, e.reason, e.note}.join(QLatin1Char('\n')).toLower();
    return e;
}

QVector<MovementEntry> MovementFilter::entriesOf(const Rows& rows)
{
    QVector<MovementEntry> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.append(entryOf(row));
    return out;
}

// An entry must pass every test. "ALL", or an empty query, switches its test off.
QVector<int> MovementFilter::apply(const QVector<MovementEntry>& entries, const MovementFilterState& state)
{
    const QString query = state.query.trimmed().toLower();
    const bool anyDirection = state.direction == QLatin1String("ALL");
    const bool anyReason = state.reason == QLatin1String("ALL");
    const bool anyStatus = state.status == QLatin1String("ALL");
    // With status "REVERSED" reversed entries pass; with any other value except "ALL", the ones
    // not reversed.
    const bool wantReversed = state.status == QLatin1String("REVERSED");
    const bool anyCategory = state.category == QLatin1String("ALL");
    const bool anySub = !state.subCategory || state.subCategory->isEmpty();
    QVector<int> out;
    out.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const MovementEntry& e = entries[i];
        // The query matches within one key: keys are joined by a line break no query holds.
        if (!query.isEmpty() && !e.searchKeys.contains(query))
            continue;
        if (!anyDirection && e.direction != state.direction)
            continue;
        if (!anyReason && e.reason != state.reason)
            continue;
        if (!anyStatus && e.reversed != wantReversed)
            continue;
        if (!anyCategory && e.category != state.category)
            continue;
        if (!anySub && e.subCategory != *state.subCategory)
            continue;
        out.append(i);
    }
    return out;
}

// For example, 5 in with profit 0 and 2 out with profit 300 give inQty 5, outQty 2 and profit 300.
MovementTotals MovementFilter::totals(const QVector<MovementEntry>& entries, const QVector<int>& shown)
{
    MovementTotals t;
    for (const int i : shown) {
        const MovementEntry& e = entries[i];
        if (e.isIn())
            t.inQty += e.qty;
        else
            t.outQty += e.qty;
        t.profit += e.profit;
    }
    return t;
}
