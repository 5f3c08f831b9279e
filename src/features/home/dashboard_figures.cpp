/*
 * Turns the raw rows of the shop into the dashboard's figures. compute() first reads the sale and
 * return rows once into small structs with a parsed time and plain numbers, then runs these lists
 * through one time window after another for revenue, profit, trends, best sellers, customers and
 * dead stock. Returns are subtracted after the sales of the same window, because several totals
 * are held at 0 on each subtraction. No state is kept between calls.
 */
#include "features/home/dashboard_figures.h"

#include "core/ground/f.h"
#include "core/ground/iso_time.h"
#include "core/ground/row_value.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

const QString kDashFigId = QStringLiteral("id");
const QString kDashFigItemId = QStringLiteral("item_id");
const QString kDashFigQty = QStringLiteral("qty");
const QString kDashFigNameMm = QStringLiteral("name_mm");

// A sale row read once: its time and the numbers every figure needs.
struct DashFigSale {
    // Milliseconds since the epoch, as timeMs() gives them; the windows and bucket bounds are
    // compared in the same unit.
    qint64 at = 0;
    double qty = 0;
    double total = 0;
    double profit = 0;
    QString itemId;
    QString name;
    QString customerId;
};

// A return row read once, with the item name (from the item read) and the profit it takes back.
struct DashFigReturn {
    qint64 at = 0;
    double qty = 0;
    double refund = 0;
    double profitBack = 0;
    QString name;
    QString customerId;
};

double dashFigAtLeast0(double v) { return v < 0 ? 0 : v; }

// The sale's item name: the embedded item's when the row carries one, else the item read's.
QString dashFigSaleName(const Row& row, const QString& itemId, const QHash<QString, QString>& itemNames)
{
    // The item read is consulted only when the row has no "items" key at all. An embedded item
    // whose name comes out empty gives "-", even if the item read knows a name.
    const auto embedded = row.constFind(QStringLiteral("items"));
    const QString name = embedded != row.constEnd() ? RowValue::text(embedded->toObject().value(kDashFigNameMm))
                                                    : itemNames.value(itemId);
    return name.isEmpty() ? QStringLiteral("-") : name;
}

// Calls f in list order for the entries the window holds. T needs only an "at" time, so sales and
// returns share this one filter.
template <typename T, typename F>
void dashFigEach(const QList<T>& list, const DashboardWindow& window, F&& f)
{
    for (const T& x : list) {
        if (window.holds(x.at))
            f(x);
    }
}

// The floor is applied once, to the finished sum, so a refund can use up the revenue of other
// sales in the window: sales of 100 and refunds of 130 give 0, not -30.
double dashFigNetRevenue(const QList<DashFigSale>& sales, const QList<DashFigReturn>& returns, const DashboardWindow& w)
{
    double sum = 0;
    dashFigEach(sales, w, [&](const DashFigSale& s) { sum += s.total; });
    dashFigEach(returns, w, [&](const DashFigReturn& r) { sum -= r.refund; });
    return dashFigAtLeast0(sum);
}

QList<BestSeller> dashFigBestSellers(const QList<DashFigSale>& sales, const QList<DashFigReturn>& returns,
                                     const DashboardWindow& w)
{
    QList<BestSeller> entries;
    // Maps a name to its position in entries. Positions stay valid when the list grows, which
    // pointers to its elements would not.
    QHash<QString, qsizetype> at;
    // Finds or creates the entry of a name. The reference it returns holds only until the next
    // call, since appending can move the elements.
    const auto entry = [&](const QString& name) -> BestSeller& {
        auto it = at.constFind(name);
        if (it == at.constEnd()) {
            it = at.insert(name, entries.size());
            entries.append(BestSeller{name, 0, 0});
        }
        return entries[*it];
    };
    dashFigEach(sales, w, [&](const DashFigSale& s) {
        BestSeller& e = entry(s.name);
        e.qty += s.qty;
        e.revenue += s.total;
    });
    // This must follow all the sales: a return subtracted first would be cut to 0 and the later
    // sale would count in full. With 3 sold and 5 returned the entry ends at 0, and the surplus 2
    // is dropped.
    dashFigEach(returns, w, [&](const DashFigReturn& r) {
        // A return has no name when the item read does not supply one; it is left out here but
        // still lowers the net revenue.
        if (r.name.isEmpty())
            return;
        BestSeller& e = entry(r.name);
        e.qty = dashFigAtLeast0(e.qty - r.qty);
        e.revenue = dashFigAtLeast0(e.revenue - r.refund);
    });
    QList<BestSeller> kept;
    for (const BestSeller& e : entries) {
        // Drops what was returned completely, including entries that only a return created. An
        // entry with revenue left but no quantity stays.
        if (e.qty > 0 || e.revenue > 0)
            kept.append(e);
    }
    // Quantity decides and revenue breaks ties. The stable sort leaves full ties in the order in
    // which the names first appeared.
    std::stable_sort(kept.begin(), kept.end(), [](const BestSeller& a, const BestSeller& b) {
        if (a.qty != b.qty)
            return a.qty > b.qty;
        return a.revenue > b.revenue;
    });
    // The check matters because resize() would also lengthen a shorter list, filling it with blank
    // entries.
    if (kept.size() > 5)
        kept.resize(5);
    return kept;
}

// Adds each value into the bucket whose [start, end) holds its time; returns then take theirs
// away, an entry never going below 0 after a subtraction.
template <typename AddOf, typename TakeOf>
void dashFigBuckets(QList<TrendPoint>& points, const QList<qint64>& bounds, const QList<DashFigSale>& sales,
                    const QList<DashFigReturn>& returns, const DashboardWindow& w, AddOf add, TakeOf take)
{
    // Expects ascending bounds, one more than there are points. The first bound above t, less one,
    // is the bucket's start: with bounds 10, 20, 30 a time of 20 gives bucket 1, while 5 and 30
    // lie outside and give -1.
    const auto bucketOf = [&](qint64 t) -> qsizetype {
        const auto it = std::upper_bound(bounds.begin(), bounds.end(), t);
        const qsizetype i = (it - bounds.begin()) - 1;
        return i >= 0 && i < points.size() ? i : -1;
    };
    dashFigEach(sales, w, [&](const DashFigSale& s) {
        const qsizetype i = bucketOf(s.at);
        if (i >= 0)
            points[i].value += add(s);
    });
    dashFigEach(returns, w, [&](const DashFigReturn& r) {
        const qsizetype i = bucketOf(r.at);
        if (i >= 0)
            points[i].value = dashFigAtLeast0(points[i].value - take(r));
    });
}

}  // namespace

// Text with a zone is converted as an absolute time; text without one is read as the device's
// local time. Empty or unreadable text gives nullopt, and compute() then skips the row.
std::optional<qint64> DashboardFigures::timeMs(const QJsonValue& value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A zone is a trailing "Z" or an offset after the time.
    const qsizetype t = std::max(text.indexOf(QLatin1Char('T')), text.indexOf(QLatin1Char(' ')));
    // The sign is searched only from the separator on, so the hyphens of the date are not taken
    // for an offset: "2024-05-01T10:00:00-05:00" is zoned, "2024-05-01 10:00:00" is not. Without a
    // separator, t is -1 and only a trailing Z counts.
    const bool zoned = text.endsWith(QLatin1Char('Z')) || text.endsWith(QLatin1Char('z')) ||
                       (t > 0 && (text.indexOf(QLatin1Char('+'), t) > 0 || text.indexOf(QLatin1Char('-'), t) > 0));
    if (zoned) {
        const std::optional<qint64> micros = IsoTime::parseMicros(text);
        if (!micros)
            return std::nullopt;
        // Integer division rounds towards zero, so times before the epoch need one less to round
        // down: -1500 micros gives -1, then -2.
        return *micros / 1000 - (*micros % 1000 < 0 ? 1 : 0);
    }
    QString local = text;
    local.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime parsed = QDateTime::fromString(local, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // When the date-time parse fails, the text may still be a plain date, which counts as the
        // start of that local day.
        const QDate date = QDate::fromString(local, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        parsed = date.startOfDay();
    }
    parsed.setTimeSpec(Qt::LocalTime);
    return parsed.toMSecsSinceEpoch();
}

// Upper and lower case do not matter for reason and direction, and an empty direction passes; the
// note prefix must match exactly. compute() does not call this, so its sale rows have to be
// filtered beforehand.
bool DashboardFigures::isActiveSale(const Row& row)
{
    if (RowValue::text(row.value(QStringLiteral("reason"))).toUpper() != u"SALE")
        return false;
    const QString direction = RowValue::text(row.value(QStringLiteral("direction"))).toUpper();
    if (!direction.isEmpty() && direction != u"OUT")
        return false;
    if (F::isTrue(row.value(QStringLiteral("is_reversed"))))
        return false;
    return !RowValue::text(row.value(QStringLiteral("note"))).startsWith(QLatin1String("Reverse of"));
}

// Change in percent: from 100 to 150 gives 50. With nothing earlier there is no ratio, so any
// positive later value counts as 100 and otherwise the result is 0.
double DashboardFigures::growth(double later, double earlier)
{
    if (earlier != 0)
        return (later - earlier) / earlier * 100.0;
    return later > 0 ? 100.0 : 0.0;
}

// Collects each sale id once, in order of first appearance, skipping empty ones. These are the
// keys under which profitToReverse() looks up the original sales.
QStringList DashboardFigures::lookupIds(const Rows& returns)
{
    QStringList ids;
    QSet<QString> seen;
    for (const Row& r : returns) {
        const QString id = RowValue::text(r.value(QStringLiteral("sale_movement_id")));
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

// Takes back the returned share of the sale's profit: a sale of 4 with a profit of 200 and a
// return of 1 gives 200 / 4 * 1 = 50. If the sale is not in the lookup or its quantity is not
// above 0, which also avoids a division by zero, the whole refund is used instead.
double DashboardFigures::profitToReverse(const Row& ret, const QHash<QString, Row>& lookup)
{
    const auto it = lookup.constFind(RowValue::text(ret.value(QStringLiteral("sale_movement_id"))));
    if (it != lookup.constEnd()) {
        const double saleQty = RowValue::number(it->value(kDashFigQty));
        if (saleQty > 0)
            return RowValue::number(it->value(QStringLiteral("profit_amount"))) / saleQty * RowValue::number(ret.value(kDashFigQty));
    }
    return RowValue::number(ret.value(QStringLiteral("refund_amount")));
}

double DashboardFigures::supplierDebt(const Rows& suppliers)
{
    double sum = 0;
    for (const Row& s : suppliers) {
        if (!F::isTrue(s.value(QStringLiteral("is_deleted"))))
            sum += RowValue::number(s.value(QStringLiteral("debt")));
    }
    return sum;
}

// Both w.trendDays and w.periods must hold at least one entry, because their last element is read
// without a check.
DashboardStats DashboardFigures::compute(const DashboardWindows& w, const DashboardRows& rows)
{
    QHash<QString, QString> itemNames;
    itemNames.reserve(rows.items.size());
    // Deleted items are included on purpose of the lookup: their past sales and returns still need
    // a name. For a repeated id the last row wins.
    for (const Row& item : rows.items)
        itemNames.insert(RowValue::text(item.value(kDashFigId)), RowValue::text(item.value(kDashFigNameMm)));

    QList<DashFigSale> sales;
    sales.reserve(rows.sales.size());
    for (const Row& r : rows.sales) {
        const std::optional<qint64> at = timeMs(r.value(QStringLiteral("moved_at")));
        // A row without a readable time fits no window, so it is missing from every figure below.
        if (!at)
            continue;
        const QString itemId = RowValue::text(r.value(kDashFigItemId));
        sales.append(DashFigSale{*at, RowValue::number(r.value(kDashFigQty)), RowValue::number(r.value(QStringLiteral("line_total"))),
                                 RowValue::number(r.value(QStringLiteral("profit_amount"))), itemId,
                                 dashFigSaleName(r, itemId, itemNames), RowValue::text(r.value(QStringLiteral("customer_id")))});
    }
    QList<DashFigReturn> returns;
    returns.reserve(rows.returns.size());
    for (const Row& r : rows.returns) {
        const std::optional<qint64> at = timeMs(r.value(QStringLiteral("returned_at")));
        if (!at)
            continue;
        returns.append(DashFigReturn{*at, RowValue::number(r.value(kDashFigQty)),
                                     RowValue::number(r.value(QStringLiteral("refund_amount"))),
                                     profitToReverse(r, rows.saleLookup),
                                     itemNames.value(RowValue::text(r.value(kDashFigItemId))),
                                     RowValue::text(r.value(QStringLiteral("customer_id")))});
    }

    DashboardStats s;
    s.currentPeriod = w.currentPeriod;

    // Today.
    s.todaySales = dashFigNetRevenue(sales, returns, w.today);
    double profit = 0;
    dashFigEach(sales, w.today, [&](const DashFigSale& x) { profit += x.profit; });
    dashFigEach(returns, w.today, [&](const DashFigReturn& x) { profit -= x.profitBack; });
    double expenses = 0;
    for (const Row& e : rows.todayExpenses)
        expenses += RowValue::number(e.value(QStringLiteral("amount")));
    // Only the trading profit is held at 0; expenses can still push the result below it. A profit
    // of -30 with expenses of 50 gives -50. The expense rows are summed without a time check, so
    // they must already be today's.
    s.todayNetProfit = dashFigAtLeast0(profit) - expenses;

    // Stock.
    for (const Row& item : rows.items) {
        if (F::isTrue(item.value(QStringLiteral("is_deleted"))))
            continue;
        // An item without a quantity entry counts as 0, and so as low stock.
        const double qty = rows.qtyByItem.value(RowValue::text(item.value(kDashFigId)), 0.0);
        s.stockValue += qty * RowValue::number(item.value(QStringLiteral("purchase_price")));
        const QJsonValue alert = item.value(QStringLiteral("alert_qty"));
        // An unset alert level means 5, whereas an explicit 0 is respected. A quantity of 4 is low
        // with no level set, but not with a level of 2.
        const double alertQty = alert.isNull() || alert.isUndefined() ? 5.0 : RowValue::number(alert);
        if (qty <= 0 || qty <= alertQty)
            ++s.lowStockCount;
    }

    // Windows.
    s.rev7d = dashFigNetRevenue(sales, returns, w.last7);
    s.revPrev7d = dashFigNetRevenue(sales, returns, w.prev7);
    s.revPeriod = dashFigNetRevenue(sales, returns, w.period);
    s.revPrevPeriod = dashFigNetRevenue(sales, returns, w.prevPeriod);
    s.weekGrowth = growth(s.rev7d, s.revPrev7d);
    s.monthGrowth = growth(s.revPeriod, s.revPrevPeriod);

    // Revenue per day.
    QList<qint64> dayBounds;
    for (const QDate& d : w.trendDays) {
        s.trend7d.append(TrendPoint{d.toString(QStringLiteral("MM/dd")), 0});
        dayBounds.append(d.startOfDay().toMSecsSinceEpoch());
    }
    // The closing bound, the start of the day after the last one, gives that day an end. Each
    // bound comes from startOfDay(), so days of 23 or 25 hours are cut correctly.
    dayBounds.append(w.trendDays.last().addDays(1).startOfDay().toMSecsSinceEpoch());
    dashFigBuckets(s.trend7d, dayBounds, sales, returns, w.last7, [](const DashFigSale& x) { return x.total; },
                   [](const DashFigReturn& x) { return x.refund; });

    // Profit per fiscal period.
    QList<qint64> periodBounds;
    for (const FiscalPeriod& p : w.periods) {
        s.profitTrend.append(TrendPoint{periodLabel(p.start, w.monthStartDay), 0});
        periodBounds.append(p.start.toMSecsSinceEpoch());
    }
    // Only the starts and this final end are used, so the periods have to be in ascending order
    // and each is taken to end where the next begins.
    periodBounds.append(w.periods.last().end.toMSecsSinceEpoch());
    // Expenses are not part of this trend, and each period is held at 0 separately, so a loss in
    // one does not reduce another.
    dashFigBuckets(s.profitTrend, periodBounds, sales, returns, w.fourPeriods, [](const DashFigSale& x) { return x.profit; },
                   [](const DashFigReturn& x) { return x.profitBack; });

    // Best sellers.
    s.bestToday = dashFigBestSellers(sales, returns, w.today);
    s.bestWeek = dashFigBestSellers(sales, returns, w.last7);
    s.bestMonth = dashFigBestSellers(sales, returns, w.period);

    // Top customers of the current period.
    QHash<QString, QString> customerNames;
    customerNames.reserve(rows.customers.size());
    for (const Row& c : rows.customers)
        customerNames.insert(RowValue::text(c.value(kDashFigId)), RowValue::text(c.value(QStringLiteral("name"))));
    QList<TopCustomer> customers;
    QHash<QString, qsizetype> customerAt;
    dashFigEach(sales, w.period, [&](const DashFigSale& x) {
        if (x.customerId.isEmpty())
            return;
        auto it = customerAt.constFind(x.customerId);
        if (it == customerAt.constEnd()) {
            QString name = customerNames.value(x.customerId);
            if (name.isEmpty())
                name = QStringLiteral("Customer");
            // The index is taken before the append, when the size is still the position the new
            // customer will get.
            it = customerAt.insert(x.customerId, customers.size());
            customers.append(TopCustomer{x.customerId, name, 0, 0});
        }
        customers[*it].total += x.total;
        customers[*it].count += 1;
    });
    // A return lowers the total of a customer who also bought in this period, and other returns
    // are ignored. The purchase count stays as it was.
    dashFigEach(returns, w.period, [&](const DashFigReturn& x) {
        const auto it = customerAt.constFind(x.customerId);
        if (x.customerId.isEmpty() || it == customerAt.constEnd())
            return;
        customers[*it].total = dashFigAtLeast0(customers[*it].total - x.refund);
    });
    // Customers whose purchases were refunded in full drop out before the ranking, so they take
    // none of the five places.
    for (const TopCustomer& c : customers) {
        if (c.total > 0)
            s.topCustomers.append(c);
    }
    std::stable_sort(s.topCustomers.begin(), s.topCustomers.end(),
                     [](const TopCustomer& a, const TopCustomer& b) { return a.total > b.total; });
    if (s.topCustomers.size() > 5)
        s.topCustomers.resize(5);

    // Dead stock: items in stock, in item order, that sold nothing in the window.
    QSet<QString> sold;
    // Returns are not considered: an item sold in the window and brought back still counts as
    // sold.
    dashFigEach(sales, w.deadStock, [&](const DashFigSale& x) { sold.insert(x.itemId); });
    for (const Row& item : rows.items) {
        if (s.deadStock.size() >= 5)
            break;
        if (F::isTrue(item.value(QStringLiteral("is_deleted"))))
            continue;
        const QString id = RowValue::text(item.value(kDashFigId));
        const double qty = rows.qtyByItem.value(id, 0.0);
        if (qty <= 0 || sold.contains(id))
            continue;
        const QString name = RowValue::text(item.value(kDashFigNameMm));
        s.deadStock.append(DeadStockItem{name.isEmpty() ? QStringLiteral("-") : name, qty});
    }

    s.supplierDebt = supplierDebt(rows.suppliers);
    return s;
}
