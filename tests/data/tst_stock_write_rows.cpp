// The parameters and local rows of the stock, item and restock-list writes.
#include "data/restock_line.h"
#include "data/stock_write_rows.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonObject>

// Pins down the builders of StockWriteRows and RestockLine: literal values go in, and the JSON
// parameters for the backend or the row for the local copy come out and are compared. No database,
// backend or shared state takes part, so the tests can run in any order. The slots with a _data
// partner run once per table row, the others once. Several tests build both the parameters and the
// row from one input, because the two carry nulls, supplier ids and zero prices differently.
class TstStockWriteRows : public QObject {
    Q_OBJECT

private slots:
    // Stock moves in whole pieces, with halves going away from zero on both sides: 2.5 gives 3 and
    // -2.5 gives -3, while a difference of less than half a piece moves nothing.
    void stockTakePieces_data()
    {
        QTest::addColumn<double>("diff");
        QTest::addColumn<double>("pieces");
        QTest::newRow("2.5 up") << 2.5 << 3.0;
        QTest::newRow("2.5 down") << -2.5 << -3.0;
        QTest::newRow("1.4 down") << -1.4 << -1.0;
        QTest::newRow("0.4 moves nothing") << 0.4 << 0.0;
        QTest::newRow("-0.49 moves nothing") << -0.49 << 0.0;
        QTest::newRow("whole") << 7.0 << 7.0;
    }
    void stockTakePieces()
    {
        QFETCH(double, diff);
        QFETCH(double, pieces);
        QCOMPARE(StockWriteRows::stockTakePieces(diff), pieces);
        // The comparison above takes -0.0 and 0.0 as equal, so the sign bit needs its own check.
        // For -0.49 pieces is 0 and the sign bit must be clear; for -2.5 pieces is -3 and a set
        // sign bit is right.
        QVERIFY(!std::signbit(StockWriteRows::stockTakePieces(diff)) || pieces < 0);  // never "-0" on the wire
    }

    void stockInItemPatch_data()
    {
        QTest::addColumn<double>("cost");
        QTest::addColumn<bool>("withSupplier");
        QTest::addColumn<bool>("updateSell");
        QTest::addColumn<double>("sell");
        QTest::addColumn<QJsonObject>("patch");
        QTest::newRow("cost only") << 1500.0 << false << false << 1800.0 << QJsonObject{{"purchase_price", 1500}};
        // A cost of 0 puts no purchase_price into the patch, so goods received for nothing do not
        // wipe the price the item already has.
        QTest::newRow("cost 0 leaves the price") << 0.0 << false << false << 0.0 << QJsonObject{};
        QTest::newRow("supplier") << 0.0 << true << false << 0.0 << QJsonObject{{"supplier_id", "7"}};
        QTest::newRow("new sell price") << 10.0 << false << true << 1800.0
                                        << QJsonObject{{"purchase_price", 10}, {"sale_price", 1800}};
        // The sell price enters the patch when two things hold: the update is asked for and the
        // price is above 0. Here the second fails, and only the cost of 10 is left.
        QTest::newRow("new sell price 0 leaves it") << 10.0 << false << true << 0.0 << QJsonObject{{"purchase_price", 10}};
    }
    void stockInItemPatch()
    {
        QFETCH(double, cost);
        QFETCH(bool, withSupplier);
        QFETCH(bool, updateSell);
        QFETCH(double, sell);
        QFETCH(QJsonObject, patch);
        // Without a supplier the patch has no supplier_id key at all, so the item keeps the
        // supplier it had instead of being set to null.
        const std::optional<QString> supplier = withSupplier ? std::optional<QString>(QStringLiteral("7")) : std::nullopt;
        QCOMPARE(StockWriteRows::stockInItemPatch(cost, supplier, updateSell, sell), patch);
        // The parameters carry both values whatever the patch keeps.
        const QJsonObject params = StockWriteRows::stockInParams(QStringLiteral("i"), 1, cost, QStringLiteral("CASH"), supplier,
                                                                 {}, updateSell, sell, QStringLiteral("t"));
        QCOMPARE(params.value(QStringLiteral("p_price")).toDouble(), cost);
        QCOMPARE(params.value(QStringLiteral("p_new_sell_price")).toDouble(), sell);
        QCOMPARE(params.value(QStringLiteral("p_update_sell_price")).toBool(), updateSell);
    }

    void stockInRows()
    {
        // The one time given fills both moved_at and created_at, the cost fills unit_price and
        // cost_price, and line_total is 10 x 1500 = 15000.
        const Row m = StockWriteRows::stockInMovement(QStringLiteral("m1"), QStringLiteral("i1"), 10, 1500, QStringLiteral("CREDIT"),
                                                      QStringLiteral("7"), QStringLiteral("box"), QStringLiteral("T"));
        QCOMPARE(m, (Row{{"id", "m1"}, {"item_id", "i1"}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 10},
                         {"unit_price", 1500}, {"cost_price", 1500}, {"line_total", 15000}, {"payment_type", "CREDIT"}, {"supplier_id", "7"},
                         {"note", "box"}, {"moved_at", "T"}, {"created_at", "T"}, {"is_reversed", false}}));
        const QJsonObject p = StockWriteRows::stockInParams(std::nullopt, 10, 1500, QStringLiteral("CASH"), std::nullopt,
                                                            QStringLiteral("box"), false, 0, QStringLiteral("T"));
        // QJsonObject::value() gives an undefined value for a missing key, and isNull() is false
        // for that. The check therefore proves that the key is there and holds null.
        QVERIFY(p.value(QStringLiteral("p_item_id_text")).isNull());
        QVERIFY(p.value(QStringLiteral("p_supplier_id_text")).isNull());
        // The two null ids count among the nine keys: an absent item or supplier does not shorten
        // the parameter list.
        QCOMPARE(p.keys().size(), 9);
    }

    void adjustment()
    {
        // Online the target travels, queued the difference.
        QCOMPARE(StockWriteRows::adjustOnlineParams(QStringLiteral("i"), 9, QStringLiteral("n"), QStringLiteral("T")),
                 (QJsonObject{{"p_item_id_text", "i"}, {"p_target_qty", 9}, {"p_diff", QJsonValue::Null}, {"p_note", "n"},
                              {"p_moved_at", "T"}}));
        QCOMPARE(StockWriteRows::adjustQueuedParams(QStringLiteral("i"), -3, QStringLiteral("n"), QStringLiteral("T")),
                 (QJsonObject{{"p_item_id_text", "i"}, {"p_target_qty", QJsonValue::Null}, {"p_diff", -3}, {"p_note", "n"},
                              {"p_moved_at", "T"}}));
        // The signed difference is split: the sign becomes the direction and the size becomes qty,
        // so -3 is written as OUT 3 and qty stays positive.
        const Row out = StockWriteRows::adjustmentMovement(QStringLiteral("m"), QStringLiteral("i"), -3, QStringLiteral("n"), QStringLiteral("T"));
        QCOMPARE(out.value(QStringLiteral("direction")).toString(), QStringLiteral("OUT"));
        QCOMPARE(out.value(QStringLiteral("qty")).toDouble(), 3.0);
        QCOMPARE(out.value(QStringLiteral("reason")).toString(), QStringLiteral("ADJUSTMENT"));
        // An adjustment is neither bought nor sold, so its money fields hold the number 0, not
        // null.
        for (const char* key : {"cost_price", "unit_price", "line_total", "profit_amount"})
            QCOMPARE(out.value(QLatin1String(key)), QJsonValue(0));
    }

    void stockTake()
    {
        // The second line has no difference and still travels in p_lines, so the take records what
        // was counted and not just what changed.
        const QList<StockTakeLine> lines{{QStringLiteral("a"), 10, 12.5}, {QStringLiteral("b"), 4, 4}};
        const QJsonObject p = StockWriteRows::stockTakeParams(QStringLiteral("st"), QStringLiteral("S"), QStringLiteral("n"), lines,
                                                              QStringLiteral("C"));
        QCOMPARE(p.value(QStringLiteral("p_lines")).toArray(),
                 (QJsonArray{QJsonObject{{"item_id", "a"}, {"counted_qty", 12.5}, {"system_qty", 10}},
                             QJsonObject{{"item_id", "b"}, {"counted_qty", 4}, {"system_qty", 4}}}));
        // The count stands as of its own time, which travels with it.
        QCOMPARE(p.value(QStringLiteral("p_counted_at")).toString(), QStringLiteral("C"));
        const Row line = StockWriteRows::stockTakeLineRow(QStringLiteral("l"), QStringLiteral("st"), lines.first(), std::nullopt, QStringLiteral("T"));
        // The line row keeps the exact difference, 12.5 - 10 = 2.5. Rounding to whole pieces
        // concerns the movement alone.
        QCOMPARE(line.value(QStringLiteral("diff")).toDouble(), 2.5);
        QVERIFY(line.value(QStringLiteral("stock_movement_id")).isNull());
    }

    void newItem()
    {
        // The model and the brand stay unset here, so that the checks below can show them going
        // out as null.
        NewItem item;
        item.name = QStringLiteral("Tea");
        item.category = QStringLiteral("Drinks");
        item.purchasePrice = 800;
        item.salePrice = 1000;
        item.openingQty = 5;
        item.supplierId = 7;
        item.expiryDate = QDate(2027, 1, 31);
        item.customFields = QJsonObject{{"size", "L"}};
        const QJsonObject p = StockWriteRows::createItemParams(QStringLiteral("id1"), item, QStringLiteral("T"));
        QCOMPARE(p.value(QStringLiteral("p_supplier_id_text")), QJsonValue("7"));  // as text
        QCOMPARE(p.value(QStringLiteral("p_expiry_date")), QJsonValue("2027-01-31"));
        QVERIFY(p.value(QStringLiteral("p_model")).isNull());
        QVERIFY(p.value(QStringLiteral("p_brand")).isNull());
        QCOMPARE(p.keys().size(), 19);
        // The row is built from the same item as the parameters but has its own shape: it keeps
        // the supplier id as the number it was given and adds the is_active and is_deleted flags.
        const Row row = StockWriteRows::itemRow(QStringLiteral("id1"), item, QStringLiteral("T"));
        QCOMPARE(row.value(QStringLiteral("supplier_id")), QJsonValue(7));  // unchanged
        QCOMPARE(row.value(QStringLiteral("is_deleted")), QJsonValue(false));
        QCOMPARE(row.value(QStringLiteral("is_active")), QJsonValue(true));
        QCOMPARE(row.keys().size(), 20);
        const Row open = StockWriteRows::openingMovement(QStringLiteral("m"), QStringLiteral("id1"), item, QStringLiteral("T"));
        // Opening stock is valued at the purchase price: 5 x 800 = 4000, not 5 x 1000.
        QCOMPARE(open.value(QStringLiteral("line_total")).toDouble(), 4000.0);
        QCOMPARE(open.value(QStringLiteral("note")).toString(), QStringLiteral("Opening stock"));
        // supplierId holds either a number or a text. An id made on the device is a text already
        // and passes into the parameters unchanged.
        item.supplierId = QStringLiteral("local:abc");
        QCOMPARE(StockWriteRows::createItemParams(QStringLiteral("id1"), item, QStringLiteral("T")).value(QStringLiteral("p_supplier_id_text")),
                 QJsonValue("local:abc"));
    }

    void restockLine_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        // The index of the line in the list that restockLine() builds; the rows here and the list
        // there must keep the same order.
        QTest::addColumn<int>("line");
        QTest::newRow("bare line") << QJsonObject{{"id", "r"}, {"name", "Matches"}} << 0;
        QTest::newRow("full line") << QJsonObject{{"id", "r"}, {"item_id", "i"}, {"name", "Rice"}, {"qty", 2}, {"note", "n"},
                                                  {"category", "Food"}, {"sub_category", "Grain"}, {"supplier_id", "7"}}
                                   << 1;
        // A quantity of 0 is a value and stays in the payload, while an empty text counts as no
        // text and its key is dropped.
        QTest::newRow("empty texts are left out") << QJsonObject{{"id", "r"}, {"name", "Soap"}, {"qty", 0}} << 2;
    }
    void restockLine()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(int, line);
        QList<RestockLine> lines(3);
        lines[0].name = QStringLiteral("Matches");
        lines[1].name = QStringLiteral("Rice");
        lines[1].itemId = QStringLiteral("i");
        lines[1].qty = 2.0;
        lines[1].note = QStringLiteral("n");
        lines[1].category = QStringLiteral("Food");
        lines[1].subCategory = QStringLiteral("Grain");
        lines[1].supplierId = 7;
        lines[2].name = QStringLiteral("Soap");
        lines[2].qty = 0.0;
        lines[2].note = QString();
        lines[2].category = QString();
        lines[2].subCategory = QString();
        const RestockLine& l = lines.at(line);
        const std::optional<QString> supplier = line == 1 ? std::optional<QString>(QStringLiteral("7")) : std::nullopt;
        QCOMPARE(l._toPayload(QStringLiteral("r"), supplier), payload);
        // The local row holds every column, none as null.
        const Row row = l._localRow(QStringLiteral("r"), supplier, QStringLiteral("T"));
        // The count is the same for the bare line and the full one: fields without a value are
        // still written as columns.
        QCOMPARE(row.keys().size(), 11);
        QCOMPARE(row.value(QStringLiteral("is_done")), QJsonValue(false));
        QVERIFY(row.value(QStringLiteral("done_at")).isNull());
        if (line == 0) {
            for (const char* key : {"item_id", "qty", "note", "category", "sub_category", "supplier_id"})
                QVERIFY2(row.value(QLatin1String(key)).isNull(), key);
        }
    }
};

TOLVANE_TEST_MAIN(TstStockWriteRows)
#include "tst_stock_write_rows.moc"
