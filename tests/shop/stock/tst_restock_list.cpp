// The restock list's rules: filters and the set-aside section, supplier groups and their order,
// the low-stock lines, and the patch an edit makes (links the member left alone are kept).

#include "support/test_support.h"

#include "shop/stock/restock_list.h"
#include "shop/stock/stock_balances.h"

#include <QJsonArray>

namespace {

// Runs the restock list's functions on small hand-made rows, with no server or database behind
// them. Rows are named by one-letter or numeric ids, and idsOf turns a result back into its ids,
// so a single comparison checks both which rows came out and in what order. Many rows hold the
// same value in another JSON type, such as a number against text or null against a missing key,
// because the rules must read these alike or tell them apart.
Row restockRow(const char* id, bool done = false, bool unavailable = false, QJsonValue supplier = QJsonValue())
{
    Row r{{"id", QString::fromLatin1(id)}, {"name", QStringLiteral("Line %1").arg(QLatin1String(id))}, {"is_done", done}};
    if (unavailable)
        r.insert(QStringLiteral("is_unavailable"), true);
    // A default QJsonValue is null, not undefined, so a row made without a supplier still carries
    // supplier_id as null; only an explicitly undefined value leaves the key out.
    if (!supplier.isUndefined())
        r.insert(QStringLiteral("supplier_id"), supplier);
    return r;
}

QStringList idsOf(const Rows& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << r.value(QStringLiteral("id")).toString();
    return out;
}

}  // namespace

class TstRestockList : public QObject {
    Q_OBJECT
private slots:
    void filtersAndTheSetAsideSection()
    {
        // The last two rows pin how is_done is read: the text "TRUE" counts as done, the number 1
        // does not, so f stays pending.
        const Rows rows{restockRow("a"), restockRow("b", true), restockRow("c", false, true), restockRow("d", true, true),
                        Row{{"id", "e"}, {"is_done", "TRUE"}}, Row{{"id", "f"}, {"is_done", 1}}};
        using F = RestockList::Filter;
        // Being set aside does not change the filter: c is still pending and is listed here.
        QCOMPARE(idsOf(RestockList::filtered(rows, F::pending)), (QStringList{"a", "c", "f"}));
        QCOMPARE(idsOf(RestockList::filtered(rows, F::done)), (QStringList{"b", "d", "e"}));
        QCOMPARE(idsOf(RestockList::filtered(rows, F::all)), (QStringList{"a", "b", "c", "d", "e", "f"}));
        // Done and set aside: only under Done and All, in the set-aside section.
        QCOMPARE(idsOf(RestockList::unavailableRows(RestockList::filtered(rows, F::done))), QStringList{"d"});
        QCOMPARE(idsOf(RestockList::availableRows(RestockList::filtered(rows, F::done))), (QStringList{"b", "e"}));
        // b, d and e: a done row counts even when it is set aside, as d is.
        QCOMPARE(RestockList::doneCount(rows), 3);
    }

    void supplierGroupsAndTheirOrder()
    {
        // Supplier ids are numbers here, while row 4 below names its supplier as the text "3"; the
        // two must still meet in one group.
        const Rows suppliers{Row{{"id", 7}, {"name", "zaw trading"}}, Row{{"id", 3}, {"name", "Aung"}},
                             Row{{"id", 9}, {"name", QJsonValue()}}};
        const Rows rows{restockRow("1", false, false, 7),  restockRow("2"),
                        restockRow("3", false, false, 42), restockRow("4", false, false, QStringLiteral("3")),
                        restockRow("5", false, false, 7),  restockRow("6", false, false, 41),
                        restockRow("7", false, false, 9)};
        const QList<RestockList::Group> groups = RestockList::groups(rows, suppliers);
        // Seven rows make six groups, as rows 1 and 5 share supplier 7: three known suppliers, two
        // unknown ones and the rows without any.
        QCOMPARE(groups.size(), 6);
        // Named groups by lower-cased name (a supplier without a name sorts as empty text), then
        // each unknown supplier on its own, then the rows without a supplier.
        QCOMPARE(groups[0].id.value_or(QString()), QStringLiteral("9"));
        // The "?" fallback tells an empty name from a missing one: a known supplier without a name
        // gives empty text, an unknown supplier gives no name at all.
        QCOMPARE(groups[0].name.value_or(QStringLiteral("?")), QString());
        QCOMPARE(groups[1].name.value_or(QString()), QStringLiteral("Aung"));
        QCOMPARE(idsOf(groups[1].rows), QStringList{"4"});
        QCOMPARE(groups[2].name.value_or(QString()), QStringLiteral("zaw trading"));
        QCOMPARE(idsOf(groups[2].rows), (QStringList{"1", "5"}));
        QVERIFY(!groups[3].name && !groups[4].name);
        // Unknown suppliers keep the order in which their rows first appear, so 42 comes before
        // 41.
        QCOMPARE(groups[3].id.value_or(QString()), QStringLiteral("42"));
        QCOMPARE(groups[4].id.value_or(QString()), QStringLiteral("41"));
        QVERIFY(!groups[5].id);
        QCOMPARE(idsOf(groups[5].rows), QStringList{"2"});
        QVERIFY(RestockList::anySupplier(rows));
        // A null supplier_id counts as no supplier, whether the row is done or not.
        QVERIFY(!RestockList::anySupplier({restockRow("x"), restockRow("y", true, false, QJsonValue(QJsonValue::Null))}));
    }

    void lowStockLines()
    {
        // An item that already has an open restock line, set aside or not, is not suggested again;
        // a done line does not hold its item back, so i-done returns below.
        const Rows rows{Row{{"id", "r1"}, {"item_id", "i-pending"}, {"is_done", false}},
                        Row{{"id", "r2"}, {"item_id", "i-aside"}, {"is_done", false}, {"is_unavailable", true}},
                        Row{{"id", "r3"}, {"item_id", "i-done"}, {"is_done", true}}};
        const Rows items{
            Row{{"id", "i-noalert"}, {"name_mm", "A"}, {"current_qty", 5}},               // no alert: counts with 5
            Row{{"id", "i-noalert-high"}, {"name_mm", "B"}, {"current_qty", 6}},          // above 5
            Row{{"id", "i-zero"}, {"name_mm", "C"}, {"alert_qty", 0}, {"current_qty", 0}},  // 0 at 0: low
            Row{{"id", "i-zero-one"}, {"name_mm", "D"}, {"alert_qty", 0}, {"current_qty", 1}},
            Row{{"id", "i-pending"}, {"name_mm", "E"}, {"alert_qty", 10}, {"current_qty", 1}},
            Row{{"id", "i-aside"}, {"name_mm", "F"}, {"alert_qty", 10}, {"current_qty", 1}},
            Row{{"id", "i-done"}, {"name_mm", "G"}, {"alert_qty", "10"}, {"current_qty", 1}},
            Row{{"id", "i-noname"}, {"alert_qty", 3}, {"current_qty", -2}}};
        const QList<RestockLine> lines = RestockList::lowStockLines(rows, items);
        QStringList ids;
        for (const RestockLine& l : lines) {
            ids << l.itemId.value_or(QString());
            // A suggested line carries only the item's id and name; quantity, note, category and
            // supplier stay unset.
            QVERIFY(!l.qty && !l.note && !l.category && l.supplierId.isNull());
        }
        QCOMPARE(ids, (QStringList{"i-noalert", "i-zero", "i-done", "i-noname"}));
        // i-noname is low at -2 against 3 and is still listed, with empty text for its name.
        QCOMPARE(lines.last().name, QString());
        QCOMPARE(lines.first().name, QStringLiteral("A"));
    }

    void itemsKeepTheLiveOnesWithTheirBalance()
    {
        // Ids and names run in opposite orders, so sorting by id instead of name would show up in
        // the result.
        const Rows items{Row{{"id", "b"}, {"name_mm", "b"}}, Row{{"id", "a"}, {"name_mm", "B"}},
                         Row{{"id", "gone"}, {"name_mm", "A"}, {"is_deleted", true}}, Row{{"id", "n"}}};
        const Rows prepared = RestockList::prepareItems(items, StockBalances());
        QCOMPARE(idsOf(prepared), (QStringList{"n", "a", "b"}));  // code-unit order: "" < "B" < "b"
        // With empty balances an item gets a stock of 0.
        QCOMPARE(prepared.first().value(QStringLiteral("current_qty")).toDouble(), 0.0);
        QCOMPARE(RestockList::prepareSuppliers({Row{{"id", 1}, {"is_deleted", true}}, Row{{"id", 2}}}).size(), 1);
    }

    void quantityTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("qty");
        QTest::newRow("blank") << QStringLiteral("  ") << false << 0.0;
        // A lone point is a quantity of 0, not a missing one; only blank text gives no value.
        QTest::newRow("point") << QStringLiteral(".") << true << 0.0;
        QTest::newRow("whole") << QStringLiteral("12") << true << 12.0;
        QTest::newRow("fraction") << QStringLiteral("2.5") << true << 2.5;
    }

    void quantityTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, present);
        QFETCH(double, qty);
        const std::optional<double> read = RestockList::qtyOf(typed);
        QCOMPARE(read.has_value(), present);
        // The blank row's 0.0 is a filler: there is no value to read then, and dereferencing an
        // empty optional is undefined.
        if (present)
            QCOMPARE(*read, qty);
    }

    void editPatchHoldsOnlyWhatChanged()
    {
        // The stored values differ in form from the edited ones below: supplier 42 is a number
        // against the text "42", and the category has blanks around it. Neither may count as a
        // change.
        const Row row{{"id", "r"},          {"name", "Milk"},         {"qty", 5.0},      {"note", ""},
                      {"item_id", "i-gone"}, {"supplier_id", 42},     {"category", " Drinks "},
                      {"sub_category", QJsonValue()}};
        RestockList::EditValues v;
        v.name = QStringLiteral("Milk");
        v.qty = 5;
        v.note = std::nullopt;
        v.itemId = QStringLiteral("i-gone");
        v.supplierId = QStringLiteral("42");
        v.category = QStringLiteral("Drinks");
        // Unchanged, but the empty note becomes none.
        QCOMPARE(RestockList::editPatch(row, v), (QJsonObject{{"note", QJsonValue()}}));
        // The same values go on from the step above, so only the quantity is new here.
        v.qty = 8;
        // The quantity changed: both links stay out of the patch.
        QCOMPARE(RestockList::editPatch(row, v), (QJsonObject{{"qty", 8}, {"note", QJsonValue()}}));
        // Emptying a field must write null into the patch, as a key left out means the stored
        // value is kept.
        v.qty.reset();
        v.itemId.reset();
        v.supplierId.reset();
        v.category.reset();
        v.subCategory = QStringLiteral("UHT");
        const QJsonObject cleared = RestockList::editPatch(row, v);
        // QJsonObject::value gives undefined for a missing key, which is not equal to null, so
        // these comparisons also prove that the key is in the patch.
        QCOMPARE(cleared.value(QStringLiteral("qty")), QJsonValue(QJsonValue::Null));
        QCOMPARE(cleared.value(QStringLiteral("item_id")), QJsonValue(QJsonValue::Null));
        QCOMPARE(cleared.value(QStringLiteral("supplier_id")), QJsonValue(QJsonValue::Null));
        QCOMPARE(cleared.value(QStringLiteral("category")), QJsonValue(QJsonValue::Null));
        QCOMPARE(cleared.value(QStringLiteral("sub_category")).toString(), QStringLiteral("UHT"));
        QVERIFY(!cleared.contains(QStringLiteral("name")));
    }
};

TOLVANE_TEST_MAIN(TstRestockList)
#include "tst_restock_list.moc"
