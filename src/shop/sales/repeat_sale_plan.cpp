/*
 * Works out which catalogue items, quantities and prices would repeat a stored sale, without
 * touching a cart. Each stored line is matched to an item, read in pieces, and turned back into
 * packs where that still fits; lines that cannot be matched or read are only counted.
 */
#include "shop/sales/repeat_sale_plan.h"

#include "ground/money_round.h"
#include "ground/row_value.h"
#include "shop/sales/sale_catalogue.h"

#include <QHash>
#include <QJsonObject>

#include <cmath>

namespace {

QString repeatPlanText(const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v); }

}  // namespace

RepeatSalePlan RepeatSalePlan::of(const QJsonArray& storedLines, const SaleCatalogue& catalogue,
                                  const std::function<double(const Row&)>& unitPriceOf)
{
    RepeatSalePlan plan;
    QHash<QString, int> byName;  // built only when a line has no item id
    bool namesBuilt = false;
    for (const QJsonValue& value : storedLines) {
        const QJsonObject line = value.toObject();
        const QString itemId = repeatPlanText(line.value(QStringLiteral("item_id")));
        int index = -1;
        if (!itemId.isEmpty()) {
            index = catalogue.indexOfId(itemId);
        } else {
            if (!namesBuilt) {
                // Runs from the last item to the first because insert replaces an earlier entry:
                // if items 2 and 5 share a name, 2 is written last and is the one found.
                for (int i = int(catalogue.size()) - 1; i >= 0; --i)
                    byName.insert(repeatPlanText(catalogue.at(i).value(QStringLiteral("name_mm"))), i);
                namesBuilt = true;
            }
            const QJsonValue name = line.value(QStringLiteral("name"));
            if (!name.isUndefined() && !name.isNull())
                index = byName.value(RowValue::text(name), -1);
        }
        const double pieces = RowValue::number(line.value(QStringLiteral("qty")));
        const QJsonValue priceValue = line.value(QStringLiteral("price"));
        // The piece price is taken from sale_price when price is absent or null.
        const double piecePrice = RowValue::number(priceValue.isUndefined() || priceValue.isNull()
                                                       ? line.value(QStringLiteral("sale_price"))
                                                       : priceValue);
        if (index < 0 || !std::isfinite(pieces) || !std::isfinite(piecePrice)) {
            ++plan.skipped;
            continue;
        }
        Add add{index, pieces, piecePrice, std::nullopt};
        const double storedSize = std::trunc(RowValue::number(line.value(QStringLiteral("pack_size"))));
        if (storedSize >= 2) {
            const Row& item = catalogue.at(index);
            const std::optional<ItemPack> pack = ItemPack::of(item, unitPriceOf ? unitPriceOf(item) : 0.0);
            const double packs = pieces / storedSize;
            // 24 pieces at 150 stored with pack size 12 become 2 packs at 1,800 if the pack still
            // holds 12; with a pack of 10 today, or with 30 pieces (2.5 packs), the line stays in
            // pieces. The tolerance absorbs the rounding error of the division.
            if (pack && pack->packSize == int(storedSize) && std::abs(packs - std::round(packs)) < 1e-9) {
                add.qty = std::round(packs);
                // Rounding restores a pack price whose piece price was a fraction: 83.3333 x 12 =
                // 999.9996 becomes 1,000.
                add.price = double(MoneyRound::halfAway(piecePrice * storedSize));
                add.pack = pack;
            }
        }
        plan.adds.append(add);
    }
    return plan;
}
