// The advanced report's figures and rules as functions of the rows read: the return rule, the
// row adjustment and totals with and without a filter, the rankings, the daily points, the
// searched and sorted breakdown, the card rules and the chart's geometry and compact labels.

#include "features/reports/advanced_report_chart.h"
#include "shop/reports/advanced_report_figures.h"
#include "shop/reports/report_service.h"

#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using Fig = AdvancedReportFigures;

// Checks report arithmetic on small hand-made rows, with no data source behind it. Raw rows and
// returns go through ReportService to become adjustments, AdvancedReportFigures turns rows plus
// adjustments into totals, rankings and breakdown order, and _AdvancedReportChart turns daily
// points into sizes and labels. Each test builds its own input, so no state passes from one to
// another and their order does not matter. The metatype declarations let custom types travel
// through QTest data columns, as ItemSort does for the sorting test.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(ReturnAdjustments)
Q_DECLARE_METATYPE(Fig::ItemSort)

namespace {

// Builds one report row. An undefined profit leaves the key out altogether, while a null
// QJsonValue is stored as null, so the two cases can be told apart in a test.
Row reportRow(const char* day, const char* item, const char* name, double qty, double revenue, QJsonValue profit,
              const char* category = "Drinks", const char* sub = "Soda")
{
    Row r{{"day", day}, {"item_id", item}, {"name_mm", name}, {"category", category}, {"sub_category", sub}, {"qty", qty}, {"revenue", revenue}};
    if (!profit.isUndefined())
        r.insert(QStringLiteral("profit"), profit);
    return r;
}

// The arguments are QJsonValue so that a return can carry a null sale id or a refund given as
// text, as some cases below do.
Row ret(QJsonValue sale, QJsonValue qty, QJsonValue refund)
{
    return Row{{"sale_movement_id", sale}, {"qty", qty}, {"refund_amount", refund}};
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot of the same name without the suffix then runs once for each row, reading the
// columns with QFETCH. Column names and types must therefore agree between the two.
class TstAdvancedReportFigures : public QObject {
    Q_OBJECT

private slots:
    void asNum_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("null") << QJsonValue() << 0.0;
        QTest::newRow("number") << QJsonValue(12.5) << 12.5;
        QTest::newRow("decimal text") << QJsonValue("1500.25") << 1500.25;
        // Text that does not parse as a plain number counts as 0 instead of stopping the report,
        // so one bad cell adds nothing to a sum.
        QTest::newRow("unreadable text") << QJsonValue("abc") << 0.0;
        // This screen reads no Myanmar digits and no grouping.
        QTest::newRow("myanmar digits") << QJsonValue("၁၂") << 0.0;
        QTest::newRow("grouped") << QJsonValue("1,200") << 0.0;
        // A bool is not turned into 1, even though it is a valid JSON value.
        QTest::newRow("bool") << QJsonValue(true) << 0.0;
    }
    void asNum()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, expected);
        QCOMPARE(Fig::asNum(value), expected);
    }

    // The return rule, the window total and the per-item map over one table of returns.
    void returnRule()
    {
        QHash<QString, Row> sales;
        // Sale s1 earns 1000 on 4 units, or 250 a unit. The other sales each break one condition
        // or change the key: zero quantity, another day, an empty item id and an unreadable time.
        sales.insert("s1", Row{{"id", "s1"}, {"item_id", "tea"}, {"qty", 4}, {"profit_amount", 1000}, {"moved_at", "2026-03-02T06:00:00Z"}});
        sales.insert("s2", Row{{"id", "s2"}, {"item_id", "tea"}, {"qty", 0}, {"profit_amount", 50}, {"moved_at", "2026-03-02T07:00:00Z"}});
        sales.insert("s3", Row{{"id", "s3"}, {"item_id", "tea"}, {"qty", 2}, {"profit_amount", 40}, {"moved_at", "2026-03-05T06:00:00Z"}});
        sales.insert("s4", Row{{"id", "s4"}, {"item_id", ""}, {"qty", 2}, {"profit_amount", 40}, {"moved_at", "2026-03-05T06:00:00Z"}});
        sales.insert("s5", Row{{"id", "s5"}, {"item_id", "rice"}, {"qty", 2}, {"profit_amount", 40}, {"moved_at", "not a time"}});
        const Rows returns{
            ret("s1", 2, 700),      // 2 of 4 with profit 1000: 500 back, whatever the refund
            ret("s2", 1, 30),       // sale qty 0: the refund
            ret("gone", 1, 90),     // sale missing: the refund, and no per-item entry
            ret(QJsonValue(), 1, 5),// no sale id: the refund
            ret("s1", 1, 350),      // same sale day and item: adds up under one key
            ret("s3", 1, "20"),     // another sale day: another key
            ret("s4", 1, 11),       // no item id: only in the window total
            ret("s5", 1, 12),       // unreadable sale time: only in the window total
        };
        // Ids come back once each, in the order first met: s1 appears in two returns but is listed
        // once, and the null id is dropped. The id "gone" stays, since whether a sale exists is
        // not known at this step.
        QCOMPARE(ReportService::saleIdsOf(returns), (QStringList{"s1", "s2", "gone", "s3", "s4", "s5"}));
        const ReturnAdjustments total = ReportService::adjustmentsOf(returns, sales);
        QCOMPARE(total.revenue, 700.0 + 30 + 90 + 5 + 350 + 20 + 11 + 12);
        // Profit given back is the sale's profit times returned quantity over sold quantity, so s1
        // gives 1000 × 2 / 4 = 500 and then 1000 × 1 / 4 = 250. It is not limited by the refund:
        // s4 refunds 11 but takes back 40 × 1 / 2 = 20. Where no such share can be worked out, the
        // refund itself is used.
        QCOMPARE(total.profit, 500.0 + 30 + 90 + 5 + 250 + 20 + 20 + 20);
        // No sale could be read: refunds come off revenue and profit alike.
        QCOMPARE(ReportService::adjustmentsOf(returns, {}).profit, total.revenue);

        const ItemAdjustments perItem = ReportService::itemAdjustmentsOf(returns, sales);
        // Keys use the sale's local calendar day, not the day of the return, so the expected day
        // is converted from UTC here instead of being written as fixed text.
        const QString day2 = QDateTime(QDate(2026, 3, 2), QTime(6, 0), QTimeZone::utc()).toLocalTime().date().toString(Qt::ISODate);
        const QString day5 = QDateTime(QDate(2026, 3, 5), QTime(6, 0), QTimeZone::utc()).toLocalTime().date().toString(Qt::ISODate);
        // Eight returns shrink to two entries: the ones without a readable sale, item id or sale
        // time cannot be tied to a report row. Entries keep the order in which their keys were
        // first met.
        QCOMPARE(perItem.size(), 2);
        QCOMPARE(perItem[0].first, day2 + "|tea");
        // Three returns share this key: two of s1 and one of s2. Revenue sums to 1080 and profit
        // to 780.
        QCOMPARE(perItem[0].second, (ReturnAdjustments{700.0 + 30 + 350, 500.0 + 30 + 250}));
        QCOMPARE(perItem[1].first, day5 + "|tea");
        QCOMPARE(perItem[1].second, (ReturnAdjustments{20, 20}));
        QVERIFY(ReportService::itemAdjustmentsOf({}, sales).isEmpty());
    }

    // Per-row adjustment: clamped at 0, and only what was actually taken off counts when a
    // filter is set; without one the window total comes off.
    void adjustmentAndTotals_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<double>("profit");
        // Rows: tea 1000/300 (returns 200/80), rice 100/20 (returns 150/50, clamped), soap
        // 400/100. The window also holds a return of a sale before the range: 60/25.
        QTest::newRow("filter: only what came off the rows") << true << (1500.0 - 200 - 100) << (420.0 - 80 - 20);
        // Here the rice return counts in full and so does the one from before the range, giving
        // revenue 1090 and profit 265. With a filter the same data gives 1200 and 320, because
        // rice can lose no more than its own 100 and 20.
        QTest::newRow("no filter: the window total") << false << (1500.0 - 200 - 150 - 60) << (420.0 - 80 - 50 - 25);
    }
    void adjustmentAndTotals()
    {
        QFETCH(bool, filtered);
        QFETCH(double, revenue);
        QFETCH(double, profit);
        Fig::Reads reads;
        reads.range = {reportRow("2026-03-02", "tea", "Tea", 10, 1000, 300), reportRow("2026-03-02", "rice", "Rice", 2, 100, 20),
                       reportRow("2026-03-03", "soap", "Soap", 4, 400, 100)};
        // The key is the day and the item id joined by a bar, and must match a row's own day and
        // item. The February entry matches no row, so it can reach the totals only through
        // rangeReturns.
        reads.itemReturns = {{"2026-03-02|tea", {200, 80}}, {"2026-03-02|rice", {150, 50}}, {"2026-02-20|tea", {60, 25}}};
        // The window total must equal the sum of the per-item entries above, or the two cases
        // would not describe the same returns.
        reads.rangeReturns = {200 + 150 + 60, 80 + 50 + 25};
        reads.period = {reportRow("2026-03-01", "tea", "Tea", 1, 500, 200)};
        reads.periodReturns = {600, 50};
        // The profit here is a null value, and it has to be read as 0.
        reads.previous = {reportRow("2026-02-01", "tea", "Tea", 1, 800, QJsonValue())};
        reads.previousReturns = {100, 10};
        const Fig::Loaded loaded = Fig::compute(reads, filtered);
        QCOMPARE(loaded.revenue, revenue);
        QCOMPARE(loaded.profit, profit);
        // Quantities never change with returns.
        QCOMPARE(loaded.qty, 16.0);
        QCOMPARE(loaded.rows.size(), 3);
        // Rows carry their own adjustment with or without a filter: tea falls from 1000 to 800 and
        // from 300 to 220. Only the overall totals depend on the flag.
        QCOMPARE(loaded.rows[0].value("revenue").toDouble(), 800.0);
        QCOMPARE(loaded.rows[0].value("profit").toDouble(), 220.0);
        QCOMPARE(loaded.rows[1].value("revenue").toDouble(), 0.0);
        QCOMPARE(loaded.rows[1].value("profit").toDouble(), 0.0);
        // Soap has no return, so its row must come through unchanged.
        QCOMPARE(loaded.rows[2], reads.range[2]);
        // Period figures are clamped at 0 and never filtered; a missing profit counts 0.
        QCOMPARE(loaded.periodRevenue, 0.0);
        // Revenue and profit are clamped separately: 500 less 600 stops at 0, while profit is
        // still 200 less 50.
        QCOMPARE(loaded.periodProfit, 150.0);
        QCOMPARE(loaded.previousRevenue, 700.0);
        QCOMPARE(loaded.previousProfit, 0.0);
    }

    void emptyRange()
    {
        const Fig::Loaded loaded = Fig::compute(Fig::Reads{}, false);
        QCOMPARE(loaded.revenue, 0.0);
        QVERIFY(loaded.rows.isEmpty());
        QVERIFY(loaded.topCustomers.isEmpty());
        QVERIFY(Fig::bestSellers(loaded.rows).isEmpty());
        QVERIFY(Fig::dailyPoints(loaded.rows).isEmpty());
        // With no revenue the margin is 0, so an empty range shows a percentage and not the result
        // of dividing by zero.
        QCOMPARE(Fig::percentText(Fig::margin(loaded.profit, loaded.revenue)), QStringLiteral("0.0%"));
    }

    void topCustomers()
    {
        CustomerSales sales;
        sales.names = {{"c1", "Ann"}, {"c2", "Bo"}, {"c3", "Cho"}};
        auto line = [](const char* customer, const char* item, double total) {
            return Row{{"customer_id", customer}, {"item_id", item}, {"line_total", total}, {"direction", "OUT"}};
        };
        // Customer c9 has no entry in names, and the last line has no customer at all. Its 999
        // would top the list if it were counted.
        sales.rows = {line("c1", "tea", 100), line("c1", "rice", 50), line("c2", "tea", 120), line("c3", "soap", 500),
                      line("c9", "tea", 10),  line("", "tea", 999)};
        // Each of the next three lines carries 900 for Bo and must be ignored for a different
        // reason: a reversed mark in capitals, a note that begins as a reversal, and a lower-case
        // incoming direction. A blank direction still counts as a sale, which adds 1 to Bo's 120.
        Row reversed = line("c2", "tea", 900);
        reversed.insert("is_reversed", "TRUE");
        Row reversal = line("c2", "tea", 900);
        reversal.insert("note", "Reverse of 123");
        Row incoming = line("c2", "tea", 900);
        incoming.insert("direction", "in");
        Row blankDirection = line("c2", "tea", 1);
        blankDirection.insert("direction", "");
        sales.rows << reversed << reversal << incoming << blankDirection;
        // Four more small customers bring the number to eight, so the size check below shows that
        // the list stops at five.
        for (int i = 0; i < 4; ++i)
            sales.rows << line(qPrintable(QStringLiteral("x%1").arg(i)), "tea", 1);

        const QList<Fig::TopCustomer> all = Fig::topCustomers(sales, std::nullopt);
        QCOMPARE(all.size(), 5);
        QCOMPARE(all[0], (Fig::TopCustomer{"Cho", 500, 1}));
        QCOMPARE(all[1], (Fig::TopCustomer{"Ann", 150, 2}));
        // The last number counts lines, not different items: both of Bo's counted lines are tea
        // and still give 2.
        QCOMPARE(all[2], (Fig::TopCustomer{"Bo", 121, 2}));
        QCOMPARE(all[3], (Fig::TopCustomer{"Customer", 10, 1}));
        // Only the lines of the filtered items count.
        const QList<Fig::TopCustomer> teaOnly = Fig::topCustomers(sales, QSet<QString>{"tea"});
        QCOMPARE(teaOnly[0], (Fig::TopCustomer{"Bo", 121, 2}));
        QCOMPARE(teaOnly[1], (Fig::TopCustomer{"Ann", 100, 1}));
    }

    void rankingsAndDays()
    {
        // The last row has neither name nor day. It still ranks as a best seller but gives no
        // daily point.
        const Rows rows{reportRow("2026-03-03", "a", "Tea", 2, 100, 10), reportRow("2026-03-01", "b", "Tea", 3, 50, 5),
                        reportRow("2026-03-01", "c", "Rice", 4, 400, 40), Row{{"qty", 1}, {"revenue", 7}}};
        const QList<Fig::BestSeller> best = Fig::bestSellers(rows);
        // Two items of one name are one best seller; a missing name is "-".
        QCOMPARE(best, (QList<Fig::BestSeller>{{"Tea", 5, 150}, {"Rice", 4, 400}, {"-", 1, 7}}));
        // Points are summed by day and ordered oldest first, though the input starts with the
        // later day: 50 + 400 = 450 for the first of March.
        QCOMPARE(Fig::dailyPoints(rows), (QList<Fig::DailyPoint>{{"2026-03-01", 450, 45}, {"2026-03-03", 100, 10}}));
    }

    void visibleRows_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<Fig::ItemSort>("sort");
        QTest::addColumn<QVector<int>>("expected");
        QTest::newRow("revenue, highest first") << "" << Fig::ItemSort::revenueDesc << QVector<int>{2, 0, 3, 1};
        QTest::newRow("profit") << "" << Fig::ItemSort::profitDesc << QVector<int>{1, 2, 0, 3};
        QTest::newRow("qty") << "" << Fig::ItemSort::qtyDesc << QVector<int>{3, 1, 0, 2};
        QTest::newRow("day, oldest first; missing day first") << "" << Fig::ItemSort::dayAsc << QVector<int>{3, 1, 0, 2};
        QTest::newRow("search by category, any case, trimmed") << "  SNACK " << Fig::ItemSort::revenueDesc << QVector<int>{2, 1};
        QTest::newRow("search by sub-category") << "cold" << Fig::ItemSort::revenueDesc << QVector<int>{0};
        QTest::newRow("no match") << "zzz" << Fig::ItemSort::revenueDesc << QVector<int>{};
        // A match may not run from one field into the next: the first row is named Tea in category
        // Drinks, yet this search finds nothing.
        QTest::newRow("no match across two fields") << "tea drinks" << Fig::ItemSort::revenueDesc << QVector<int>{};
    }
    void visibleRows()
    {
        QFETCH(QString, search);
        QFETCH(Fig::ItemSort, sort);
        QFETCH(QVector<int>, expected);
        Rows rows{reportRow("2026-03-02", "a", "Tea", 2, 100, 10, "Drinks", "Cold"), reportRow("2026-03-01", "b", "Chips", 3, 50, 90, "Snacks", "Salty"),
                  reportRow("2026-03-05", "c", "Nuts", 1, 400, 40, "Snacks", "Salty"), Row{{"name_mm", "Gift"}, {"qty", "9"}, {"revenue", 60}}};
        // The result holds positions in the input list, not rows, so the expected lists are
        // indexes. The Gift row has its quantity as text and lacks profit and day; it must still
        // sort as 9, 0 and the earliest day.
        QCOMPARE(Fig::visibleRows(Fig::rowKeys(rows), search, sort), expected);
    }

    void cardRules_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("last");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("change");
        QTest::newRow("last month 0, this 500") << 500.0 << 0.0 << true << "+0.0%";
        QTest::newRow("1000 to 800") << 800.0 << 1000.0 << false << "-20.0%";
        QTest::newRow("equal counts as up") << 300.0 << 300.0 << true << "+0.0%";
        QTest::newRow("growth") << 1125.0 << 1000.0 << true << "+12.5%";
        // The change is divided by the size of last month's figure, so its sign cannot flip the
        // result: (100 + 200) / 200 = +150%.
        QTest::newRow("from a negative last") << 100.0 << -200.0 << true << "+150.0%";
        // With last at 0 the percentage is 0, and the plus sign appears only when the comparison
        // is up, so a drop from 0 shows no sign.
        QTest::newRow("down from a tiny last") << -0.0001 << 0.0 << false << "0.0%";
    }
    void cardRules()
    {
        QFETCH(double, current);
        QFETCH(double, last);
        QFETCH(bool, up);
        QFETCH(QString, change);
        QCOMPARE(Fig::comparisonUp(current, last), up);
        QCOMPARE(Fig::changeText(current, last), change);
    }

    void marginAndRank()
    {
        QCOMPARE(Fig::percentText(Fig::margin(125, 1000)), QStringLiteral("12.5%"));
        QCOMPARE(Fig::percentText(Fig::margin(0, 0)), QStringLiteral("0.0%"));
        QCOMPARE(Fig::percentText(Fig::margin(50, -100)), QStringLiteral("0.0%"));
        QCOMPARE(Fig::rankFraction(10, 100), 0.1);
        // A share of 1 in 100 would be 0.01, but a positive share is raised to at least 0.03. When
        // the top value is 0 or negative, the fraction is 0 instead.
        QCOMPARE(Fig::rankFraction(1, 100), 0.03);
        QCOMPARE(Fig::rankFraction(2, 200), 0.03);
        QCOMPARE(Fig::rankFraction(100, 100), 1.0);
        QCOMPARE(Fig::rankFraction(5, 0), 0.0);
        QCOMPARE(Fig::rankFraction(5, -1), 0.0);
        QCOMPARE(Fig::filterLabel("ALL", std::nullopt), QStringLiteral("All Categories"));
        QCOMPARE(Fig::filterLabel("Drinks", QString("Soda")), QStringLiteral("Drinks › Soda"));
        QCOMPARE(Fig::filterLabel("ALL", QString("Soda")), QStringLiteral("Soda"));
        QVERIFY(!Fig::filterActive("ALL", QString()));
        QVERIFY(Fig::filterActive("ALL", QString("Soda")));
    }

    void chartSlots_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("slot");
        QTest::newRow("one point on a wide screen") << 700.0 << 1 << 86.0;
        QTest::newRow("five points, room for 70") << 350.0 << 5 << 70.0;
        // Five points share the width between limits of 58 and 86: 200 / 5 = 40 is raised to 58,
        // while 700 for one point is cut to 86. The cases with six and thirty points get a fixed
        // 62 whatever the room.
        QTest::newRow("five points, narrow") << 200.0 << 5 << 58.0;
        QTest::newRow("six points") << 2000.0 << 6 << 62.0;
        QTest::newRow("thirty points") << 300.0 << 30 << 62.0;
    }
    void chartSlots()
    {
        QFETCH(double, available);
        QFETCH(int, points);
        QFETCH(double, slot);
        QCOMPARE(_AdvancedReportChart::slotWidth(available, points), slot);
    }

    void chartBars_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("height");
        QTest::newRow("the largest") << 500.0 << 500.0 << 126.0;
        QTest::newRow("half") << 250.0 << 500.0 << 66.0;
        // The expected heights fit 6 + 120 × size / scale with a floor of 12: 250 of 500 gives 66,
        // and 1 of 500 gives 6.24, which is raised to 12. A scale of 0 also gives the floor.
        QTest::newRow("tiny: the minimum") << 1.0 << 500.0 << 12.0;
        QTest::newRow("negative uses its size") << -250.0 << 500.0 << 66.0;
        QTest::newRow("scale 0") << 0.0 << 0.0 << 12.0;
    }
    void chartBars()
    {
        QFETCH(double, value);
        QFETCH(double, scale);
        QFETCH(double, height);
        QCOMPARE(_AdvancedReportChart::barHeight(value, scale), height);
    }

    void chartScale()
    {
        const QList<Fig::DailyPoint> points{{"2026-03-01", 100, -900}, {"2026-03-02", -300, 10}};
        // The scale is the largest size regardless of sign, taken from revenue when the flag is
        // false and from profit when it is true. No points give 0, a scale that barHeight has to
        // accept.
        QCOMPARE(_AdvancedReportChart::scaleOf(points, false), 300.0);
        QCOMPARE(_AdvancedReportChart::scaleOf(points, true), 900.0);
        QCOMPARE(_AdvancedReportChart::scaleOf({}, true), 0.0);
    }

    void compact_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions") << 1234567.0 << "1.2M";
        QTest::newRow("thousands") << 15400.0 << "15K";
        // Thousands are rounded with halves going away from zero, so 1.5 becomes 2 and -2.5
        // becomes -3. Below a thousand the fraction is simply dropped, so 999.9 stays 999 and does
        // not turn into 1K.
        QTest::newRow("half a thousand up") << 1500.0 << "2K";
        QTest::newRow("below a thousand is cut") << 999.9 << "999";
        QTest::newRow("negative thousands") << -2500.0 << "-3K";
        QTest::newRow("no minus zero") << -0.4 << "0";
        QTest::newRow("negative small") << -12.7 << "-12";
        QTest::newRow("exactly a million") << 1e6 << "1.0M";
    }
    void compact()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(_AdvancedReportChart::compact(value), text);
    }

    void dayLabel()
    {
        QCOMPARE(_AdvancedReportChart::dayLabel("2026-03-07"), QStringLiteral("03/07"));
        // Text that is not a date is returned as it is, so the label is never blank for such a
        // day.
        QCOMPARE(_AdvancedReportChart::dayLabel("someday"), QStringLiteral("someday"));
    }

    void viewBoundsHaveNoZone()
    {
        const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 3, 25));
        // The bound is local wall-clock time with three millisecond digits and no offset or Z at
        // the end; 25 ms must be padded to 025.
        QCOMPARE(ReportService::localBound(t), QStringLiteral("2026-03-07T09:05:03.025"));
    }
};

// Supplies main and runs the slots above. The moc include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstAdvancedReportFigures)
#include "tst_advanced_report_figures.moc"
