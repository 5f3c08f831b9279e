// The stock and item writes: receiving, adjustments, stock takes, new items and item patches.
// What each writes locally and queues offline, what it sends online to the stand-in backend,
// and receipts and a stock take made offline then synced, checked on both sides.

#include "support/test_support.h"

#include "data/local_db.h"
#include "data/local_id.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTimeZone>

#include <sqlite3.h>

namespace {

QJsonValue none()
{
    return QJsonValue(QJsonValue::Null);
}

// The only movement in the local copy.
Row onlyMovement()
{
    // With no movement or with several, the answer is an empty row, so a comparison with a real
    // value fails instead of reading whichever row comes first.
    const Rows rows = localRowsOf(QStringLiteral("stock_movements"));
    return rows.size() == 1 ? rows.first() : Row{};
}

}  // namespace

class TestStockWrites : public QObject {
    Q_OBJECT

private:
    // Started once for the class. Qt Test calls init() before each test function and again before
    // each of its data rows, so the counts of ops and movements below start from nothing.
    OfflineWritesBed bed;

    // Writes to the local copy alone; a test that needs the item on the backend inserts it there
    // too. The prices 40 and 100 are the values the tables below expect wherever a write must
    // leave a price as it was.
    void putItem(int n, const QJsonValue& supplier = none())
    {
        LocalDb::instance().insertLocalRow(QStringLiteral("items"),
                                           Row{{"id", bed.itemId(n)}, {"name_mm", "Item"}, {"purchase_price", 40},
                                               {"sale_price", 100}, {"supplier_id", supplier}});
    }

    // The id may be a number or a text, as supplier ids occur in both forms; localRowOf() finds
    // the number 9 by the text "9".
    void putSupplier(const QJsonValue& id, double debt)
    {
        LocalDb::instance().insertLocalRow(QStringLiteral("suppliers"), Row{{"id", id}, {"name", "Wholesaler"}, {"debt", debt}});
    }

    // The stand-in's stock of each item, by its own balance function.
    QHash<QString, double> serverBalances()
    {
        // This is a real call through the shared client, so the tests go online before they ask
        // for balances.
        const QJsonValue answer = runTask(BackendClient::shared()->rpc(QStringLiteral("item_stock_balances_v1")));
        QHash<QString, double> out;
        for (const QJsonValue& v : answer.toArray())
            out.insert(v.toObject().value(QStringLiteral("item_id")).toString(), v.toObject().value(QStringLiteral("qty")).toDouble());
        return out;
    }

    // The stock of each item as the movements in the local copy add up.
    static QHash<QString, double> localBalances()
    {
        QHash<QString, double> out;
        for (const Row& m : localRowsOf(QStringLiteral("stock_movements"))) {
            const double qty = m.value(QStringLiteral("qty")).toDouble();
            // Quantities carry no sign, so the direction supplies it: IN 10 and OUT 3 add up to 7.
            // A new item starts at 0 through operator[], and an item without movements does not
            // appear in the result at all.
            out[m.value(QStringLiteral("item_id")).toString()] += m.value(QStringLiteral("direction")).toString() == u"IN" ? qty : -qty;
        }
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(bed.start()); }
    void init() { bed.freshShop(); }

    // ---- receiving ----

    void stockInOffline_data()
    {
        // Each row starts from a supplier debt of 1000 and item prices of 40 and 100; the last
        // three columns say what is left after receiving 10 pieces.
        QTest::addColumn<QString>("payment");
        QTest::addColumn<bool>("withSupplier");
        QTest::addColumn<double>("unitCost");
        QTest::addColumn<bool>("updateSell");
        QTest::addColumn<double>("newSell");
        QTest::addColumn<double>("debtAfter");
        QTest::addColumn<double>("purchaseAfter");
        QTest::addColumn<double>("saleAfter");
        // 10 x 1500 = 15000 is added to the debt of 1000, which makes 16000.
        QTest::newRow("credit, 10 at 1500") << "CREDIT" << true << 1500.0 << false << 0.0 << 16000.0 << 1500.0 << 100.0;
        // Credit raises a debt only when a supplier is named; without one the stored supplier
        // stays at 1000.
        QTest::newRow("credit without supplier") << "CREDIT" << false << 1500.0 << false << 0.0 << 1000.0 << 1500.0 << 100.0;
        QTest::newRow("cash with supplier") << "CASH" << true << 1500.0 << false << 0.0 << 1000.0 << 1500.0 << 100.0;
        // Zero means "leave it" for both prices, even with the update of the sell price asked for:
        // 40 and 100 stay.
        QTest::newRow("cost 0, new sell 0") << "CASH" << true << 0.0 << true << 0.0 << 1000.0 << 40.0 << 100.0;
        QTest::newRow("new sell price") << "CASH" << false << 50.0 << true << 120.0 << 1000.0 << 50.0 << 120.0;
        QTest::newRow("sell price not asked for") << "CASH" << false << 50.0 << false << 120.0 << 1000.0 << 50.0 << 100.0;
    }

    void stockInOffline()
    {
        QFETCH(QString, payment);
        QFETCH(bool, withSupplier);
        QFETCH(double, unitCost);
        QFETCH(bool, updateSell);
        QFETCH(double, newSell);
        QFETCH(double, debtAfter);
        QFETCH(double, purchaseAfter);
        QFETCH(double, saleAfter);
        putItem(1);
        // The supplier exists in every data row, also where the receipt names none, so that an
        // unwanted change of its debt would show.
        putSupplier(9, 1000);
        const QJsonValue supplier = withSupplier ? QJsonValue(9) : none();
        const WriteResult result = runTask(OfflineWrites::stockIn(bed.itemId(1), 10, unitCost, payment, supplier,
                                                                  QStringLiteral("Lot 4"), updateSell, newSell));
        QVERIFY(result.queued);

        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 1);
        const OutboxOp& op = ops.first();
        QCOMPARE(op.kind, OutboxKind::stockIn);
        // The op lists the movement it created. The supplier's debt and the item's prices also
        // change, but those are edits of rows that already existed and are not listed.
        QCOMPARE(op.localRows.size(), 1);
        QCOMPARE(op.payload.value(QStringLiteral("p_item_id_text")).toString(), bed.itemId(1));
        // The payload carries the values as they were entered. A cost of 0 or a sell price that
        // was not asked for is left out of the local item, not out of the payload.
        QCOMPARE(op.payload.value(QStringLiteral("p_price")).toDouble(), unitCost);
        QCOMPARE(op.payload.value(QStringLiteral("p_update_sell_price")).toBool(), updateSell);
        QCOMPARE(op.payload.value(QStringLiteral("p_new_sell_price")).toDouble(), newSell);
        // The supplier was given as the number 9 and goes out as the text "9"; no supplier goes
        // out as null.
        QCOMPARE(op.payload.value(QStringLiteral("p_supplier_id_text")), withSupplier ? QJsonValue("9") : none());

        const Row movement = localRowOf(QStringLiteral("stock_movements"), op.localRows.first().pk);
        // The movement's id is not of the device-made kind that LocalId::generate() gives.
        QVERIFY(!LocalId::isLocal(op.localRows.first().pk));
        QCOMPARE(movement.value(QStringLiteral("direction")).toString(), QStringLiteral("IN"));
        QCOMPARE(movement.value(QStringLiteral("reason")).toString(), QStringLiteral("PURCHASE"));
        QCOMPARE(movement.value(QStringLiteral("qty")).toDouble(), 10.0);
        QCOMPARE(movement.value(QStringLiteral("line_total")).toDouble(), 10 * unitCost);
        QCOMPARE(movement.value(QStringLiteral("payment_type")).toString(), payment);
        QCOMPARE(movement.value(QStringLiteral("note")).toString(), QStringLiteral("Lot 4"));
        QCOMPARE(movement.value(QStringLiteral("is_reversed")).toBool(), false);
        QCOMPARE(movement.value(QStringLiteral("_pending")).toBool(), true);

        QCOMPARE(localRowOf(QStringLiteral("suppliers"), QStringLiteral("9")).value(QStringLiteral("debt")).toDouble(), debtAfter);
        const Row item = localRowOf(QStringLiteral("items"), bed.itemId(1));
        QCOMPARE(item.value(QStringLiteral("purchase_price")).toDouble(), purchaseAfter);
        QCOMPARE(item.value(QStringLiteral("sale_price")).toDouble(), saleAfter);
        // The supplier id is compared as text because it may be stored as a number; a null one
        // reads as an empty text.
        QCOMPARE(RowValue::text(item.value(QStringLiteral("supplier_id"))), withSupplier ? QStringLiteral("9") : QString());
    }

    // A receipt naming an item or a supplier made on this device is queued even online; a
    // missing item or supplier row still leaves the movement and the queued write.
    void stockInQueuedForDeviceMadeReferences_data()
    {
        QTest::addColumn<bool>("localItem");
        QTest::addColumn<bool>("localSupplier");
        QTest::newRow("device-made supplier") << false << true;
        QTest::newRow("device-made item") << true << false;
    }

    void stockInQueuedForDeviceMadeReferences()
    {
        QFETCH(bool, localItem);
        QFETCH(bool, localSupplier);
        // Neither the item nor the supplier is put into the local copy, so both data rows also
        // cover a receipt whose referenced rows are missing.
        const QString item = localItem ? LocalId::generate() : bed.itemId(1);
        const QString supplier = localSupplier ? LocalId::generate() : QStringLiteral("9");
        OfflineWritesBed::goOnline();
        const WriteResult result =
            runTask(OfflineWrites::stockIn(item, 3, 10, QStringLiteral("CREDIT"), supplier, QString(), false, 0));
        QVERIFY(result.queued);
        // The device is online and still sends no request: the device-made id alone is enough to
        // route the receipt to the outbox.
        QCOMPARE(bed.backend().requests().size(), 0);
        QCOMPARE(Outbox::all().size(), 1);
        // The movement keeps the ids exactly as they were passed in, device-made or not.
        QCOMPARE(onlyMovement().value(QStringLiteral("supplier_id")).toString(), supplier);
        QCOMPARE(onlyMovement().value(QStringLiteral("item_id")).toString(), item);
    }

    // Online: the backend receives and raises the debt; the local copy mirrors the confirmed
    // movement (dropped at the next pull) and the debt at once. A refusal leaves nothing.
    void stockInOnline()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "A"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"), QJsonArray{QJsonObject{{"name", "W"}, {"debt", 500}}});
        // The supplier was inserted without an id, so the one the backend gave it is read back, as
        // text, and used for the local row and the receipt.
        const QString supplier = RowValue::text(bed.serverRows(QStringLiteral("suppliers")).first().toObject().value(QStringLiteral("id")));
        putItem(1);
        putSupplier(supplier, 500);
        OfflineWritesBed::goOnline();
        const WriteResult result =
            runTask(OfflineWrites::stockIn(bed.itemId(1), 2, 250, QStringLiteral("CREDIT"), supplier, QString(), false, 0));
        QVERIFY(!result.queued);
        QVERIFY(result.result.toObject().contains(QStringLiteral("movement_id")));
        // 2 x 250 = 500 on top of the opening 500. The local debt must reach the same 1000 without
        // a sync.
        QCOMPARE(bed.serverRows(QStringLiteral("suppliers")).first().toObject().value(QStringLiteral("debt")).toDouble(), 1000.0);
        QCOMPARE(localRowOf(QStringLiteral("suppliers"), supplier).value(QStringLiteral("debt")).toDouble(), 1000.0);
        QVERIFY(!onlyMovement().contains(QStringLiteral("_pending")));
        // The mirrored movement is the one row waiting to be dropped; the raised debt is an edit
        // of the supplier's row and does not count here.
        QCOMPARE(LocalDb::instance().pendingDropCount(), 1);
        QCOMPARE(Outbox::all().size(), 0);

        // A receipt of nothing is refused by the backend: no movement, no debt, nothing queued.
        const std::exception_ptr e =
            failureOfTask(OfflineWrites::stockIn(bed.itemId(1), 0, 250, QStringLiteral("CREDIT"), supplier, QString(), false, 0));
        QVERIFY2(failureText(e).contains(QStringLiteral("greater than 0")), qPrintable(failureText(e)));
        // The one movement left is that of the first receipt, and the debt below is still the 1000
        // it led to.
        QCOMPARE(localRowsOf(QStringLiteral("stock_movements")).size(), 1);
        QCOMPARE(localRowOf(QStringLiteral("suppliers"), supplier).value(QStringLiteral("debt")).toDouble(), 1000.0);
        QCOMPARE(Outbox::all().size(), 0);
    }

    // ---- adjustments ----

    void adjustOffline_data()
    {
        // An empty direction marks the case where the target equals the current quantity and no
        // movement may appear.
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("direction");
        QTest::newRow("12 to 9") << 12 << 9 << "OUT";
        QTest::newRow("5 to 8") << 5 << 8 << "IN";
        QTest::newRow("to 0") << 4 << 0 << "OUT";
        QTest::newRow("no change") << 7 << 7 << "";
    }

    void adjustOffline()
    {
        QFETCH(int, current);
        QFETCH(int, target);
        QFETCH(QString, direction);
        // The current quantity comes first and the target last. Offline the difference is worked
        // out from these two: 12 to 9 gives -3, written as OUT 3.
        const WriteResult result = runTask(OfflineWrites::adjustStock(current, bed.itemId(1), QStringLiteral("Broken"), target));
        if (direction.isEmpty()) {
            // Nothing to change and nothing queued: the caller is not told that a write waits.
            QVERIFY(!result.queued);
            QVERIFY(result.result.isNull());
            QCOMPARE(Outbox::all().size(), 0);
            QCOMPARE(localRowsOf(QStringLiteral("stock_movements")).size(), 0);
            return;
        }
        QVERIFY(result.queued);
        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.kind, OutboxKind::adjustStock);
        // A difference keeps its meaning until the op is sent: 12 to 9 stays -3 if the backend's
        // stock has moved meanwhile, whereas a target of 9 would undo that move.
        QCOMPARE(op.payload.value(QStringLiteral("p_diff")).toInt(), target - current);
        QVERIFY(op.payload.value(QStringLiteral("p_target_qty")).isNull());
        const Row movement = onlyMovement();
        // The op refers to its optimistic movement by the row's own id, which ties the queued
        // write to what the user already sees.
        QCOMPARE(movement.value(QStringLiteral("id")).toString(), op.localRows.first().pk);
        QCOMPARE(movement.value(QStringLiteral("direction")).toString(), direction);
        QCOMPARE(movement.value(QStringLiteral("reason")).toString(), QStringLiteral("ADJUSTMENT"));
        QCOMPARE(movement.value(QStringLiteral("qty")).toDouble(), double(qAbs(target - current)));
        QCOMPARE(movement.value(QStringLiteral("note")).toString(), QStringLiteral("Broken"));
        for (const char* key : {"cost_price", "unit_price", "line_total", "profit_amount"})
            QCOMPARE(movement.value(QLatin1String(key)).toDouble(), 0.0);
    }

    // Online the backend gets the target (and no difference), also when it equals the current
    // quantity; the backend works out the movement from its own stock.
    void adjustOnline()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "A"}}});
        // The backend's stock of 6 comes from this movement, and it is this stock, not the local
        // copy, that the targets below are measured against.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 6}}});
        OfflineWritesBed::goOnline();
        // The target equals the stock. The call is still made, as the two calls counted below
        // show, but the answer reports a difference of 0 and no movement is mirrored.
        const WriteResult same = runTask(OfflineWrites::adjustStock(6, bed.itemId(1), QString(), 6));
        QVERIFY(!same.queued);
        QCOMPARE(same.result.toObject().value(QStringLiteral("diff")).toDouble(), 0.0);
        QCOMPARE(localRowsOf(QStringLiteral("stock_movements")).size(), 0);

        const WriteResult down = runTask(OfflineWrites::adjustStock(6, bed.itemId(1), QStringLiteral("count"), 2));
        QVERIFY(!down.queued);
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("adjust_stock_v2"));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last().value(QStringLiteral("p_target_qty")).toInt(), 2);
        QVERIFY(calls.last().value(QStringLiteral("p_diff")).isNull());
        QCOMPARE(serverBalances().value(bed.itemId(1)), 2.0);
        // From 6 to 2 the backend moves 4 pieces, and the local copy mirrors that one movement as
        // confirmed.
        const Row mirrored = onlyMovement();
        QCOMPARE(mirrored.value(QStringLiteral("qty")).toDouble(), 4.0);
        QVERIFY(!mirrored.contains(QStringLiteral("_pending")));
        QCOMPARE(LocalDb::instance().pendingDropCount(), 1);
        QCOMPARE(Outbox::all().size(), 0);
    }

    // ---- stock takes ----

    void stockTakeOffline()
    {
        // Each line holds the item, the quantity on record and the quantity counted. The four
        // cover no difference, 2.5 up (3 pieces in), 0.3 down (less than half a piece, nothing
        // moves) and 2 down (2 pieces out).
        const QList<StockTakeLine> lines{{bed.itemId(1), 10, 10}, {bed.itemId(2), 4, 6.5}, {bed.itemId(3), 5, 4.7}, {bed.itemId(4), 3, 1}};
        // A fixed time in UTC makes the text of p_started_at exact, whatever time zone the test
        // runs in.
        const QDateTime started(QDate(2026, 3, 1), QTime(7, 30), QTimeZone::utc());
        const WriteResult result = runTask(OfflineWrites::applyStockTake(lines, QStringLiteral("March"), started, QStringLiteral("take-1")));
        QVERIFY(result.queued);

        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.kind, OutboxKind::applyStockTake);
        QCOMPARE(op.payload.value(QStringLiteral("p_started_at")).toString(), QStringLiteral("2026-03-01T07:30:00.000Z"));
        QCOMPARE(op.payload.value(QStringLiteral("p_lines")).toArray().size(), 4);
        QCOMPARE(op.payload.value(QStringLiteral("p_lines")).toArray().at(1).toObject().value(QStringLiteral("counted_qty")).toDouble(), 6.5);
        // A line row names the movement it caused, so the movement comes directly before it in the
        // op. The loop below relies on that order.
        QStringList listed;
        for (const LocalRowRef& ref : op.localRows)
            listed << ref.table;
        // The take, then per line its movement (when it moves whole pieces) and its line row.
        QCOMPARE(listed, (QStringList{"stock_takes", "stock_take_lines", "stock_movements", "stock_take_lines", "stock_take_lines",
                                      "stock_movements", "stock_take_lines"}));

        const Row take = localRowOf(QStringLiteral("stock_takes"), QStringLiteral("take-1"));
        QCOMPARE(take.value(QStringLiteral("lines_counted")).toInt(), 4);
        // Adjusted counts the lines that moved pieces. The third line differs by 0.3 but moves
        // none, so it is counted and not adjusted.
        QCOMPARE(take.value(QStringLiteral("lines_adjusted")).toInt(), 2);
        QCOMPARE(take.value(QStringLiteral("note")).toString(), QStringLiteral("March"));
        QCOMPARE(take.value(QStringLiteral("_pending")).toBool(), true);
        // The count is sent with its own time, the time its local adjustments are dated.
        QCOMPARE(op.payload.value(QStringLiteral("p_counted_at")).toString(), take.value(QStringLiteral("completed_at")).toString());

        struct Expect {
            double diff;
            QString direction;  // empty: no movement
            double qty;
        };
        // One entry per line of the take, in the same order. diff is the exact difference and qty
        // the whole pieces moved, hence 2.5 beside 3.
        const QList<Expect> expected{{0, {}, 0}, {2.5, QStringLiteral("IN"), 3}, {-0.3, {}, 0}, {-2, QStringLiteral("OUT"), 2}};
        int lineIndex = 0;
        for (int i = 0; i < op.localRows.size(); ++i) {
            if (op.localRows[i].table != u"stock_take_lines")
                continue;
            const Row line = localRowOf(op.localRows[i].table, op.localRows[i].pk);
            const Expect& e = expected[lineIndex++];
            QCOMPARE(line.value(QStringLiteral("stock_take_id")).toString(), QStringLiteral("take-1"));
            // 4.7 - 5 is not exactly -0.3 in binary floating point, so the difference is compared
            // within a small tolerance.
            QVERIFY(qAbs(line.value(QStringLiteral("diff")).toDouble() - e.diff) < 1e-9);
            if (e.direction.isEmpty()) {
                QVERIFY(line.value(QStringLiteral("stock_movement_id")).isNull());
                continue;
            }
            // The entry before this line row is its movement; a line that moved nothing has left
            // the loop body above, so the step back never lands on another line's row.
            QCOMPARE(line.value(QStringLiteral("stock_movement_id")).toString(), op.localRows[i - 1].pk);
            const Row movement = localRowOf(QStringLiteral("stock_movements"), op.localRows[i - 1].pk);
            QCOMPARE(movement.value(QStringLiteral("direction")).toString(), e.direction);
            QCOMPARE(movement.value(QStringLiteral("qty")).toDouble(), e.qty);
            QCOMPARE(movement.value(QStringLiteral("note")).toString(), QStringLiteral("Stock take"));
        }
        // Without this the loop could pass having found too few line rows and checked nothing.
        QCOMPARE(lineIndex, 4);

        // No lines: nothing sent, written or queued.
        const WriteResult empty = runTask(OfflineWrites::applyStockTake({}, QString(), started, QStringLiteral("take-2")));
        QVERIFY(!empty.queued);
        // The single op is that of the first take; the empty one added nothing.
        QCOMPARE(Outbox::all().size(), 1);
        QVERIFY(localRowOf(QStringLiteral("stock_takes"), QStringLiteral("take-2")).isEmpty());
    }

    // ---- items ----

    void createItemOffline_data()
    {
        QTest::addColumn<int>("opening");
        QTest::newRow("no opening stock") << 0;
        QTest::newRow("opening stock of 5") << 5;
    }

    void createItemOffline()
    {
        QFETCH(int, opening);
        NewItem item;
        item.name = QStringLiteral("Green tea");
        item.barcode = QStringLiteral("8850001");
        item.category = QStringLiteral("Drinks");
        item.purchasePrice = 300;
        item.salePrice = 450;
        item.alertQty = 2;
        item.openingQty = opening;
        item.expiryDate = QDate(2027, 1, 31);
        item.customFields = QJsonObject{{"origin", "Shan"}};
        const CreatedWrite created = runTask(OfflineWrites::createItem(item));
        QVERIFY(created.result.queued);
        QVERIFY(!LocalId::isLocal(created.id));
        // 36 characters is the length of a UUID written with its hyphens and without braces.
        QCOMPARE(created.id.size(), 36);

        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.kind, OutboxKind::createItem);
        // The item gets its final id on the device and sends it as p_id, so no table is named for
        // exchanging that id after the sync.
        QVERIFY(!op.remapTable);
        QCOMPARE(op.payload.value(QStringLiteral("p_id")).toString(), created.id);
        QCOMPARE(op.payload.value(QStringLiteral("p_expiry_date")).toString(), QStringLiteral("2027-01-31"));
        QVERIFY(op.payload.value(QStringLiteral("p_model")).isNull());
        QCOMPARE(op.payload.value(QStringLiteral("p_opening_qty")).toInt(), opening);
        // The item's own row comes first, and a second one, the opening movement, exists only when
        // there is opening stock. An opening quantity of 0 makes no movement.
        QCOMPARE(op.localRows.size(), opening > 0 ? 2 : 1);
        QCOMPARE(op.localRows.first().pk, created.id);

        const Row row = localRowOf(QStringLiteral("items"), created.id);
        QCOMPARE(row.value(QStringLiteral("name_mm")).toString(), QStringLiteral("Green tea"));
        QCOMPARE(row.value(QStringLiteral("is_active")).toBool(), true);
        QCOMPARE(row.value(QStringLiteral("is_deleted")).toBool(), false);
        QVERIFY(row.value(QStringLiteral("brand")).isNull());
        QCOMPARE(row.value(QStringLiteral("custom_fields")).toObject().value(QStringLiteral("origin")).toString(), QStringLiteral("Shan"));
        QCOMPARE(row.value(QStringLiteral("_pending")).toBool(), true);

        const Rows movements = localRowsOf(QStringLiteral("stock_movements"));
        QCOMPARE(movements.size(), opening > 0 ? 1 : 0);
        if (opening > 0) {
            const Row& m = movements.first();
            QCOMPARE(m.value(QStringLiteral("item_id")).toString(), created.id);
            QCOMPARE(m.value(QStringLiteral("direction")).toString(), QStringLiteral("IN"));
            QCOMPARE(m.value(QStringLiteral("qty")).toDouble(), 5.0);
            QCOMPARE(m.value(QStringLiteral("note")).toString(), QStringLiteral("Opening stock"));
            // The total uses the purchase price, 5 x 300 = 1500, while unit_price holds the sale
            // price of 450.
            QCOMPARE(m.value(QStringLiteral("line_total")).toDouble(), 1500.0);
            QCOMPARE(m.value(QStringLiteral("unit_price")).toDouble(), 450.0);
        }
    }

    // A queued item costs the same work whatever the queue already holds (a CSV import queues
    // thousands in a row): the database steps of one write with 400 items queued are those of
    // one with 20 queued; and the log is written back into the file as the writes go, so it
    // stays short (every page read searches it).
    void createItemWorkDoesNotGrowWithTheQueue()
    {
        // The steps are counted on the connection that the writes themselves use, since a progress
        // handler belongs to a single connection.
        SqliteDb& db = LocalDb::instance()._database();
        qint64 steps = 0;
        // SQLite calls this as its virtual machine runs. It must return 0: any other value would
        // interrupt the running statement and make the write fail.
        const auto countStep = [](void* counter) {
            ++*static_cast<qint64*>(counter);
            return 0;
        };
        // An interval of 1 counts at the finest grain SQLite offers. Counting steps instead of
        // time keeps the result independent of how fast or busy the machine is.
        sqlite3_progress_handler(db.handle(), 1, countStep, &steps);
        const auto create = [](int n) {
            NewItem item;
            item.name = QStringLiteral("Item %1").arg(n);
            // The number makes each barcode different, so that no item collides with an earlier
            // one. The base does not fit into 32 bits, hence the LL.
            item.barcode = QString::number(8850000000000LL + n);
            item.category = QStringLiteral("Drinks");
            item.salePrice = 450;
            item.openingQty = 3;
            (void)runTask(OfflineWrites::createItem(item));
        };
        // Resets the counter first, so it returns the steps of this one write and none of those
        // that filled the queue.
        const auto stepsOfOneWrite = [&](int n) {
            steps = 0;
            create(n);
            return steps;
        };
        int n = 0;
        while (n < 20)
            create(n++);
        // With 20 items queued, this measures the 21st write; the later measurement takes the
        // 401st.
        const qint64 early = stepsOfOneWrite(n++);
        while (n < 400)
            create(n++);
        const qint64 late = stepsOfOneWrite(n++);
        // The handler holds a pointer to the local variable steps, so it has to be removed before
        // this function returns; otherwise later statements would write through a dangling
        // pointer.
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
        // n was raised after each write and now stands at 401, so this proves that all the writes
        // were queued and that the two measurements were taken at the queue lengths meant.
        QCOMPARE(Outbox::pendingCount().value(), n);
        // A fifth more is allowed for small variations: 1000 steps early permit up to 1200 late.
        // Work that followed the queue's length would go far beyond that.
        QVERIFY2(late <= early + early / 5, qPrintable(QStringLiteral("%1 steps after 20 items, %2 after 400").arg(early).arg(late)));

        // The log file is written over from its start after each automatic write-back, so its
        // size is its longest length: no more than about two rounds of that write-back.
        const qint64 autoFrames = std::get<qint64>(db.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")));
        // In the log each page is stored as a frame, the page itself plus a header of 24 bytes.
        // With 1000 pages of 4096 bytes, for example, the limit is 2 x 1000 x 4120 = 8240000
        // bytes.
        const qint64 pageBytes = std::get<qint64>(db.scalar(QStringLiteral("PRAGMA page_size")));
        const qint64 logBytes = QFileInfo(LocalDb::instance().path() + QStringLiteral("-wal")).size();
        QVERIFY2(logBytes <= 2 * autoFrames * (pageBytes + 24),
                 qPrintable(QStringLiteral("a log of %1 bytes after %2 items").arg(logBytes).arg(n)));
    }

    // Online: the server keeps the item's id; a supplier made on this device is sent as it is;
    // a second item with the same barcode is refused with the barcode named, leaving nothing.
    void createItemOnline()
    {
        OfflineWritesBed::goOnline();
        const QString deviceSupplier = LocalId::generate();
        NewItem item;
        item.name = QStringLiteral("Coffee");
        item.barcode = QStringLiteral("8850777");
        item.openingQty = 3;
        item.purchasePrice = 100;
        // Unlike a receipt, a new item that names a device-made supplier is not held back in the
        // outbox when the device is online.
        item.supplierId = deviceSupplier;
        const CreatedWrite created = runTask(OfflineWrites::createItem(item));
        QVERIFY(!created.result.queued);
        QCOMPARE(bed.callsOf(QStringLiteral("create_item_v2")).first().value(QStringLiteral("p_supplier_id_text")).toString(),
                 deviceSupplier);
        QCOMPARE(bed.serverRows(QStringLiteral("items")).first().toObject().value(QStringLiteral("id")).toString(), created.id);
        QCOMPARE(serverBalances().value(created.id), 3.0);
        QVERIFY(!localRowOf(QStringLiteral("items"), created.id).contains(QStringLiteral("_pending")));

        // Only the name changes, so the barcode is the same as that of the item already stored and
        // the second create must be refused.
        item.name = QStringLiteral("Coffee again");
        const std::exception_ptr e = failureOfTask(OfflineWrites::createItem(item));
        // Checked before the rethrow, because rethrowing an empty exception pointer is undefined
        // behaviour.
        QVERIFY(e);
        try {
            std::rethrow_exception(e);
        } catch (const BackendRefusal& refusal) {
            QCOMPARE(refusal.code(), QStringLiteral("23505"));
            // The barcode may stand in the message or in the details, so the two are searched
            // together.
            QVERIFY2((refusal.message() + refusal.details()).contains(QStringLiteral("8850777")), qPrintable(failureText(e)));
        } catch (...) {
            QFAIL(qPrintable(failureText(e)));
        }
        // One item and one movement are left, both from the first create: the refused one wrote
        // neither its row nor its opening stock.
        QCOMPARE(localRowsOf(QStringLiteral("items")).size(), 1);
        QCOMPARE(localRowsOf(QStringLiteral("stock_movements")).size(), 1);
        QCOMPARE(Outbox::all().size(), 0);
    }

    void updateItem()
    {
        putItem(1);
        // An empty patch has nothing to say, so it ends without an op instead of queueing a write
        // that changes nothing.
        const WriteResult nothing = runTask(OfflineWrites::updateItem(bed.itemId(1), {}));
        QVERIFY(!nothing.queued);
        QCOMPARE(Outbox::all().size(), 0);

        // The patch is merged into the local row: the keys it names change, and the purchase price
        // it does not name stays at 40. Deleting is a flag in the patch, so the row itself
        // remains.
        QVERIFY(runTask(OfflineWrites::updateItem(bed.itemId(1), QJsonObject{{"is_deleted", true}, {"sale_price", 130}})).queued);
        const Row row = localRowOf(QStringLiteral("items"), bed.itemId(1));
        QCOMPARE(row.value(QStringLiteral("is_deleted")).toBool(), true);
        QCOMPARE(row.value(QStringLiteral("sale_price")).toDouble(), 130.0);
        QCOMPARE(row.value(QStringLiteral("purchase_price")).toDouble(), 40.0);
        // An item with no local row: nothing to patch, the write still queued.
        QVERIFY(runTask(OfflineWrites::updateItem(bed.itemId(2), QJsonObject{{"note", "x"}})).queued);
        QVERIFY(localRowOf(QStringLiteral("items"), bed.itemId(2)).isEmpty());
        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops.first().kind, OutboxKind::updateItem);
        QCOMPARE(ops.first().payload.value(QStringLiteral("p_patch")).toObject().value(QStringLiteral("sale_price")).toInt(), 130);
        // A patch edits a row that already exists and creates none, so its op lists no optimistic
        // rows.
        QVERIFY(ops.first().localRows.isEmpty());
    }

    // ---- end to end ----

    // Received offline, by piece on supplier credit and for cash, then synced: the backend and
    // the local copy agree on the stock and on the supplier's debt.
    void receivingOfflineThenSync()
    {
        // Both syncs use this list; it has to name the tables whose local rows are compared at the
        // end.
        const QStringList tables{"items", "suppliers", "stock_movements"};
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "A"}, {"purchase_price", 40}},
                                            QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "B"}, {"purchase_price", 40}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", "Wholesaler"}, {"debt", 1000}}});
        const QString supplier = RowValue::text(bed.serverRows(QStringLiteral("suppliers")).first().toObject().value(QStringLiteral("id")));
        OfflineWritesBed::goOnline();
        // This first sync brings the items and the supplier into the local copy. Without their
        // rows the offline receipts would have no prices or debt to change.
        bed.sync(tables);
        OfflineWritesBed::goOffline();

        QVERIFY(runTask(OfflineWrites::stockIn(bed.itemId(1), 10, 1500, QStringLiteral("CREDIT"), supplier, QStringLiteral("on credit"),
                                               false, 0))
                    .queued);
        // A cash receipt without a supplier, which must leave the debt alone, and one that asks
        // for a new sell price of 260.
        QVERIFY(runTask(OfflineWrites::stockIn(bed.itemId(2), 4, 200, QStringLiteral("CASH"), none(), QString(), true, 260)).queued);
        // 1000 + 10 x 1500 = 16000 already shows before the sync.
        QCOMPARE(localRowOf(QStringLiteral("suppliers"), supplier).value(QStringLiteral("debt")).toDouble(), 16000.0);
        QCOMPARE(localBalances().value(bed.itemId(1)), 10.0);

        OfflineWritesBed::goOnline();
        bed.sync(tables);
        QCOMPARE(Outbox::all().size(), 0);

        const QHash<QString, double> server = serverBalances();
        QCOMPARE(server.value(bed.itemId(1)), 10.0);
        QCOMPARE(server.value(bed.itemId(2)), 4.0);
        // The whole maps are compared, so an item with stock on one side only would fail as well
        // as a wrong quantity.
        QCOMPARE(localBalances(), server);
        QCOMPARE(bed.serverRows(QStringLiteral("suppliers")).first().toObject().value(QStringLiteral("debt")).toDouble(), 16000.0);
        // Still 16000 after the pull: the 15000 raised locally and the 15000 raised by the backend
        // are the same debt and must not add up to 31000.
        QCOMPARE(localRowOf(QStringLiteral("suppliers"), supplier).value(QStringLiteral("debt")).toDouble(), 16000.0);
        for (const Row& m : localRowsOf(QStringLiteral("stock_movements")))
            QVERIFY(!m.contains(QStringLiteral("_pending")));
        // Two receipts, two movements: the pulled rows have taken the place of the optimistic ones
        // instead of standing beside them.
        QCOMPARE(localRowsOf(QStringLiteral("stock_movements")).size(), 2);
        const Row item1 = localRowOf(QStringLiteral("items"), bed.itemId(1));
        QCOMPARE(item1.value(QStringLiteral("purchase_price")).toDouble(), 1500.0);
        QCOMPARE(RowValue::text(item1.value(QStringLiteral("supplier_id"))), supplier);
        QCOMPARE(localRowOf(QStringLiteral("items"), bed.itemId(2)).value(QStringLiteral("sale_price")).toDouble(), 260.0);
    }

    // A stock take applied offline then synced: the backend moves the same pieces, and its take,
    // lines and movements replace the optimistic ones.
    void stockTakeOfflineThenSync()
    {
        const QStringList tables{"items", "stock_movements", "stock_takes", "stock_take_lines"};
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "A"}}, QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "B"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 10}},
                                            QJsonObject{{"item_id", bed.itemId(2)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 4}}});
        OfflineWritesBed::goOnline();
        bed.sync(tables);
        OfflineWritesBed::goOffline();

        // The first line is 3 pieces short and moves them out; the second agrees with the records
        // and moves nothing, yet both are kept as lines of the take.
        const QList<StockTakeLine> lines{{bed.itemId(1), 10, 7}, {bed.itemId(2), 4, 4}};
        QVERIFY(runTask(OfflineWrites::applyStockTake(lines, QStringLiteral("Night count"), QDateTime::currentDateTimeUtc(),
                                                      QStringLiteral("8d1f0c2a-5b3e-4c7d-9e6f-a1b2c3d4e5f6")))
                    .queued);
        // The optimistic movement of OUT 3 takes the synced 10 down to 7 before anything has been
        // sent.
        QCOMPARE(localBalances().value(bed.itemId(1)), 7.0);

        OfflineWritesBed::goOnline();
        bed.sync(tables);
        QCOMPARE(Outbox::all().size(), 0);
        QCOMPARE(serverBalances().value(bed.itemId(1)), 7.0);
        QCOMPARE(serverBalances().value(bed.itemId(2)), 4.0);
        // Were the optimistic OUT 3 kept beside the one the backend made, the local stock would be
        // 4 and not 7.
        QCOMPARE(localBalances(), serverBalances());
        const Rows takes = localRowsOf(QStringLiteral("stock_takes"));
        QCOMPARE(takes.size(), 1);
        // This row now comes from the backend, which found one adjusted line out of two, as the
        // device would.
        QCOMPARE(takes.first().value(QStringLiteral("lines_adjusted")).toInt(), 1);
        QVERIFY(!takes.first().contains(QStringLiteral("_pending")));
        const Rows takeLines = localRowsOf(QStringLiteral("stock_take_lines"));
        QCOMPARE(takeLines.size(), 2);
        QCOMPARE(bed.serverRows(QStringLiteral("stock_take_lines")).size(), 2);
        for (const Row& line : takeLines)
            QVERIFY(!line.contains(QStringLiteral("_pending")));
    }
};

TOLVANE_TEST_MAIN(TestStockWrites)
#include "tst_stock_writes.moc"
