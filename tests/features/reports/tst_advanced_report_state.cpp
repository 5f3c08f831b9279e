// The advanced report's state apart from its widgets: picking one end of the range moves the
// other along when it would pass it; the line under the breakdown for no rows, no match, all rows
// and some of them; the skeleton until a load ends; a failed load keeps the earlier figures; a new
// category clears the sub-category.

#include "features/reports/advanced_report_state.h"

#include <QTest>

// Lets Rows travel in a QVariant, which the test table's addColumn and QFETCH need. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Rows)

namespace {

Row stateRow(const char* day, const char* name, const char* category, double revenue)
{
    // The name doubles as the item id, so rows with different names count as different items.
    return Row{{"day", day}, {"item_id", name}, {"name_mm", name}, {"category", category}, {"sub_category", "-"}, {"qty", 1}, {"revenue", revenue}};
}

// The revenue is taken as given and not summed from the rows, so a test that looks only at rows
// can pass 0.
AdvancedReportFigures::Loaded loadedOf(Rows rows, double revenue)
{
    AdvancedReportFigures::Loaded loaded;
    loaded.rows = std::move(rows);
    loaded.revenue = revenue;
    return loaded;
}

}  // namespace

// Every test builds its own AdvancedReportState and feeds it by hand, without a page, a backend or
// an event to wait for, so the tests do not depend on each other's order.
class TstAdvancedReportState : public QObject {
    Q_OBJECT

private slots:
    void pickDayKeepsTheRangeInOrder_data()
    {
        QTest::addColumn<bool>("pickFrom");
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The range starts as 2026-03-10 .. 2026-03-20.
        QTest::newRow("from inside") << true << QDate(2026, 3, 12) << QDate(2026, 3, 12) << QDate(2026, 3, 20);
        // The 25th lies past the end on the 20th, so the end follows and the range becomes that
        // single day. The last row mirrors this with the start.
        QTest::newRow("from past the end") << true << QDate(2026, 3, 25) << QDate(2026, 3, 25) << QDate(2026, 3, 25);
        QTest::newRow("to inside") << false << QDate(2026, 3, 15) << QDate(2026, 3, 10) << QDate(2026, 3, 15);
        QTest::newRow("to before the start") << false << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QDate(2026, 3, 1);
    }

    void pickDayKeepsTheRangeInOrder()
    {
        QFETCH(bool, pickFrom);
        QFETCH(QDate, picked);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        AdvancedReportState state;
        state.setRange(QDate(2026, 3, 10).startOfDay(), QDate(2026, 3, 20).startOfDay());
        state.pickDay(pickFrom, picked);
        QCOMPARE(state.from(), from.startOfDay());
        QCOMPARE(state.to(), to.startOfDay());
    }

    void closingLine_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("card");
        // Two Drinks and one Snacks, so a search by category can leave a part of the rows.
        const Rows three{stateRow("2026-03-10", "Green Tea", "Drinks", 900), stateRow("2026-03-10", "Cola", "Drinks", 600),
                         stateRow("2026-03-11", "Potato Chips", "Snacks", 450)};
        QTest::newRow("no rows") << Rows{} << QString() << "No report data found." << true;
        // The spaces around the search are dropped, both for matching and in the message.
        QTest::newRow("no match") << three << " zzz " << "No item matches \"zzz\"." << true;
        QTest::newRow("all rows") << three << QString() << "3 row(s)" << false;
        // No name holds "snacks": the match comes from the category, whatever its case, and finds
        // one row of three.
        QTest::newRow("some rows") << three << "snacks" << "Showing 1 of 3 row(s) — totals above cover all rows" << false;
    }

    void closingLine()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, search);
        QFETCH(QString, text);
        QFETCH(bool, card);
        AdvancedReportState state;
        state.setLoaded(loadedOf(rows, 0));
        // The visible rows are worked out here from the loaded ones, so this comes after setLoaded
        // and takes the same search as closingLine.
        state.recomputeDerived(search);
        const AdvancedReportState::ClosingLine line = state.closingLine(search);
        QCOMPARE(line.text, text);
        QCOMPARE(line.card, card);
    }

    void loadsAndFilter()
    {
        AdvancedReportState state;
        // A new state shows the skeleton even before its first startLoad.
        QVERIFY(state.showsSkeleton());
        state.startLoad();
        state.setLoaded(loadedOf({stateRow("2026-03-10", "Cola", "Drinks", 600)}, 600));
        QVERIFY(!state.showsSkeleton());
        QVERIFY(!state.isLoading());

        state.startLoad();
        QVERIFY(state.showsSkeleton());
        // The failure ends the loading too, and the one row and its 600 from the first load must
        // still be there.
        state.loadFailed();
        QVERIFY(!state.showsSkeleton());
        QCOMPARE(state.rows().size(), 1);
        QCOMPARE(state.revenue(), 600.0);

        state.setCategory(QStringLiteral("Drinks"));
        state.setSubCategory(QStringLiteral("Soda"));
        QCOMPARE(state.filterLabel(), QStringLiteral("Drinks › Soda"));
        // Soda was chosen under Drinks, so it must not narrow Snacks; the filter stays active
        // through the category alone.
        state.setCategory(QStringLiteral("Snacks"));
        QCOMPARE(state.subCategory(), std::nullopt);
        QVERIFY(state.filterActive());
        // "ALL" stands for no category, so with the sub-category already gone nothing filters any
        // more.
        state.setCategory(QStringLiteral("ALL"));
        QVERIFY(!state.filterActive());
    }
};

QTEST_GUILESS_MAIN(TstAdvancedReportState)
#include "tst_advanced_report_state.moc"
