/*
 * Works out the advanced report's figures from raw rows. compute() is the main path: it takes
 * returns off the rows with adjustRows(), adds up the range, the period and the previous period
 * with sums(), and ranks the customers. The other functions group rows into best sellers and daily
 * points, prepare and apply the on-screen search and sort, and word the results. Every number read
 * from a row goes through asNum(), so sums and comparisons start from finite values. No state is
 * kept between calls.
 */
#include "shop/reports/advanced_report_figures.h"

#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/reports/figure_basis.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

QString advFigText(const Row& row, QLatin1String key)
{
    return RowValue::text(row.value(key));
}

// The flag may come as a JSON boolean or as text; "true" in any letter case counts as reversed.
bool advFigReversed(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    return RowValue::text(v).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Reads a number or numeric text and gives 0 for whatever cannot be used. " 12.5 " gives 12.5,
// while "1,500" gives 0 because the conversion takes no group separators. Text such as "nan" or
// "inf" does convert, hence the finite check after it.
double AdvancedReportFigures::asNum(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0;
    }
    bool ok = false;
    const QString text = value.isString() ? value.toString() : RowValue::text(value);
    const double d = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// Must use the same two conditions as filterLabel(): a category other than "ALL", or a sub
// category that is set and not empty.
bool AdvancedReportFigures::filterActive(const QString& category, const std::optional<QString>& sub)
{
    return category != QLatin1String("ALL") || (sub && !sub->isEmpty());
}

QString AdvancedReportFigures::filterLabel(const QString& category, const std::optional<QString>& sub)
{
    QStringList parts;
    if (category != QLatin1String("ALL"))
        parts << category;
    if (sub && !sub->isEmpty())
        parts << *sub;
    return parts.isEmpty() ? QStringLiteral("All Categories") : parts.join(QStringLiteral(" › "));
}

AdvancedReportFigures::AdjustedRows AdvancedReportFigures::adjustRows(const Rows& rows, const ItemAdjustments& adjustments)
{
    // Indexed once, so each row costs one lookup instead of a walk through all the adjustments.
    QHash<QString, ReturnAdjustments> byKey;
    byKey.reserve(adjustments.size());
    for (const auto& [key, a] : adjustments)
        byKey.insert(key, a);
    AdjustedRows out;
    out.rows.reserve(rows.size());
    for (const Row& row : rows) {
        // The adjustment keys must have this exact form, day, bar, item id, as in
        // "2024-05-01|abc". A row whose key is not found passes through unchanged.
        const QString key = advFigText(row, QLatin1String("day")) + QLatin1Char('|') + advFigText(row, QLatin1String("item_id"));
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            out.rows.append(row);
            continue;
        }
        const double v = asNum(row.value(QLatin1String("revenue")));
        const double w = asNum(row.value(QLatin1String("profit")));
        // Revenue and profit stop at zero, each on its own. With a revenue of 300 and returns of
        // 500 the row keeps 0, and revenueTaken grows by 300, the part really removed, not by 500.
        // A loss also becomes 0 here, which makes profitTaken smaller.
        const double v2 = std::max(0.0, v - found->revenue);
        const double w2 = std::max(0.0, w - found->profit);
        Row copy = row;
        copy.insert(QStringLiteral("revenue"), v2);
        copy.insert(QStringLiteral("profit"), w2);
        out.rows.append(copy);
        out.revenueTaken += v - v2;
        out.profitTaken += w - w2;
    }
    return out;
}

void AdvancedReportFigures::sums(const Rows& rows, double& revenue, double& profit, double& qty)
{
    revenue = profit = qty = 0;
    for (const Row& row : rows) {
        revenue += asNum(row.value(QLatin1String("revenue")));
        profit += asNum(row.value(QLatin1String("profit")));
        qty += asNum(row.value(QLatin1String("qty")));
    }
}

AdvancedReportFigures::Loaded AdvancedReportFigures::compute(const Reads& reads, bool filterActive)
{
    Loaded out;
    AdjustedRows adjusted = adjustRows(reads.range, reads.itemReturns);
    double v = 0, w = 0, q = 0;
    // Sums the untouched rows, not adjusted.rows: the returns are subtracted just below and would
    // otherwise be taken off twice.
    sums(reads.range, v, w, q);
    // With a filter, only what adjustRows() took from the matching rows is subtracted; without
    // one, the whole range's returns are. The two can differ. Take rows of 300 and 1000 with
    // returns of 500 on the first: the filtered way gives 1300 - 300 = 1000, the other 1300 - 500
    // = 800.
    if (filterActive) {
        out.revenue = std::max(0.0, v - adjusted.revenueTaken);
        out.profit = std::max(0.0, w - adjusted.profitTaken);
    } else {
        out.revenue = std::max(0.0, v - reads.rangeReturns.revenue);
        out.profit = std::max(0.0, w - reads.rangeReturns.profit);
    }
    out.qty = q;
    double pv = 0, pw = 0, pq = 0;
    sums(reads.period, pv, pw, pq);
    out.periodRevenue = std::max(0.0, pv - reads.periodReturns.revenue);
    out.periodProfit = std::max(0.0, pw - reads.periodReturns.profit);
    // The variables can be reused because sums() sets its outputs to zero before adding.
    sums(reads.previous, pv, pw, pq);
    out.previousRevenue = std::max(0.0, pv - reads.previousReturns.revenue);
    out.previousProfit = std::max(0.0, pw - reads.previousReturns.profit);
    // No set at all means that customers are ranked over every item. An empty set, from a filter
    // that matched no rows, lets no sale through, so the two must not be merged into one case.
    std::optional<QSet<QString>> items;
    if (filterActive) {
        items.emplace();
        for (const Row& row : reads.range)
            items->insert(advFigText(row, QLatin1String("item_id")));
    }
    out.topCustomers = topCustomers(reads.customerSales, items);
    out.rows = std::move(adjusted.rows);
    return out;
}

// Ranks customers by the money of their sale lines. Reversed lines, directions other than OUT,
// notes starting with "Reverse of" and lines without a customer are left out. An empty direction
// counts as a sale. The count is of lines, so one purchase of three items adds 3.
QList<AdvancedReportFigures::TopCustomer> AdvancedReportFigures::topCustomers(const CustomerSales& sales,
                                                                              const std::optional<QSet<QString>>& items)
{
    QList<TopCustomer> all;
    QHash<QString, qsizetype> at;
    for (const Row& row : sales.rows) {
        if (advFigReversed(row.value(QLatin1String("is_reversed"))))
            continue;
        const QString direction = advFigText(row, QLatin1String("direction")).toUpper();
        if (!direction.isEmpty() && direction != QLatin1String("OUT"))
            continue;
        if (advFigText(row, QLatin1String("note")).startsWith(QLatin1String("Reverse of")))
            continue;
        if (items && !items->contains(advFigText(row, QLatin1String("item_id"))))
            continue;
        const QString customer = advFigText(row, QLatin1String("customer_id"));
        if (customer.isEmpty())
            continue;
        // The hash holds positions in the list rather than pointers, since append() may move the
        // entries. Grouping goes by customer id, so two customers with the same name stay apart.
        qsizetype index = at.value(customer, -1);
        if (index < 0) {
            index = all.size();
            at.insert(customer, index);
            all.append(TopCustomer{sales.names.value(customer, QStringLiteral("Customer")), 0, 0});
        }
        all[index].total += asNum(row.value(QLatin1String("line_total")));
        all[index].count += 1;
    }
    // Equal totals keep the order in which the customers first appeared, so the cut to five gives
    // the same result for the same rows. With fewer than five, mid() returns them all.
    std::stable_sort(all.begin(), all.end(), [](const TopCustomer& a, const TopCustomer& b) { return a.total > b.total; });
    return all.mid(0, 5);
}

QList<AdvancedReportFigures::BestSeller> AdvancedReportFigures::bestSellers(const Rows& rows)
{
    QList<BestSeller> all;
    QHash<QString, qsizetype> at;
    for (const Row& row : rows) {
        // Items are grouped by name, not by id: rows sharing a name add up to one entry, and all
        // rows with a null or absent name gather under "-".
        const QJsonValue n = row.value(QLatin1String("name_mm"));
        const QString name = n.isNull() || n.isUndefined() ? QStringLiteral("-") : RowValue::text(n);
        qsizetype index = at.value(name, -1);
        if (index < 0) {
            index = all.size();
            at.insert(name, index);
            all.append(BestSeller{name, 0, 0});
        }
        all[index].qty += asNum(row.value(QLatin1String("qty")));
        all[index].revenue += asNum(row.value(QLatin1String("revenue")));
    }
    std::stable_sort(all.begin(), all.end(), [](const BestSeller& a, const BestSeller& b) { return a.qty > b.qty; });
    return all.mid(0, 5);
}

QList<AdvancedReportFigures::DailyPoint> AdvancedReportFigures::dailyPoints(const Rows& rows)
{
    QList<DailyPoint> all;
    QHash<QString, qsizetype> at;
    for (const Row& row : rows) {
        const QString day = advFigText(row, QLatin1String("day"));
        if (day.isEmpty())
            continue;
        qsizetype index = at.value(day, -1);
        if (index < 0) {
            index = all.size();
            at.insert(day, index);
            all.append(DailyPoint{day, 0, 0});
        }
        all[index].revenue += asNum(row.value(QLatin1String("revenue")));
        all[index].profit += asNum(row.value(QLatin1String("profit")));
    }
    // A plain sort is enough, because grouping has left each day in the list once.
    std::sort(all.begin(), all.end(), [](const DailyPoint& a, const DailyPoint& b) { return a.day < b.day; });
    return all;
}

// Does the text and number conversion once per row, so that visibleRows() can run on each search
// or sort change without reading the rows again. Key i belongs to row i; no row is skipped.
QVector<AdvancedReportFigures::RowKeys> AdvancedReportFigures::rowKeys(const Rows& rows)
{
    QVector<RowKeys> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows) {
        RowKeys k;
        k.day = advFigText(row, QLatin1String("day"));
        // Separated by a character no typed search holds, so a match never spans two fields.
        k.search = (advFigText(row, QLatin1String("name_mm")) + QChar(0x1f) + advFigText(row, QLatin1String("category")) +
                    QChar(0x1f) + advFigText(row, QLatin1String("sub_category")))
                       .toLower();
        k.revenue = asNum(row.value(QLatin1String("revenue")));
        k.profit = asNum(row.value(QLatin1String("profit")));
        k.qty = asNum(row.value(QLatin1String("qty")));
        keys.append(std::move(k));
    }
    return keys;
}

// Returns positions into the keys, which are also positions in the rows they were made from. The
// keys must be rebuilt when those rows change, or the positions point at other rows.
QVector<int> AdvancedReportFigures::visibleRows(const QVector<RowKeys>& keys, const QString& search, ItemSort sort)
{
    const QString q = search.trimmed().toLower();
    QVector<int> shown;
    shown.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        if (q.isEmpty() || keys[i].search.contains(q))
            shown.append(i);
    }
    // Builds a descending comparator for one numeric field. Equal values fall back to the lower
    // index, so the result is fixed although std::sort is not stable. The values come from
    // asNum(), so no NaN can upset the ordering.
    const auto by = [&keys](auto field) {
        return [&keys, field](int a, int b) {
            const double x = keys[a].*field;
            const double y = keys[b].*field;
            return x != y ? x > y : a < b;
        };
    };
    switch (sort) {
    case ItemSort::revenueDesc: std::sort(shown.begin(), shown.end(), by(&RowKeys::revenue)); break;
    case ItemSort::profitDesc: std::sort(shown.begin(), shown.end(), by(&RowKeys::profit)); break;
    case ItemSort::qtyDesc: std::sort(shown.begin(), shown.end(), by(&RowKeys::qty)); break;
    case ItemSort::dayAsc:
        std::sort(shown.begin(), shown.end(), [&keys](int a, int b) {
            const int c = QString::compare(keys[a].day, keys[b].day);
            return c != 0 ? c < 0 : a < b;
        });
        break;
    }
    return shown;
}

// The share as a fraction: 1 of 100 is raised from 0.01 to 0.03 to stay visible. Unlike
// AdvancedReportExport::barWeight(), it returns 0 and not the minimum when max is not positive.
double AdvancedReportFigures::rankFraction(double value, double max)
{
    if (!(max > 0))
        return 0;
    const double f = value / max;
    return std::isfinite(f) ? std::clamp(f, 0.03, 1.0) : 0.03;
}

// Dividing by the absolute value keeps the sign pointing the way of the change: from -200 to -100
// gives +50. A last value nearer to zero than 0.001 gives 0 instead of a huge percentage.
double AdvancedReportFigures::comparisonChange(double current, double last)
{
    return std::abs(last) >= 0.001 ? (current - last) / std::abs(last) * 100.0 : 0.0;
}

bool AdvancedReportFigures::comparisonUp(double current, double last)
{
    return current - last >= 0;
}

QString AdvancedReportFigures::changeText(double current, double last)
{
    const bool up = comparisonUp(current, last);
    // Only the plus is added here, as a negative number brings its own sign: 80 after 100 reads
    // "-20.0%". A rise from 0 to 500 reads "+0.0%", because comparisonChange() has no base to
    // divide by.
    return (up ? QStringLiteral("+") : QString()) + percentText(comparisonChange(current, last));
}

double AdvancedReportFigures::margin(double profit, double revenue)
{
    return revenue > 0 ? profit / revenue * 100.0 : 0.0;
}

QString AdvancedReportFigures::percentText(double percent)
{
    // Rounded to one decimal first, so that a tiny negative value does not read "-0.0%".
    double rounded = std::round(percent * 10.0) / 10.0;
    // Negative zero compares equal to 0, so this assignment drops its sign: -0.04 rounds to -0.0
    // and then prints as "0.0%".
    if (rounded == 0)
        rounded = 0;
    return QString::number(rounded, 'f', 1) + QLatin1Char('%');
}

QString AdvancedReportFigures::bestSellerQtyText(const BestSeller& b)
{
    return F::numOnly(b.qty) + QStringLiteral(" pcs sold (") + FigureBasis::returns(FigureBasis::Returns::before).en + QLatin1Char(')');
}

QString AdvancedReportFigures::bestSellerRevenueText(const BestSeller& b)
{
    return F::mmk(b.revenue) + QStringLiteral(" (") + FigureBasis::returns(FigureBasis::Returns::after).en + QLatin1Char(')');
}

QString AdvancedReportFigures::topCustomerText(const TopCustomer& c)
{
    return F::numOnly(c.count) + QStringLiteral(" sale(s) • ") + F::mmk(c.total) + QStringLiteral(" (")
           + FigureBasis::returns(FigureBasis::Returns::before).en + QLatin1Char(')');
}
