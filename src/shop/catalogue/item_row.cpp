/*
 * Reads single values out of item rows, and adds the quantity on hand to loaded rows or strips it
 * again before a write.
 */
#include "shop/catalogue/item_row.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "ground/whole_list_passes.h"
#include "shop/stock/stock_balances.h"

#include <cmath>

QString ItemRow::id(const Row& item) { return RowValue::text(item.value(QStringLiteral("id"))); }

bool ItemRow::isDeleted(const Row& item) { return F::isTrue(item.value(QStringLiteral("is_deleted"))); }

QJsonObject ItemRow::customFields(const Row& item)
{
    const QJsonValue value = item.value(QStringLiteral("custom_fields"));
    return value.isObject() ? value.toObject() : QJsonObject{};
}

std::optional<int> ItemRow::packSize(const Row& item)
{
    const double size = RowValue::number(item.value(QStringLiteral("pack_size")));
    // Written as a negated comparison so that NaN is refused too, and capped so the value fits an
    // int. 1.5 gives none, 2.9 gives 2.
    if (!(size >= 2) || size > 1e9)
        return std::nullopt;
    return int(std::trunc(size));
}

Rows ItemRow::withStock(Rows items, const StockBalances& balances)
{
    WholeListPasses::note();
    // Rows at or past this index are still unsettled. From A, deleted B, C, the row C moves to
    // slot 1 and the list is cut to 2.
    qsizetype kept = 0;
    for (qsizetype at = 0; at < items.size(); ++at) {
        if (isDeleted(items.at(at)))
            continue;
        if (kept != at)
            items[kept] = std::move(items[at]);
        Row& item = items[kept];
        item.insert(kCurrentQty, balances[id(item)]);
        ++kept;
    }
    items.resize(kept);
    return items;
}

Row ItemRow::forWrite(Row item)
{
    item.remove(kCurrentQty);
    return item;
}
