// What the Stock tab shows, apart from its widgets: a load's rows kept in name order with the
// default alert filled in, a saved item merged or added and the list sorted again, a deleted item
// folding only its own card, a failed load keeping the rows, and the filters: a new category
// clearing the sub-category, a new search, and clearing everything.

#include "features/stock/stock_list_state.h"
#include "support/test_support.h"

namespace {

Row stockItem(const QString& id, const QString& name, double qty, QJsonValue alert = QJsonValue(QJsonValue::Null),
              const QString& category = QStringLiteral("Drinks"))
{
    Row r{{"id", id}, {"name_mm", name}, {"current_qty", qty}, {"sale_price", 100}, {"category", category}};
    if (!alert.isNull())
        r.insert(QStringLiteral("alert_qty"), alert);
    return r;
}

QStringList namesOf(const Rows& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << r.value(QStringLiteral("name_mm")).toString();
    return out;
}

// Tea (no alert of its own), Apple (alert 2, low), Rice (out, in another category).
StockListState loadedState()
{
    StockListState state;
    state.setLoaded({stockItem("1", "Tea", 10), stockItem("2", "Apple", 2, 2), stockItem("3", "Rice", 0, 5, "Food")}, true, 7);
    return state;
}

}  // namespace

class TstStockListState : public QObject {
    Q_OBJECT
private slots:
    void loadKeepsNameOrderAndFillsTheAlert()
    {
        const StockListState state = loadedState();
        QCOMPARE(namesOf(state.items()), (QStringList{"Apple", "Rice", "Tea"}));
        QCOMPARE(state.rowOf("1")->value(QStringLiteral("alert_qty")).toInt(), 7);
        QCOMPARE(state.rowOf("2")->value(QStringLiteral("alert_qty")).toInt(), 2);
        QVERIFY(!state.isLoading());
        QVERIFY(state.itemsLoadSucceeded());
        QVERIFY(!state.stockUnconfirmed());
    }

    // Rows prepared off the UI thread stay as they were read, so the list holds no copy of the
    // app's items (their notes and all): only the row handed out gets the default alert. The
    // index and the shown rows are those of the sorted list.
    void preparedRowsStayShared()
    {
        const QString note(1200, QChar(0x1000));
        Rows read{stockItem("1", "Tea", 10), stockItem("2", "Apple", 2, 2), stockItem("3", "Rice", 0, 5, "Food")};
        read[0].insert(QStringLiteral("note"), note);
        StockListState state;
        state.setPrepared(StockListState::prepare(read, 7), true);
        QCOMPARE(namesOf(state.items()), (QStringList{"Apple", "Rice", "Tea"}));
        QCOMPARE(state.items().at(2), read.at(0));
        QVERIFY(!state.items().at(2).contains(QStringLiteral("alert_qty")));
        QCOMPARE(state.rowOf("1")->value(QStringLiteral("alert_qty")).toInt(), 7);
        QCOMPARE(state.rowOf("1")->value(QStringLiteral("note")).toString(), note);
        QCOMPARE(state.rowOf("2")->value(QStringLiteral("alert_qty")).toInt(), 2);
        QVERIFY(state.refresh(7));
        QCOMPARE(state.memo().summary().items, 3);
        QCOMPARE(state.memo().summary().low, 1);
        QCOMPARE(state.memo().summary().out, 1);
        QCOMPARE(namesOf(state.shownRows()), (QStringList{"Apple", "Rice", "Tea"}));
    }

    void failedLoadKeepsTheRows()
    {
        StockListState state = loadedState();
        state.setLoadFailed(Tx{"Stock load error: down", "down"});
        QCOMPARE(state.items().size(), 3);
        QVERIFY(!state.itemsLoadSucceeded());
        QVERIFY(state.stockUnconfirmed());
        QCOMPARE(state.itemsLoadFailure()->en, QStringLiteral("Stock load error: down"));
        state.setLoaded({stockItem("1", "Tea", 10)}, false, 7);
        QVERIFY(state.itemsLoadSucceeded());
        QVERIFY(!state.itemsLoadFailure());
        QVERIFY(state.stockUnconfirmed());  // read, but the stock figures are not confirmed
    }

    // A saved item goes over the row with its id (keeping the values it does not carry) or comes
    // in as new; either way the list is in name order again and the shown rows follow.
    void savedItemMergedOrAdded_data()
    {
        QTest::addColumn<Row>("saved");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("renamed") << Row{{"id", "1"}, {"name_mm", "Almond milk"}} << QStringList{"Almond milk", "Apple", "Rice"};
        QTest::newRow("new") << stockItem("4", "Bread", 3, 1, "Food") << QStringList{"Apple", "Bread", "Rice", "Tea"};
    }
    void savedItemMergedOrAdded()
    {
        QFETCH(Row, saved);
        QFETCH(QStringList, names);
        StockListState state = loadedState();
        QVERIFY(state.refresh(7));
        QVERIFY(!state.refresh(7));  // nothing changed: the shown rows are kept
        state.upsert(saved);
        QCOMPARE(namesOf(state.items()), names);
        QVERIFY(state.refresh(7));
        QCOMPARE(namesOf(state.shownRows()), names);
        const Row row = *state.rowOf(saved.value(QStringLiteral("id")).toString());
        QVERIFY(row.contains(QStringLiteral("category")));
        QVERIFY(row.contains(QStringLiteral("alert_qty")));
    }

    void deletedItemFoldsOnlyItsCard_data()
    {
        QTest::addColumn<QString>("unfolded");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<bool>("stillUnfolded");
        QTest::newRow("its own card") << "2" << "2" << false;
        QTest::newRow("another card") << "1" << "2" << true;
    }
    void deletedItemFoldsOnlyItsCard()
    {
        QFETCH(QString, unfolded);
        QFETCH(QString, deleted);
        QFETCH(bool, stillUnfolded);
        StockListState state = loadedState();
        state.setExpandedItemId(unfolded);
        state.remove(deleted);
        QVERIFY(!state.rowOf(deleted));
        QCOMPARE(state.expandedItemId().has_value(), stillUnfolded);
        QVERIFY(state.refresh(7));
        QCOMPARE(state.shownRows().size(), 2);
    }

    void filters()
    {
        StockListState state = loadedState();
        QVERIFY(state.setCategory(QStringLiteral("Drinks")));
        state.setSubCategory(QStringLiteral("Hot"));
        QVERIFY(!state.setCategory(QStringLiteral("Drinks")));  // the same category keeps the sub-category
        QCOMPARE(state.subCategory(), std::optional<QString>(QStringLiteral("Hot")));
        QVERIFY(state.setCategory(QStringLiteral("Food")));
        QVERIFY(!state.subCategory());
        state.setStatus(QStringLiteral("OUT"));
        state.refresh(7);
        QCOMPARE(namesOf(state.shownRows()), QStringList{"Rice"});
        QCOMPARE(state.memo().summary(), (StockSummary{1, 0, 1}));

        QVERIFY(state.applySearch(QStringLiteral("ri")));
        QVERIFY(!state.applySearch(QStringLiteral("ri")));
        state.setSort(QStringLiteral("NAME_DESC"));
        state.clearFilters();
        QCOMPARE(state.searchApplied(), QString());
        QCOMPARE(state.category(), QStringLiteral("ALL"));
        QCOMPARE(state.status(), QStringLiteral("ALL"));
        QCOMPARE(state.sort(), QStringLiteral("NAME_ASC"));
        state.refresh(7);
        QCOMPARE(namesOf(state.shownRows()), (QStringList{"Apple", "Rice", "Tea"}));
        QCOMPARE(state.memo().summary(), (StockSummary{3, 1, 1}));
    }
};

TOLVANE_TEST_MAIN(TstStockListState)
#include "tst_stock_list_state.moc"
