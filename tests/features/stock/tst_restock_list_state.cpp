// What the restock list shows, apart from its widgets: grouped by supplier at first when any row
// names one, until the member chooses; that choice outlives every later load.

#include "features/stock/restock_list_state.h"
#include "shop/stock/stock_balances.h"
#include "support/test_support.h"

namespace {

// Loads one state object twice from freshly built rows, with an optional grouping choice in
// between, and checks the grouping after each load. Only the state object carries anything from
// the first load to the second, so the order load, choose, load matters.
Rows restockRows(bool withSupplier)
{
    Rows rows{Row{{"id", "a"}, {"name", "Sugar"}}, Row{{"id", "b"}, {"name", "Salt"}, {"is_done", true}}};
    if (withSupplier)
        rows[1].insert(QStringLiteral("supplier_id"), 7);
    return rows;
}

}  // namespace

class TstRestockListState : public QObject {
    Q_OBJECT
private slots:
    void groupingFollowsTheRowsUntilChosen_data()
    {
        QTest::addColumn<bool>("firstWithSupplier");
        QTest::addColumn<int>("choice");  // -1: none, 0: one list, 1: grouped
        QTest::addColumn<bool>("secondWithSupplier");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("a supplier appears") << false << -1 << true << true;
        QTest::newRow("the supplier goes") << true << -1 << false << false;
        // The first load groups, the choice turns that off, and the second load, though it names a
        // supplier, must leave it off.
        QTest::newRow("one list chosen") << true << 0 << true << false;
        QTest::newRow("grouped chosen") << false << 1 << false << true;
    }
    void groupingFollowsTheRowsUntilChosen()
    {
        QFETCH(bool, firstWithSupplier);
        QFETCH(int, choice);
        QFETCH(bool, secondWithSupplier);
        QFETCH(bool, grouped);
        RestockListState state;
        state.setLoaded(restockRows(firstWithSupplier), {}, StockBalances(), {}, {});
        QCOMPARE(state.groupBySupplier, firstWithSupplier);
        // With -1 chooseGrouping is never called, so the second load decides the grouping again.
        if (choice >= 0)
            state.chooseGrouping(choice == 1);
        state.setLoaded(restockRows(secondWithSupplier), {}, StockBalances(), {}, {});
        QCOMPARE(state.groupBySupplier, grouped);
        QCOMPARE(state.indexOf(QStringLiteral("b")), 1);
        QVERIFY(!state.rowById(QStringLiteral("c")));
    }
};

TOLVANE_TEST_MAIN(TstRestockListState)
#include "tst_restock_list_state.moc"
