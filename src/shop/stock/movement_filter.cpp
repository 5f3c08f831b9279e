/*
 * Reduces each movement row to a flat entry, then filters and sums those entries without touching
 * the row again. entryOf prepares the texts, numbers and lower-cased search keys, apply returns
 * the positions that pass, and totals adds up the entries at those positions. The positions are
 * valid only for the vector they were computed from, so a reload calls for a new apply. The rules
 * on which rows reveal a purchase cost are also kept here, for the screen and the exports to
 * share.
 */
#include "shop/stock/movement_filter.h"

#include "ground/f.h"
#include "ground/row_value.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {
QString movementFilterText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// Returns the pool's own copy of an equal text, so the entries share one string buffer through
// Qt's implicit sharing. Each entry holds its own reference, so the pool may be dropped once
// loading is done.
QString movementFilterShared(QString text, QSet<QString>* pool)
{
    if (!pool || text.isEmpty())
        return text;
    const auto held = pool->constFind(text);
    if (held != pool->constEnd())
        return *held;
    pool->insert(text);
    return text;
}
}  // namespace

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

// Only the reason decides, not the direction. Case and outer spaces are ignored, so " purchase "
// counts, whereas reasonLabel needs the exact code.
bool MovementFilter::carriesCost(const Row& row)
{
    return movementFilterText(row.value(QStringLiteral("reason"))).trimmed().toUpper() == QLatin1String("PURCHASE");
}

// A purchase with unit_price 0 and cost_price 1200 shows 1200. Without a cost_price, or for any
// other reason, the stored unit_price is returned as it is, even when null.
QJsonValue MovementFilter::unitPriceOf(const Row& row)
{
    const QJsonValue unit = row.value(QStringLiteral("unit_price"));
    const bool none = unit.isNull() || unit.isUndefined() || F::asDouble(unit) == 0;
    if (none && carriesCost(row)) {
        const QJsonValue cost = row.value(QStringLiteral("cost_price"));
        if (!cost.isNull() && !cost.isUndefined())
            return cost;
    }
    return unit;
}

bool MovementFilter::isReturn(const QString& reason)
{
    return reason.trimmed().toUpper() == QLatin1String("RETURN");
}

// Parses the JSON again on every call, so keep the result when reading several fields.
Row MovementEntry::row() const
{
    return QJsonDocument::fromJson(json).object();
}

// Ids and notes are not pooled. returnedQty is not filled here and stays 0.
MovementEntry MovementFilter::entryOf(const Row& row, QSet<QString>* pool)
{
    const auto shared = [pool](const QJsonValue& v) { return movementFilterShared(movementFilterText(v), pool); };
    MovementEntry e;
    e.json = QJsonDocument(row).toJson(QJsonDocument::Compact);
    e.json.squeeze();
    e.id = movementFilterText(row.value(QStringLiteral("id")));
    const QJsonValue itemValue = row.value(QStringLiteral("items"));
    const QJsonObject item = itemValue.isObject() ? itemValue.toObject() : QJsonObject();
    e.name = shared(item.value(QStringLiteral("name_mm")));
    e.category = shared(item.value(QStringLiteral("category")));
    e.subCategory = shared(item.value(QStringLiteral("sub_category")));
    e.direction = shared(row.value(QStringLiteral("direction")));
    e.reason = shared(row.value(QStringLiteral("reason")));
    e.note = movementFilterText(row.value(QStringLiteral("note")));
    e.reversed = F::isTrue(row.value(QStringLiteral("is_reversed")));
    e.opposite = !movementFilterText(row.value(QStringLiteral("reversed_of"))).isEmpty();
    e.qty = F::asDouble(row.value(QStringLiteral("qty")));
    const double profit = F::asDouble(row.value(QStringLiteral("profit_amount")));
    // One NaN or infinite profit would spoil the whole sum in totals, so it counts as 0.
    e.profit = std::isfinite(profit) ? profit : 0;
    // "Rice" in "Food", with no sub-category or note and reason SALE, gives
    // "rice\nfood\n\nsale\n". apply lower-cases the query the same way; the two must stay alike.
    e.searchKeys = movementFilterShared(
        QStringList{e.name, e.category, e.subCategory, e.reason, e.note}.join(QLatin1Char('\n')).toLower(), pool);
    return e;
}

QVector<int> MovementFilter::apply(const QVector<MovementEntry>& entries, const MovementFilterState& state)
{
    const QString query = state.query.trimmed().toLower();
    const bool anyDirection = state.direction == QLatin1String("ALL");
    const bool anyReason = state.reason == QLatin1String("ALL");
    const bool anyStatus = state.status == QLatin1String("ALL");
    // Any status other than "ALL" and "REVERSED" selects the rows that are not reversed.
    const bool wantReversed = state.status == QLatin1String("REVERSED");
    const bool anyCategory = state.category == QLatin1String("ALL");
    // An unset and an empty sub-category both mean no filter.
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

// Each position in shown must lie within entries. A direction other than "IN" counts as out.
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
