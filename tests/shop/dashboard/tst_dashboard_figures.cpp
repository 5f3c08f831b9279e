// The dashboard's figures from rows, without reads: windows on calendar days, today's figures,
// growth, the return rule, stock, trends and their labels, best sellers, top customers, dead
// stock, supplier debt and which sale rows count.

#include "ground/iso_time.h"
#include "shop/dashboard/dashboard_figures.h"
#include "shop/dashboard/dashboard_windows.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QTimeZone>

namespace {

// Wednesday 2026-07-22, 10:30 local time.
const QDateTime kNow(QDate(2026, 7, 22), QTime(10, 30));

// Local time with no zone named, as kNow is. The default 9:00 lies before kNow's 10:30, so at(0)
// is earlier today; at(-8) is 14 July, 09:00.
QString at(int dayOffset, int hour = 9)
{
    return IsoTime::format(QDateTime(kNow.date().addDays(dayOffset), QTime(hour, 0)));
}

// Builds a row that counts as a sale: direction OUT, reason SALE. The customer is null unless
// given, which makes a walk-in sale.
Row sale(const QString& id, const QString& itemId, const QString& name, double qty, double total, double profit,
         const QString& when, const QJsonValue& customer = QJsonValue())
{
    Row r{{"id", id}, {"item_id", itemId}, {"qty", qty}, {"direction", "OUT"}, {"reason", "SALE"},
          {"line_total", total}, {"profit_amount", profit}, {"moved_at", when}, {"customer_id", customer}};
    // Only a null QString gives a null "items", the row of a sale whose item was not embedded. An
    // empty but non-null name would still make an object.
    r.insert(QStringLiteral("items"), name.isNull() ? QJsonValue() : QJsonValue(QJsonObject{{"name_mm", name}}));
    return r;
}

// saleId is the id of the sale the goods came from. The refund is given on its own and not worked
// out from that sale, so a test can refund more than was paid.
Row ret(const QString& saleId, const QString& itemId, double qty, double refund, const QString& when,
        const QJsonValue& customer = QJsonValue())
{
    return Row{{"sale_movement_id", saleId}, {"item_id", itemId}, {"customer_id", customer}, {"qty", qty},
               {"refund_amount", refund}, {"returned_at", when}};
}

// Price and alert are JSON values so that a test can pass a null or a number held as text.
Row item(const QString& id, const QString& name, const QJsonValue& price = 0, const QJsonValue& alert = 10,
         bool deleted = false)
{
    return Row{{"id", id}, {"name_mm", name}, {"purchase_price", price}, {"alert_qty", alert}, {"is_deleted", deleted}};
}

// Windows are built from the fixed kNow, so the expected figures do not depend on the day the test
// runs. With start day 1 the periods are calendar months.
DashboardStats compute(const DashboardRows& rows, int monthStartDay = 1)
{
    return DashboardFigures::compute(DashboardWindows::at(kNow, monthStartDay), rows);
}

}  // namespace

// Each slot builds its own rows and hands them to DashboardFigures, so no rows pass from one slot
// to the next. A slot ending in _data fills the table that the slot of the same name then runs
// through, once for each row.
class TstDashboardFigures : public QObject {
    Q_OBJECT
private slots:
    void windowsAreCalendarDays()
    {
        // A clock change inside the windows: every boundary is still a local midnight.
        qputenv("TZ", "Europe/Berlin");
        // Half past midnight shortly after the change shows up any counting in 24-hour steps: six
        // of them back from 2 April 00:00 would give 26 March 23:00, not 27 March 00:00.
        const QDateTime now(QDate(2026, 4, 2), QTime(0, 30));
        const DashboardWindows w = DashboardWindows::at(now, 1);
        QCOMPARE(w.today.start, QDateTime(QDate(2026, 4, 2), QTime(0, 0)));
        QCOMPARE(w.today.end, QDateTime(QDate(2026, 4, 3), QTime(0, 0)));
        QCOMPARE(w.last7.start, QDateTime(QDate(2026, 3, 27), QTime(0, 0)));  // the week holds 29 March (23 hours)
        QCOMPARE(w.prev7.start, QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
        // The two weeks share this boundary, so no moment is lost between them.
        QCOMPARE(w.prev7.end, w.last7.start);
        // Thirty calendar days before 2 April.
        QCOMPARE(w.deadStock.start, QDateTime(QDate(2026, 3, 3), QTime(0, 0)));
        // This end keeps the clock time, one day after now, where today's window ends on midnight.
        QCOMPARE(w.deadStock.end, QDateTime(QDate(2026, 4, 3), QTime(0, 30)));
        QCOMPARE(w.trendDays.first(), QDate(2026, 3, 27));
        QCOMPARE(w.trendDays.last(), QDate(2026, 4, 2));
        // Four periods ending with April's: January, February, March, April.
        QCOMPARE(w.periods.first().start, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        // The four periods stop at the end of today, while the whole window below runs on to the
        // end of the current period.
        QCOMPARE(w.fourPeriods.end, w.today.end);
        QCOMPARE(w.whole.start, w.periods.first().start);
        QCOMPARE(w.whole.end, w.currentPeriod.end);
        QCOMPARE(w.todayText(), QStringLiteral("2026-04-02"));
        // A sale at 23:30 on the short day lands on that day, not the next.
        DashboardRows rows;
        rows.sales = {sale("s1", "i1", "A", 1, 70, 10, IsoTime::format(QDateTime(QDate(2026, 3, 29), QTime(23, 30))))};
        const DashboardStats s = DashboardFigures::compute(w, rows);
        QCOMPARE(s.trend7d.at(2), (TrendPoint{QStringLiteral("03/29"), 70}));
        // TZ belongs to the whole process, so it is removed again before the slots that follow.
        qunsetenv("TZ");
    }

    // Empty input still gives trends of full length, seven days and four periods, each point
    // labelled and at 0, while the lists stay empty.
    void noRowsGiveZeros()
    {
        const DashboardStats s = compute({});
        QCOMPARE(s.todaySales, 0.0);
        QCOMPARE(s.todayNetProfit, 0.0);
        QCOMPARE(s.weekGrowth, 0.0);
        QCOMPARE(s.monthGrowth, 0.0);
        QCOMPARE(s.trend7d.size(), 7);
        QCOMPARE(s.profitTrend.size(), 4);
        for (const TrendPoint& p : s.trend7d + s.profitTrend)
            QCOMPARE(p.value, 0.0);
        // The seven days include today, so the first is six days back: 22 - 6 = 16 July.
        QCOMPARE(s.trend7d.first().label, QStringLiteral("07/16"));
        QCOMPARE(s.trend7d.last().label, QStringLiteral("07/22"));
        QVERIFY(s.bestToday.isEmpty() && s.bestWeek.isEmpty() && s.bestMonth.isEmpty());
        QVERIFY(s.topCustomers.isEmpty() && s.deadStock.isEmpty());
        QCOMPARE(s.currentPeriod.start, QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
    }

    // Growth is the change in percent of the earlier figure: 400 to 300 is -100 / 400, so -25. An
    // earlier figure of 0 has no such ratio and goes by rule. The row names read earlier to later,
    // but the columns hold the later figure first.
    void growth_data()
    {
        QTest::addColumn<double>("later");
        QTest::addColumn<double>("earlier");
        QTest::addColumn<double>("growth");
        QTest::addColumn<bool>("fromNothing");  // the +100% taken by rule, which the card explains
        QTest::newRow("from nothing to 500") << 500.0 << 0.0 << 100.0 << true;
        QTest::newRow("nothing both") << 0.0 << 0.0 << 0.0 << false;
        QTest::newRow("400 to 300") << 300.0 << 400.0 << -25.0 << false;
        QTest::newRow("200 to 250") << 250.0 << 200.0 << 25.0 << false;
        QTest::newRow("400 to nothing") << 0.0 << 400.0 << -100.0 << false;
    }
    void growth()
    {
        QFETCH(double, later);
        QFETCH(double, earlier);
        QFETCH(double, growth);
        QFETCH(bool, fromNothing);
        QCOMPARE(DashboardFigures::growth(later, earlier), growth);
        QCOMPARE(DashboardFigures::growthFromNothing(later, earlier), fromNothing);
    }

    void weekAndPeriodRevenue()
    {
        DashboardRows rows;
        // These fall on 22 July, 14 July and 12 June: this week, the week before (9 to 15 July)
        // and the previous period.
        rows.sales = {sale("a", "i1", "A", 1, 300, 0, at(0)), sale("b", "i1", "A", 1, 400, 0, at(-8)),
                      sale("c", "i1", "A", 1, 1000, 0, at(-40))};
        // A refund counts on the day of the return, whatever the day of its sale. Revenue needs
        // only the refund, so saleLookup stays empty here.
        rows.returns = {ret("a", "i1", 1, 100, at(-1))};
        const DashboardStats s = compute(rows);
        QCOMPARE(s.rev7d, 200.0);
        QCOMPARE(s.revPrev7d, 400.0);
        // (200 - 400) / 400 is -50%.
        QCOMPARE(s.weekGrowth, -50.0);
        QCOMPARE(s.revPeriod, 300.0 + 400.0 - 100.0);  // July
        QCOMPARE(s.revPrevPeriod, 1000.0);             // June
        // (600 - 1000) / 1000 is -40%.
        QCOMPARE(s.monthGrowth, -40.0);
    }

    void todayFigures_data()
    {
        QTest::addColumn<QList<Row>>("sales");
        QTest::addColumn<QList<Row>>("returns");
        QTest::addColumn<double>("expenses");
        QTest::addColumn<double>("todaySales");
        QTest::addColumn<double>("todayNetProfit");
        // 500 - 800 is held at 0. Sale x is not in the lookup, so the whole 800 is also taken from
        // the profit of 100, which is held at 0 too.
        QTest::newRow("refunds above sales")
            << Rows{sale("s", "i1", "A", 1, 500, 100, at(0))} << Rows{ret("x", "i1", 1, 800, at(0))} << 0.0 << 0.0 << 0.0;
        // The floor at 0 does not cover expenses: they are taken off afterwards and can make the
        // net profit negative.
        QTest::newRow("expenses without sales") << Rows{} << Rows{} << 1000.0 << 0.0 << -1000.0;
        // Half of the 4 pieces come back, so half of the 400 profit goes: 400 - 200 - 50 = 150.
        // Sales lose the full refund: 2000 - 1500 = 500.
        QTest::newRow("return takes its share of the profit")
            << Rows{sale("s", "i1", "A", 4, 2000, 400, at(0))} << Rows{ret("s", "i1", 2, 1500, at(0))} << 50.0 << 500.0 << 150.0;
        // With no sale to take a share from, the refund itself comes off the profit: 400 - 150 =
        // 250.
        QTest::newRow("return of a sale not found takes its refund")
            << Rows{sale("s", "i1", "A", 4, 2000, 400, at(0))} << Rows{ret("gone", "i1", 1, 150, at(0))} << 0.0 << 1850.0 << 250.0;
        // 23:00 yesterday is under twelve hours before kNow, so a window of the last 24 hours
        // would wrongly count it.
        QTest::newRow("yesterday does not count")
            << Rows{sale("s", "i1", "A", 1, 900, 90, at(-1, 23))} << Rows{} << 0.0 << 0.0 << 0.0;
    }
    void todayFigures()
    {
        QFETCH(QList<Row>, sales);
        QFETCH(QList<Row>, returns);
        QFETCH(double, expenses);
        QFETCH(double, todaySales);
        QFETCH(double, todayNetProfit);
        DashboardRows rows;
        rows.sales = sales;
        rows.returns = returns;
        // The figures find a return's sale through this lookup, keyed by sale id, and not by
        // searching rows.sales. The ids "x" and "gone" are deliberately absent from it.
        for (const Row& s : sales)
            rows.saleLookup.insert(s.value("id").toString(), s);
        // The amount is split over two rows, one holding text and one a number: 1000 becomes "500"
        // and 500. Both forms must be read for the sum to come out.
        if (expenses != 0)
            rows.todayExpenses = {Row{{"id", 1}, {"amount", QString::number(expenses / 2)}}, Row{{"id", 2}, {"amount", expenses / 2}}};
        const DashboardStats s = compute(rows);
        QCOMPARE(s.todaySales, todaySales);
        QCOMPARE(s.todayNetProfit, todayNetProfit);
    }

    // Each row is tried with the same return, 2 pieces refunded at 900. A result of 900 therefore
    // means that the whole refund was taken in place of a share.
    void profitToReverse_data()
    {
        QTest::addColumn<Row>("sale");
        QTest::addColumn<double>("back");
        // 400 * 2 / 4 = 200.
        QTest::newRow("share of the profit") << Row{{"id", "s"}, {"qty", 4}, {"profit_amount", 400}} << 200.0;
        // A quantity of 0 allows no share, so this goes the way of a sale not found.
        QTest::newRow("sale quantity 0") << Row{{"id", "s"}, {"qty", 0}, {"profit_amount", 400}} << 900.0;
        QTest::newRow("not found") << Row{} << 900.0;
        // Text may carry a thousands comma: 1600 * 2 / 8 = 400.
        QTest::newRow("numbers as text") << Row{{"id", "s"}, {"qty", "8"}, {"profit_amount", "1,600"}} << 400.0;
    }
    void profitToReverse()
    {
        QFETCH(Row, sale);
        QFETCH(double, back);
        QHash<QString, Row> lookup;
        // An empty row stands for the sale not found: it is kept out of the lookup, so the id "s"
        // leads nowhere.
        if (!sale.isEmpty())
            lookup.insert(QStringLiteral("s"), sale);
        QCOMPARE(DashboardFigures::profitToReverse(ret("s", "i", 2, 900, at(0)), lookup), back);
    }

    void stockValueAndLowStock()
    {
        DashboardRows rows;
        // b has no alert level, which counts as 5, while c's level of 0 is kept as 0. f has its
        // level as text and no entry in qtyByItem, so 0 are on hand.
        rows.items = {item("a", "Minus", 100, 2), item("b", "Five, no alert", 10, QJsonValue()), item("c", "Alert 0", 7, 0),
                      item("d", "Plenty", 3, 5), item("e", "Deleted", 1000, 0, true), item("f", "Not counted", 5, "3")};
        rows.qtyByItem = {{"a", -3}, {"b", 5}, {"c", 1}, {"d", 100}, {"e", 10}};
        const DashboardStats s = compute(rows);
        // Quantity times purchase price, with a negative balance lowering the sum. f adds 0, and
        // the deleted e's 10 * 1000 is left out.
        QCOMPARE(s.stockValue, -300.0 + 50.0 + 7.0 + 300.0);
        // a (below 0), b (5 at most 5), f (0 on hand); not c (1 above alert 0), d, or the deleted e.
        QCOMPARE(s.lowStockCount, 3);
        QVERIFY(s.stockValueWhole);
        // Balances that may miss movements (the backend away, the local copy still filling)
        // make a stock value that is not shown.
        rows.balancesExact = false;
        QVERIFY(!compute(rows).stockValueWhole);
    }

    // A label is the start of its period, shortened to the month alone when periods start on the
    // 1st.
    void profitLabels_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("months start on the 1st") << 1 << QStringList{"04", "05", "06", "07"};
        QTest::newRow("months start on the 15th") << 15 << QStringList{"04/15", "05/15", "06/15", "07/15"};
        // 22 July comes before the 28th, so the current period is the one begun on 28 June and the
        // four reach back to March.
        QTest::newRow("day 31 is clamped to 28") << 31 << QStringList{"03/28", "04/28", "05/28", "06/28"};
    }
    void profitLabels()
    {
        QFETCH(int, day);
        QFETCH(QStringList, labels);
        const DashboardStats s = compute({}, day);
        QStringList got;
        for (const TrendPoint& p : s.profitTrend)
            got << p.label;
        QCOMPARE(got, labels);
    }

    void trendsTakeReturnsNotBelowZero()
    {
        DashboardRows rows;
        // The last row's time cannot be read, so its 999 must appear in no day and no period.
        rows.sales = {sale("s1", "i1", "A", 2, 500, 200, at(0)), sale("s2", "i1", "A", 1, 300, 60, at(-2)),
                      sale("s3", "i1", "A", 1, 1000, 100, at(-30)), sale("bad", "i1", "A", 1, 999, 99, "not a time")};
        // The return of s3 is dated 21 July though the sale was on 22 June, so it lowers the
        // period of the return and leaves the 06/15 period at its full 100.
        rows.returns = {ret("s1", "i1", 1, 900, at(0)), ret("s2", "i1", 1, 100, at(-2)), ret("s3", "i1", 1, 50, at(-1))};
        for (const Row& r : rows.sales)
            rows.saleLookup.insert(r.value("id").toString(), r);
        const DashboardStats s = compute(rows, 15);
        // Index 6 is today, 22 July; 5 and 4 are the two days before it.
        QCOMPARE(s.trend7d.at(6).value, 0.0);    // 500 - 900, held at 0
        QCOMPARE(s.trend7d.at(4).value, 200.0);  // 300 - 100
        QCOMPARE(s.trend7d.at(5).value, 0.0);    // a refund on a day without sales stays at 0
        // Periods from the 15th: 06/15 holds s3 (06/22); 07/15 holds s1, s2 and every return.
        QCOMPARE(s.profitTrend.at(2), (TrendPoint{QStringLiteral("06/15"), 100}));
        // 200 + 60 - 100 (half of s1's profit) - 60 (s2's) - 100 (s3's): never below 0 on the way.
        QCOMPARE(s.profitTrend.at(3), (TrendPoint{QStringLiteral("07/15"), 0}));
    }

    void activeSales_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<bool>("counts");
        const Row base = sale("s", "i", "A", 1, 1, 1, at(0));
        // Changes one field of a sale that counts, so a row's result can be laid to that field
        // alone.
        const auto with = [&](const char* key, const QJsonValue& v) {
            Row r = base;
            r.insert(QString::fromLatin1(key), v);
            return r;
        };
        QTest::newRow("a sale") << base << true;
        // A missing direction does not rule a sale out; only one that is present and not OUT does.
        Row plain = with("reason", "sale");
        plain.remove(QStringLiteral("direction"));
        QTest::newRow("lower-case reason, no direction") << plain << true;
        QTest::newRow("direction out in lower case") << with("direction", "out") << true;
        QTest::newRow("direction in") << with("direction", "IN") << false;
        QTest::newRow("reversed") << with("is_reversed", true) << false;
        QTest::newRow("reversed as text") << with("is_reversed", "TRUE") << false;
        QTest::newRow("not reversed as text") << with("is_reversed", "false") << true;
        QTest::newRow("a reversal's note") << with("note", "Reverse of 12") << false;
        // The words mark a reversal only at the start of the note, so a note that mentions them
        // later still counts.
        QTest::newRow("another note") << with("note", "Paid later. Reverse of nothing") << true;
        QTest::newRow("a purchase") << with("reason", "PURCHASE") << false;
    }
    void activeSales()
    {
        QFETCH(Row, row);
        QFETCH(bool, counts);
        QCOMPARE(DashboardFigures::isActiveSale(row), counts);
    }

    void bestSellers()
    {
        DashboardRows rows;
        rows.items = {item("i1", "Tea"), item("i2", "Coffee"), item("i3", "Tea")};
        // Sales are grouped by name and not by item id: i1 and i3 are both Tea and make one entry.
        // The sale of i9 has no name and goes under "-".
        rows.sales = {sale("1", "i1", "Tea", 3, 300, 0, at(0)),    sale("2", "i3", "Tea", 2, 200, 0, at(0)),
                      sale("3", "i2", "Coffee", 5, 900, 0, at(0)), sale("4", "i9", QString(), 5, 1000, 0, at(0)),
                      sale("5", "i2", "Coffee", 9, 90, 0, at(-3)), sale("6", "i1", "Tea", 1, 50, 0, at(-20))};
        // A return reduces its item's name; one without a known item is skipped.
        rows.returns = {ret("1", "i1", 1, 100, at(0)), ret("4", "i9", 5, 1000, at(0)), ret("3", "i2", 10, 10000, at(-3))};
        const DashboardStats s = compute(rows);
        // Tea 3 + 2 - 1 = 4 pieces, 400; Coffee 5, 900; "-" 5, 1000 (its return names no item).
        QCOMPARE(s.bestToday, (QList<BestSeller>{{"-", 5, 1000}, {"Coffee", 5, 900}, {"Tea", 4, 400}}));
        // The week: Coffee's 14 pieces less 10 returned; the return's refund empties its revenue.
        QCOMPARE(s.bestWeek.first(), (BestSeller{"-", 5, 1000}));
        QCOMPARE(s.bestWeek.at(1), (BestSeller{"Tea", 4, 400}));
        // Revenue is held at 0: 900 + 90 - 10000. Tea and Coffee both have 4 pieces, so the higher
        // revenue puts Tea first.
        QCOMPARE(s.bestWeek.at(2), (BestSeller{"Coffee", 4, 0}));
        QCOMPARE(s.bestMonth.size(), 3);
        // The month also takes in the sale of 2 July: 4 + 1 pieces and 400 + 50.
        QCOMPARE(s.bestMonth.at(1), (BestSeller{"Tea", 5, 450}));
    }

    void saleNameFromTheItemRead()
    {
        // Rows read without the embedded item take the name the item read gives their item_id.
        DashboardRows rows;
        rows.items = {item("i1", "Tea"), item("i2", "")};
        Row tea = sale("1", "i1", "x", 2, 200, 0, at(0));
        tea.remove(QStringLiteral("items"));
        Row unnamed = sale("2", "i2", "x", 1, 100, 0, at(0));
        unnamed.remove(QStringLiteral("items"));
        Row unknown = sale("3", "i9", "x", 1, 50, 0, at(0));
        unknown.remove(QStringLiteral("items"));
        // An item read with an empty name and an item not read at all both become "-", so they
        // merge into one entry: 1 + 1 pieces, 100 + 50.
        rows.sales = {tea, unnamed, unknown};
        const DashboardStats s = compute(rows);
        QCOMPARE(s.bestToday, (QList<BestSeller>{{"Tea", 2, 200}, {"-", 2, 150}}));
    }

    void keepsFiveBestSellers()
    {
        DashboardRows rows;
        // Quantities run from 0 to 6, so N6 leads and N1 and N0 fall outside the five.
        for (int i = 0; i < 7; ++i)
            rows.sales << sale(QString::number(i), QStringLiteral("i%1").arg(i), QStringLiteral("N%1").arg(i), i, 10 * i, 0, at(0));
        const DashboardStats s = compute(rows);
        QCOMPARE(s.bestToday.size(), 5);
        QCOMPARE(s.bestToday.first().name, QStringLiteral("N6"));
        QCOMPARE(s.bestToday.last().name, QStringLiteral("N2"));
    }

    void topCustomers()
    {
        DashboardRows rows;
        // Customer 2 has an empty name and customers 3 to 6 have no row; either way the name shown
        // is "Customer".
        rows.customers = {Row{{"id", 1}, {"name", "Daw Hla"}}, Row{{"id", 2}, {"name", ""}}};
        const int totals[] = {900, 800, 700, 600, 500, 300};
        for (int c = 0; c < 6; ++c) {
            rows.sales << sale(QStringLiteral("s%1a").arg(c), "i", "A", 1, totals[c] / 2.0, 0, at(-1), c + 1)
                       << sale(QStringLiteral("s%1b").arg(c), "i", "A", 1, totals[c] / 2.0, 0, at(0), c + 1);
        }
        // Neither 5000 may count: the first is from 22 June, in the previous period, and the
        // second has no customer. Either one would otherwise head the list.
        rows.sales << sale("old", "i", "A", 1, 5000, 0, at(-30), 6) << sale("walk-in", "i", "A", 1, 5000, 0, at(0));
        // Customer 6 returns everything; a return of a customer without sales changes nothing.
        rows.returns = {ret("s5a", "i", 1, 400, at(0), 6), ret("x", "i", 1, 50, at(0), 77), ret("s0a", "i", 1, 100, at(0), 1)};
        const DashboardStats s = compute(rows);
        QCOMPARE(s.topCustomers.size(), 5);
        // Equal totals keep the order of the customers' first sales.
        QCOMPARE(s.topCustomers.first(), (TopCustomer{"1", "Daw Hla", 800, 2}));
        // Customer 1's 900 less 100 ties with this 800. A return lowers the total but not the
        // number of sales, which stays 2 for customer 1 as well.
        QCOMPARE(s.topCustomers.at(1), (TopCustomer{"2", "Customer", 800, 2}));
        QCOMPARE(s.topCustomers.last(), (TopCustomer{"5", "Customer", 500, 2}));
        for (const TopCustomer& c : s.topCustomers)
            QVERIFY(c.id != u"6");
    }

    void deadStock()
    {
        DashboardRows rows;
        // i4 gets a null name, which the list shows as "-", and i2 is deleted.
        for (int i = 0; i < 9; ++i)
            rows.items << item(QStringLiteral("i%1").arg(i), i == 4 ? QString() : QStringLiteral("Item %1").arg(i), 1, 1, i == 2);
        rows.qtyByItem = {{"i0", 5}, {"i1", 4}, {"i2", 3}, {"i3", 0}, {"i4", 2}, {"i5", 7}, {"i6", 1}, {"i7", 9}, {"i8", 2}};
        // 23 June and 21 June, on either side of the window's start on 22 June.
        rows.sales = {sale("a", "i1", "Item 1", 1, 1, 0, at(-29)), sale("b", "i6", "Item 6", 1, 1, 0, at(-31))};
        // The list keeps the order of the items, not of their quantities, and stops at five: i8
        // has stock and no sale, but comes sixth.
        const DashboardStats s = compute(rows);
        // Not i1 (sold 29 days ago), i2 (deleted) or i3 (no stock); i6's sale is older than 30 days.
        QCOMPARE(s.deadStock, (QList<DeadStockItem>{{"Item 0", 5}, {"-", 2}, {"Item 5", 7}, {"Item 6", 1}, {"Item 7", 9}}));
    }

    void supplierDebt()
    {
        // The deleted mark is honoured as a boolean and as text in capitals, and a row without
        // fields adds 0, leaving 1000 + 250.
        const Rows suppliers{Row{{"debt", 1000}}, Row{{"debt", "250"}, {"is_deleted", false}},
                             Row{{"debt", 5000}, {"is_deleted", true}}, Row{{"debt", 40}, {"is_deleted", "TRUE"}}, Row{}};
        QCOMPARE(DashboardFigures::supplierDebt(suppliers), 1250.0);
    }

    void rowTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("UTC") << "2026-07-22T03:00:00Z" << QDateTime(QDate(2026, 7, 22), QTime(3, 0), QTimeZone::utc());
        // 09:30 at +06:30 is 03:00 UTC, the same moment as the row above.
        QTest::newRow("offset") << "2026-07-22T09:30:00+06:30" << QDateTime(QDate(2026, 7, 22), QTime(3, 0), QTimeZone::utc());
        // Digits beyond the millisecond are dropped: .123456 becomes 123 ms.
        QTest::newRow("microseconds") << "2026-07-22T03:00:00.123456+00:00"
                                      << QDateTime(QDate(2026, 7, 22), QTime(3, 0, 0, 123), QTimeZone::utc());
        QTest::newRow("no zone is local") << "2026-07-22T03:00:00" << QDateTime(QDate(2026, 7, 22), QTime(3, 0));
        QTest::newRow("a space for T") << "2026-07-22 03:00:00" << QDateTime(QDate(2026, 7, 22), QTime(3, 0));
        QTest::newRow("a date alone") << "2026-07-22" << QDateTime(QDate(2026, 7, 22), QTime(0, 0));
        // An invalid QDateTime stands for text that gives no time.
        QTest::newRow("nonsense") << "yesterday" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void rowTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        const std::optional<qint64> ms = DashboardFigures::timeMs(text);
        // Unreadable text must give an empty optional and not 0, which would be a real moment in
        // 1970.
        QCOMPARE(ms.has_value(), time.isValid());
        if (ms)
            QCOMPARE(*ms, time.toMSecsSinceEpoch());
    }

    void lookupIdsAreDistinct()
    {
        const Rows returns{ret("a", "i", 1, 1, at(0)), ret("b", "i", 1, 1, at(0)), ret("a", "i", 1, 1, at(0)), ret("", "i", 1, 1, at(0))};
        // Ids come in the order first met, each once, and the empty id is left out.
        QCOMPARE(DashboardFigures::lookupIds(returns), (QStringList{"a", "b"}));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output for it has to be included below
// the class; without it the test does not link.
TOLVANE_TEST_MAIN(TstDashboardFigures)
#include "tst_dashboard_figures.moc"
