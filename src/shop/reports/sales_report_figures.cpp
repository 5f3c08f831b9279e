/*
 * Picks the sale lines to list and totals them in whole kyat after returns. compute() first walks
 * the sale rows, summing those that pass and indexing all that have an id, then walks the returns
 * and looks up each one's sale in that index. Both passes use the same filter, so a return whose
 * sale was read but falls outside it takes nothing off.
 */
#include "shop/reports/sales_report_figures.h"

#include "ground/f.h"
#include "ground/money_round.h"
#include "ground/row_value.h"

#include <QHash>

#include <cmath>

namespace {

// Throws MoneyOutOfRange for an amount whole kyat cannot hold: the report fails rather than show it.
qint64 salesFigureKyat(double amount) { return MoneyRound::kyat(amount); }

QString salesFigureText(const QJsonObject& object, QLatin1String column)
{
    return RowValue::text(object.value(column));
}

}  // namespace

// The key must arrive trimmed and lower-cased, since only the item's texts are lowered here. An
// item has to pass the search, category and sub-category tests together.
bool SalesReportFilter::matches(const QJsonObject& item, const QString& searchKey) const
{
    const QString category = salesFigureText(item, QLatin1String("category"));
    const QString subCategory = salesFigureText(item, QLatin1String("sub_category"));
    if (!searchKey.isEmpty()) {
        const QString name = salesFigureText(item, QLatin1String("name_mm"));
        if (!name.toLower().contains(searchKey) && !category.toLower().contains(searchKey) &&
            !subCategory.toLower().contains(searchKey))
            return false;
    }
    // The locals hide the members of the same name, so this-> marks the filter's side.
    if (this->category != kAll && category != this->category)
        return false;
    if (this->subCategory && !this->subCategory->isEmpty() && subCategory != *this->subCategory)
        return false;
    return true;
}

QJsonObject SalesReportFigureMath::itemOf(const Row& line)
{
    const QJsonValue item = line.value(QLatin1String("items"));
    return item.isObject() ? item.toObject() : QJsonObject{};
}

bool SalesReportFigureMath::isSoldLine(const Row& line)
{
    if (F::isTrue(line.value(QLatin1String("is_reversed"))))
        return false;
    // Upper-cased first, so "out" passes as well.
    const QString direction = RowValue::text(line.value(QLatin1String("direction"))).toUpper();
    if (!direction.isEmpty() && direction != QLatin1String("OUT"))
        return false;
    return !RowValue::text(line.value(QLatin1String("note"))).startsWith(QLatin1String("Reverse of"));
}

SalesReportFigures SalesReportFigureMath::compute(const Rows& saleRows, const Rows& returns, const SalesReportFilter& filter)
{
    const QString key = filter.searchKey();
    SalesReportFigures out;
    // Every row read, listed or not, by id: the returns find their sales here.
    QHash<QString, qsizetype> byId;
    byId.reserve(saleRows.size());
    for (qsizetype i = 0; i < saleRows.size(); ++i) {
        const Row& row = saleRows[i];
        const QString id = RowValue::text(row.value(QLatin1String("id")));
        if (!id.isEmpty())
            byId.insert(id, i);
        if (!isSoldLine(row) || !filter.matches(itemOf(row), key))
            continue;
        out.lines.append(row);
        // Rounded line by line, so the total is the sum of rounded amounts and can differ from
        // rounding the sum once.
        out.revenue += salesFigureKyat(RowValue::number(row.value(QLatin1String("line_total"))));
        out.profit += salesFigureKyat(RowValue::number(row.value(QLatin1String("profit_amount"))));
        // Neither rounded nor reduced by the returns below.
        out.quantity += RowValue::number(row.value(QLatin1String("qty")));
    }
    // Must be copied before the loop below starts subtracting; revenueReturned() and
    // profitReturned() are the differences from these.
    out.revenueBeforeReturns = out.revenue;
    out.profitBeforeReturns = out.profit;
    for (const Row& ret : returns) {
        const auto at = byId.constFind(RowValue::text(ret.value(QLatin1String("sale_movement_id"))));
        const Row* sale = at == byId.constEnd() ? nullptr : &saleRows[*at];
        if (sale && !filter.matches(itemOf(*sale), key))
            continue;
        const double refund = RowValue::number(ret.value(QLatin1String("refund_amount")));
        out.revenue -= salesFigureKyat(refund);
        const double saleQty = sale ? RowValue::number(sale->value(QLatin1String("qty"))) : 0;
        // A sale of 3 with a profit of 3,000 gives back 2,000 when 2 are returned.
        if (sale && saleQty > 0) {
            const double share = RowValue::number(sale->value(QLatin1String("profit_amount"))) / saleQty *
                                 RowValue::number(ret.value(QLatin1String("qty")));
            out.profit -= salesFigureKyat(share);
        } else {
            out.profit -= salesFigureKyat(refund);
        }
    }
    // With 5,000 sold and 8,000 refunded, revenue ends at 0 and revenueReturned() gives 5,000, not
    // 8,000.
    if (out.revenue < 0)
        out.revenue = 0;
    if (out.profit < 0)
        out.profit = 0;
    return out;
}
