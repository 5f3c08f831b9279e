/*
 * Works out the dashboard's snapshot from rows that were already read. compute turns each sale and
 * return row into a small record with a parsed time and with names and customers as numbers, and
 * the figures of every window then run over those records. Items are read before sales and
 * returns, which take their names from them, and sales before returns, which recognise only
 * customers a sale has numbered. Net figures share one pattern: add the sales, take off the
 * returns, and stop at 0.
 */
#include "shop/dashboard/dashboard_figures.h"

#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Keys as Latin-1 views: a row's keys are stored as Latin-1, so a lookup compares bytes and
// builds no QString.
constexpr QLatin1StringView kDashFigId("id");
constexpr QLatin1StringView kDashFigItemId("item_id");
constexpr QLatin1StringView kDashFigItems("items");
constexpr QLatin1StringView kDashFigQty("qty");
constexpr QLatin1StringView kDashFigNameMm("name_mm");
constexpr QLatin1StringView kDashFigCustomerId("customer_id");

// A sale row read once: its time, the numbers every figure needs and, for the rows of the
// windows that name items or customers, small indexes in place of the texts.
struct DashFigSale {
    qint64 at = 0;
    double qty = 0;
    double total = 0;
    double profit = 0;
    int name = -1;      // into DashFigNames; -1 outside the named windows
    int item = -1;      // item slot; -1 when the item is not in the item read
    int customer = -1;  // into DashFigCustomers; -1 for none
};

// A return row read once, with the item name (from the item read) and the profit it takes back.
struct DashFigReturn {
    qint64 at = 0;
    double qty = 0;
    double refund = 0;
    double profitBack = 0;
    int name = -1;      // -1: the item read has no name for it
    int customer = -1;  // -1: none, or a customer no sale of the rows names
};

// Distinct texts numbered in the order they are first met.
class DashFigInterned {
public:
    // Numbers run from 0 without gaps, so a vector of size() entries can be indexed by them
    // directly.
    int id(const QString& text)
    {
        const auto it = m_ids.constFind(text);
        if (it != m_ids.constEnd())
            return *it;
        const int n = int(m_texts.size());
        m_ids.insert(text, n);
        m_texts.append(text);
        return n;
    }
    // Unlike id(), this never adds a text: an unknown one gives -1.
    int find(const QString& text) const { return m_ids.value(text, -1); }
    const QString& text(int id) const { return m_texts.at(id); }
    int size() const { return int(m_texts.size()); }

private:
    QHash<QString, int> m_ids;
    QStringList m_texts;
};

// The item read, by slot: one slot per distinct id; a later row of the same id names it.
struct DashFigItems {
    QHash<QString, int> slotOf;
    QList<int> rowSlot;      // rows.items index -> slot
    QList<QString> rowId;    // rows.items index -> id text
    QList<int> saleName;     // slot -> name of its sales ("-" when it has none)
    QList<int> returnName;   // slot -> name of its returns, -1 when it has none
};

DashFigItems dashFigItems(const Rows& items, DashFigInterned& names)
{
    DashFigItems read;
    read.slotOf.reserve(items.size());
    read.rowSlot.reserve(items.size());
    read.rowId.reserve(items.size());
    QList<QString> slotName;
    for (const Row& item : items) {
        const QString id = RowValue::text(item.value(kDashFigId));
        auto it = read.slotOf.constFind(id);
        if (it == read.slotOf.constEnd()) {
            it = read.slotOf.insert(id, int(slotName.size()));
            slotName.append(QString());
        }
        // Written for each row, not just the first, so with two rows of one id the later name
        // wins, even when it is empty.
        slotName[*it] = RowValue::text(item.value(kDashFigNameMm));
        read.rowSlot.append(*it);
        read.rowId.append(id);
    }
    // Names are numbered only now that the last row of each id has been seen. A nameless item
    // sells under "-", but its returns get -1 and so leave the "-" entry of the best sellers
    // alone.
    for (const QString& name : slotName) {
        const int shown = names.id(name.isEmpty() ? QStringLiteral("-") : name);
        read.saleName.append(shown);
        read.returnName.append(name.isEmpty() ? -1 : shown);
    }
    return read;
}

double dashFigAtLeast0(double v) { return v < 0 ? 0 : v; }

template <typename T, typename F>
void dashFigEach(const QList<T>& list, const DashboardWindow& window, F&& f)
{
    for (const T& x : list) {
        if (window.holds(x.at))
            f(x);
    }
}

// The floor is applied once, to the finished sum: sales of 100 with refunds of 130 give 0,
// whatever the order of the rows.
double dashFigNetRevenue(const QList<DashFigSale>& sales, const QList<DashFigReturn>& returns, const DashboardWindow& w)
{
    double sum = 0;
    dashFigEach(sales, w, [&](const DashFigSale& s) { sum += s.total; });
    dashFigEach(returns, w, [&](const DashFigReturn& r) { sum -= r.refund; });
    return dashFigAtLeast0(sum);
}

QList<BestSeller> dashFigBestSellers(const QList<DashFigSale>& sales, const QList<DashFigReturn>& returns,
                                     const DashboardWindow& w, const DashFigInterned& names)
{
    QList<BestSeller> entries;
    // Maps a name's number to its place in entries, -1 until it is first met. It is sized here, so
    // all names must have been numbered before this call.
    std::vector<qsizetype> at(std::size_t(names.size()), -1);
    const auto entry = [&](int name) -> BestSeller& {
        qsizetype& i = at[std::size_t(name)];
        if (i < 0) {
            // The place is stored rather than a pointer because append may move the entries. For
            // the same reason a reference from entry() holds only until the next call.
            i = entries.size();
            entries.append(BestSeller{names.text(name), 0, 0});
        }
        return entries[i];
    };
    dashFigEach(sales, w, [&](const DashFigSale& s) {
        // s.name indexes a vector, so it must not be -1. The window passed in therefore has to be
        // one of those for which compute fills in names: today, last7 or period.
        BestSeller& e = entry(s.name);
        e.qty += s.qty;
        e.revenue += s.total;
    });
    dashFigEach(returns, w, [&](const DashFigReturn& r) {
        if (r.name < 0)
            return;
        // A name returned but not sold in this window gets an entry here too. It stops at 0 and
        // drops out in the filter below.
        BestSeller& e = entry(r.name);
        // Pieces and revenue stop at 0 separately, so a name with no pieces left can stay in the
        // list on its remaining revenue.
        e.qty = dashFigAtLeast0(e.qty - r.qty);
        e.revenue = dashFigAtLeast0(e.revenue - r.refund);
    });
    QList<BestSeller> kept;
    for (const BestSeller& e : entries) {
        if (e.qty > 0 || e.revenue > 0)
            kept.append(e);
    }
    // Pieces decide first and revenue breaks ties. The sort is stable, so names equal in both keep
    // the order in which they were first met.
    std::stable_sort(kept.begin(), kept.end(), [](const BestSeller& a, const BestSeller& b) {
        if (a.qty != b.qty)
            return a.qty > b.qty;
        return a.revenue > b.revenue;
    });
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
    const auto bucketOf = [&](qint64 t) -> qsizetype {
        // The bucket is the one before the first bound later than t. With bounds 0, 10, 20 a time
        // of 10 falls in bucket 1, while -1 and 20 fall in none. Bounds must ascend and hold one
        // more entry than points, the last being the end of the final bucket.
        const auto it = std::upper_bound(bounds.begin(), bounds.end(), t);
        const qsizetype i = (it - bounds.begin()) - 1;
        return i >= 0 && i < points.size() ? i : -1;
    };
    dashFigEach(sales, w, [&](const DashFigSale& s) {
        const qsizetype i = bucketOf(s.at);
        if (i >= 0)
            points[i].value += add(s);
    });
    // Runs after all sales are added. Taking a return off earlier could stop at 0 and lose part of
    // it, leaving the bucket too high once later sales arrive.
    dashFigEach(returns, w, [&](const DashFigReturn& r) {
        const qsizetype i = bucketOf(r.at);
        if (i >= 0)
            points[i].value = dashFigAtLeast0(points[i].value - take(r));
    });
}

}  // namespace

std::optional<qint64> DashboardFigures::timeMs(const QJsonValue& value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A zone is a trailing "Z" or an offset after the time.
    const qsizetype t = std::max(text.indexOf(QLatin1Char('T')), text.indexOf(QLatin1Char(' ')));
    // The search for an offset sign starts at the time separator, so the dashes inside the date
    // are not taken for an offset.
    const bool zoned = text.endsWith(QLatin1Char('Z')) || text.endsWith(QLatin1Char('z')) ||
                       (t > 0 && (text.indexOf(QLatin1Char('+'), t) > 0 || text.indexOf(QLatin1Char('-'), t) > 0));
    if (zoned) {
        const std::optional<qint64> micros = IsoTime::parseMicros(text);
        if (!micros)
            return std::nullopt;
        // Integer division rounds toward 0, so times before 1970 need one more step down: -1500
        // microseconds gives -1, then -2 milliseconds.
        return *micros / 1000 - (*micros % 1000 < 0 ? 1 : 0);
    }
    QString local = text;
    local.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime parsed = QDateTime::fromString(local, Qt::ISODateWithMs);
    // When no full date and time can be read but a date can, the row counts from the start of that
    // day.
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(local, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        parsed = date.startOfDay();
    }
    parsed.setTimeSpec(Qt::LocalTime);
    return parsed.toMSecsSinceEpoch();
}

// compute does not apply this test itself: it counts each sale row it is given, so rows must be
// filtered before they reach it. Reason and direction are compared in any case, the note's
// beginning exactly as written.
bool DashboardFigures::isActiveSale(const Row& row)
{
    if (RowValue::text(row.value(QLatin1StringView("reason"))).toUpper() != u"SALE")
        return false;
    const QString direction = RowValue::text(row.value(QLatin1StringView("direction"))).toUpper();
    if (!direction.isEmpty() && direction != u"OUT")
        return false;
    if (F::isTrue(row.value(QLatin1StringView("is_reversed"))))
        return false;
    return !RowValue::text(row.value(QLatin1StringView("note"))).startsWith(QLatin1String("Reverse of"));
}

double DashboardFigures::growth(double later, double earlier)
{
    // 150 after 200 gives -25. The test also keeps the division away from 0.
    if (earlier != 0)
        return (later - earlier) / earlier * 100.0;
    return later > 0 ? 100.0 : 0.0;
}

bool DashboardFigures::growthFromNothing(double later, double earlier)
{
    return earlier == 0 && later > 0;
}

// These are the keys profitToReverse looks up, so saleLookup has to be filled for them before
// compute runs. Repeats are dropped because several returns can belong to one sale.
QStringList DashboardFigures::lookupIds(const Rows& returns)
{
    QStringList ids;
    QSet<QString> seen;
    for (const Row& r : returns) {
        const QString id = RowValue::text(r.value(QLatin1StringView("sale_movement_id")));
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

double DashboardFigures::profitToReverse(const Row& ret, const QHash<QString, Row>& lookup)
{
    const auto it = lookup.constFind(RowValue::text(ret.value(QLatin1StringView("sale_movement_id"))));
    if (it != lookup.constEnd()) {
        const double saleQty = RowValue::number(it->value(kDashFigQty));
        // A sale of 4 pieces with a profit of 2,000 gives back 500 for one returned piece. A
        // quantity of 0 or less cannot be divided by and falls through to the refund.
        if (saleQty > 0)
            return RowValue::number(it->value(QLatin1StringView("profit_amount"))) / saleQty * RowValue::number(ret.value(kDashFigQty));
    }
    return RowValue::number(ret.value(QLatin1StringView("refund_amount")));
}

double DashboardFigures::supplierDebt(const Rows& suppliers)
{
    double sum = 0;
    for (const Row& s : suppliers) {
        if (!F::isTrue(s.value(QLatin1StringView("is_deleted"))))
            sum += RowValue::number(s.value(QLatin1StringView("debt")));
    }
    return sum;
}

DashboardStats DashboardFigures::compute(const DashboardWindows& w, const DashboardRows& rows)
{
    DashFigInterned names;
    const DashFigItems items = dashFigItems(rows.items, names);
    DashFigInterned customerIds;

    // Item and customer texts are read only for the rows of the windows that use them.
    QList<DashFigSale> sales;
    sales.reserve(rows.sales.size());
    for (const Row& r : rows.sales) {
        // A row whose time cannot be read belongs to no window and is left out of every figure.
        const std::optional<qint64> at = timeMs(r.value(QLatin1StringView("moved_at")));
        if (!at)
            continue;
        DashFigSale s{*at, RowValue::number(r.value(kDashFigQty)), RowValue::number(r.value(QLatin1StringView("line_total"))),
                      RowValue::number(r.value(QLatin1StringView("profit_amount")))};
        // Only these windows feed the best sellers. Rows of the earlier comparison spans and older
        // trend periods need just their numbers, so their texts are not looked up.
        const bool named = w.today.holds(s.at) || w.last7.holds(s.at) || w.period.holds(s.at);
        if (named || w.deadStock.holds(s.at)) {
            s.item = items.slotOf.value(RowValue::text(r.value(kDashFigItemId)), -1);
            if (named) {
                // The embedded item's name when the row carries one, else the item read's.
                const auto embedded = r.constFind(kDashFigItems);
                if (embedded != r.constEnd()) {
                    // An embedded item decides even when its name is empty: the sale then counts
                    // under "-", not under the name from the item read.
                    const QString name = RowValue::text(embedded->toObject().value(kDashFigNameMm));
                    s.name = names.id(name.isEmpty() ? QStringLiteral("-") : name);
                } else {
                    s.name = s.item >= 0 ? items.saleName.at(s.item) : names.id(QStringLiteral("-"));
                }
            }
        }
        // Only the top customers use this number, so customerIds ends up holding just the
        // customers with a sale in the current period.
        if (w.period.holds(s.at)) {
            const QString customer = RowValue::text(r.value(kDashFigCustomerId));
            if (!customer.isEmpty())
                s.customer = customerIds.id(customer);
        }
        sales.append(s);
    }
    QList<DashFigReturn> returns;
    returns.reserve(rows.returns.size());
    for (const Row& r : rows.returns) {
        const std::optional<qint64> at = timeMs(r.value(QLatin1StringView("returned_at")));
        if (!at)
            continue;
        const int item = items.slotOf.value(RowValue::text(r.value(kDashFigItemId)), -1);
        const QString customer = RowValue::text(r.value(kDashFigCustomerId));
        // find, not id: a return must not number a new customer. With -1 for name or customer it
        // still lowers revenue and profit, but touches no best seller or top customer.
        returns.append(DashFigReturn{*at, RowValue::number(r.value(kDashFigQty)),
                                     RowValue::number(r.value(QLatin1StringView("refund_amount"))),
                                     profitToReverse(r, rows.saleLookup), item >= 0 ? items.returnName.at(item) : -1,
                                     customer.isEmpty() ? -1 : customerIds.find(customer)});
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
        expenses += RowValue::number(e.value(QLatin1StringView("amount")));
    // Only the profit stops at 0, before expenses come off: a profit of 100 with 150 taken back
    // and expenses of 30 gives -30.
    s.todayNetProfit = dashFigAtLeast0(profit) - expenses;

    // Stock.
    QList<double> onHand;
    QList<bool> deleted;
    onHand.reserve(rows.items.size());
    deleted.reserve(rows.items.size());
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        const Row& item = rows.items.at(i);
        deleted.append(F::isTrue(item.value(QLatin1StringView("is_deleted"))));
        // Filled for deleted items too, before they are skipped, so that onHand and deleted keep
        // the indexes of rows.items for the dead stock loop.
        onHand.append(rows.qtyByItem.value(items.rowId.at(i), 0.0));
        if (deleted.last())
            continue;
        const double qty = onHand.last();
        s.stockValue += qty * RowValue::number(item.value(QLatin1StringView("purchase_price")));
        const QJsonValue alert = item.value(QLatin1StringView("alert_qty"));
        // A missing alert level counts as 5, so 5 pieces are low and 6 are not. A stored 0 is
        // kept, and such an item is low only once nothing is left.
        const double alertQty = alert.isNull() || alert.isUndefined() ? 5.0 : RowValue::number(alert);
        if (qty <= 0 || qty <= alertQty)
            ++s.lowStockCount;
    }
    s.stockValueWhole = rows.balancesExact;
    s.copyWhole = rows.copyWhole;

    // Windows.
    s.rev7d = dashFigNetRevenue(sales, returns, w.last7);
    s.revPrev7d = dashFigNetRevenue(sales, returns, w.prev7);
    s.revPeriod = dashFigNetRevenue(sales, returns, w.period);
    s.revPrevPeriod = dashFigNetRevenue(sales, returns, w.prevPeriod);
    // Both revenues have already been stopped at 0, so neither growth figure can go below -100.
    s.weekGrowth = growth(s.rev7d, s.revPrev7d);
    s.monthGrowth = growth(s.revPeriod, s.revPrevPeriod);

    // Revenue per day.
    QList<qint64> dayBounds;
    for (const QDate& d : w.trendDays) {
        s.trend7d.append(TrendPoint{d.toString(QStringLiteral("MM/dd")), 0});
        // Each bound comes from the calendar day, not from adding 24 hours, so days on which the
        // clock changes keep their true length.
        dayBounds.append(d.startOfDay().toMSecsSinceEpoch());
    }
    // Closes the last day. trendDays must not be empty here, and its days must ascend for the
    // bucket search.
    dayBounds.append(w.trendDays.last().addDays(1).startOfDay().toMSecsSinceEpoch());
    dashFigBuckets(s.trend7d, dayBounds, sales, returns, w.last7, [](const DashFigSale& x) { return x.total; },
                   [](const DashFigReturn& x) { return x.refund; });

    // Profit per fiscal period.
    QList<qint64> periodBounds;
    for (const FiscalPeriod& p : w.periods) {
        s.profitTrend.append(TrendPoint{periodLabel(p.start, w.monthStartDay), 0});
        // Only starts are stored, so a bucket runs until the next period starts and just the last
        // one uses its own end. Periods must therefore be in ascending order, with at least one
        // present.
        periodBounds.append(p.start.toMSecsSinceEpoch());
    }
    periodBounds.append(w.periods.last().end.toMSecsSinceEpoch());
    // These amounts are before expenses, unlike todayNetProfit.
    dashFigBuckets(s.profitTrend, periodBounds, sales, returns, w.fourPeriods, [](const DashFigSale& x) { return x.profit; },
                   [](const DashFigReturn& x) { return x.profitBack; });

    // Best sellers.
    s.bestToday = dashFigBestSellers(sales, returns, w.today, names);
    s.bestWeek = dashFigBestSellers(sales, returns, w.last7, names);
    s.bestMonth = dashFigBestSellers(sales, returns, w.period, names);

    // Top customers of the current period.
    QHash<QString, QString> customerNames;
    customerNames.reserve(rows.customers.size());
    for (const Row& c : rows.customers)
        customerNames.insert(RowValue::text(c.value(kDashFigId)), RowValue::text(c.value(QLatin1StringView("name"))));
    QList<TopCustomer> customers;
    std::vector<qsizetype> customerAt(std::size_t(customerIds.size()), -1);
    dashFigEach(sales, w.period, [&](const DashFigSale& x) {
        if (x.customer < 0)
            return;
        qsizetype& at = customerAt[std::size_t(x.customer)];
        if (at < 0) {
            const QString& id = customerIds.text(x.customer);
            QString name = customerNames.value(id);
            // Covers both a customer missing from the customer read and one with an empty name.
            if (name.isEmpty())
                name = QStringLiteral("Customer");
            at = customers.size();
            customers.append(TopCustomer{id, name, 0, 0});
        }
        customers[at].total += x.total;
        // Counts sale lines only. A return lowers the total below but leaves the count as it is.
        customers[at].count += 1;
    });
    dashFigEach(returns, w.period, [&](const DashFigReturn& x) {
        if (x.customer < 0 || customerAt[std::size_t(x.customer)] < 0)
            return;
        TopCustomer& c = customers[customerAt[std::size_t(x.customer)]];
        c.total = dashFigAtLeast0(c.total - x.refund);
    });
    // Customers whose returns used up their whole total are dropped before the list is sorted and
    // cut to five.
    for (const TopCustomer& c : customers) {
        if (c.total > 0)
            s.topCustomers.append(c);
    }
    std::stable_sort(s.topCustomers.begin(), s.topCustomers.end(),
                     [](const TopCustomer& a, const TopCustomer& b) { return a.total > b.total; });
    if (s.topCustomers.size() > 5)
        s.topCustomers.resize(5);

    // Dead stock: items in stock, in item order, that sold nothing in the window.
    std::vector<bool> sold(std::size_t(items.saleName.size()), false);
    // Marked by slot, so rows sharing an id count as sold together. Returns are not looked at: an
    // item sold and then brought back still counts as sold.
    dashFigEach(sales, w.deadStock, [&](const DashFigSale& x) {
        if (x.item >= 0)
            sold[std::size_t(x.item)] = true;
    });
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        // Stops at the first five matches in item order, which need not be those with the most
        // pieces.
        if (s.deadStock.size() >= 5)
            break;
        const double qty = onHand.at(i);
        if (deleted.at(i) || qty <= 0 || sold[std::size_t(items.rowSlot.at(i))])
            continue;
        const QString name = RowValue::text(rows.items.at(i).value(kDashFigNameMm));
        s.deadStock.append(DeadStockItem{name.isEmpty() ? QStringLiteral("-") : name, qty});
    }

    s.supplierDebt = supplierDebt(rows.suppliers);
    return s;
}
