// The offline write frame and the sale, party, credit, expense and shift writes: what each
// writes into the local copy and the outbox offline, what it sends online (to the stand-in
// backend over a real socket), and that a failed local step leaves nothing behind.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/failure_words.h"
#include "data/local_db.h"
#include "data/local_id.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "dev_backend.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "support/full_disk_vfs.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sqlite3.h>

#include <memory>

namespace {

// Pads the number to twelve digits, so 3 ends in 000000000003. initTestCase puts items 1 to 4 on
// the backend under these same ids, which lets online tests sell and rename them.
QString itemId(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// The line total is taken as given and not worked out from quantity and price, so a caller must
// pass figures that agree. Brand, note and pack fields stay unset, which checkoutLinePayload
// relies on.
CheckoutLine saleLine(int item, double qty, double price, double lineTotal, double unitCost = 0)
{
    CheckoutLine line;
    line.itemId = itemId(item);
    line.name = QStringLiteral("Item %1").arg(item);
    line.qty = qty;
    line.salePrice = price;
    line.lineTotal = lineTotal;
    line.unitCost = unitCost;
    return line;
}

// Adds up the line totals and makes the total equal to the subtotal, so there is no discount. The
// time is fixed, with 120 milliseconds in it, because salePayload checks the exact text sent. The
// receipt number is fixed too: two sales made in one test would share it.
OfflineWrites::CheckoutInput cashSale(const QList<CheckoutLine>& lines)
{
    OfflineWrites::CheckoutInput sale;
    sale.receiptNo = QStringLiteral("R-0001");
    sale.paymentType = QStringLiteral("CASH");
    sale.customerName = QStringLiteral("Walk-in");
    sale.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 5, 9, 120), QTimeZone::utc());
    sale.lines = lines;
    for (const CheckoutLine& l : lines)
        sale.subtotal += l.lineTotal;
    sale.total = sale.subtotal;
    return sale;
}

// Makes one line of quantity 1 for each total, numbering the items from 1. The total and the paid
// amount replace what cashSale worked out and may differ from the sum of the lines, as in the
// "total 0" case, where 5 is paid against nothing.
OfflineWrites::CheckoutInput creditSale(const QJsonValue& customer, const QList<double>& lineTotals, double total,
                                        double paid)
{
    QList<CheckoutLine> lines;
    for (qsizetype i = 0; i < lineTotals.size(); ++i)
        lines << saleLine(int(i) + 1, 1, lineTotals[i], lineTotals[i]);
    OfflineWrites::CheckoutInput sale = cashSale(lines);
    sale.paymentType = QStringLiteral("CREDIT");
    sale.customerId = customer;
    sale.total = total;
    sale.amountPaid = paid;
    return sale;
}

}  // namespace

// One backend serves the whole run, while init gives every test and every data row its own empty
// local database. Rows on the backend therefore pile up from test to test, so checks there look at
// the last row, at a count taken before the write, or at a name. Tests start offline; those that
// need the backend call goOnline.
class TestOfflineWrites : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Numbers the database files, local_0.db, local_1.db and so on, so that no test opens a file
    // that an earlier one wrote.
    int dbCount = 0;
    std::unique_ptr<DevBackend> backend;
    // Declared after the backend whose address it uses, so it is destroyed before it.
    std::unique_ptr<BackendClient> client;
    QString shopId;

    void goOnline()
    {
        // Both steps are needed: init switches offline work on, and a dropped connection in an
        // earlier call also counts as offline until a success is reported. A failing QVERIFY
        // leaves just this helper; the test that called it goes on, already marked as failed.
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        QVERIFY(ConnectivityService::isOnline());
    }

    // A customer row in the local copy (as a pull would have brought it).
    void putCustomer(const QJsonValue& id, const QJsonValue& debt)
    {
        // The id may be a number or a device-made text, and the debt any JSON value. A row put in
        // with the number 7 is looked up later as the text "7".
        LocalDb::instance().insertLocalRow(QStringLiteral("customers"),
                                           Row{{"id", id}, {"name", "Daw Hla"}, {"debt", debt}, {"shop_id", shopId}});
    }

    // A customer of the stand-in backend with that debt; answers its id.
    qint64 serverCustomer(double debt)
    {
        backend->insertRows(shopId, QStringLiteral("customers"),
                            QJsonArray{QJsonObject{{"name", "Server customer"}, {"debt", debt}}});
        // The new customer is taken to be the last row of the shop's list, since customers of
        // earlier tests may stand before it. The id is read as an integer, so an id in text form
        // would come back as 0.
        const QJsonArray all = backend->rows(QStringLiteral("customers"), shopId);
        return all.last().toObject().value(QStringLiteral("id")).toInteger();
    }

    // The calls of fn that reached the function: on the published backend a function's first
    // call names the write's shop, finds none and runs nothing, and the write goes again.
    int ranCalls(const QString& fn)
    {
        int n = 0;
        // Adds 1 for each matching request that was not answered with 404. A call whose connection
        // was dropped counts as well: answerLostOnAFullDisk expects 2 even where neither call was
        // applied.
        for (const DevBackend::RecordedRequest& r : backend->requests())
            n += r.path == QStringLiteral("/rest/v1/rpc/") + fn && r.status != 404;
        return n;
    }

    // Gives the operation id in the first request to that function, or empty text if there was
    // none. init clears the request list, so requests of earlier tests can't be picked up. Tests
    // compare this id with the queued or mirrored one to show that a write keeps a single
    // identity.
    QString serverOpOf(const QString& fn)
    {
        for (const auto& r : backend->requests()) {
            if (r.path == QStringLiteral("/rest/v1/rpc/") + fn)
                return QJsonDocument::fromJson(r.body).object().value(QStringLiteral("p_client_op_id")).toString();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Done before init sets the first database path, because SQLite ties a connection to its
        // file layer when the file is opened.
        FullDiskVfs::install(dir.path());
        backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(backend->start(), qPrintable(backend->errorText()));
        // The order matters: the shop is created for this user, the items go into that shop, and
        // the client later gets this user's access token.
        const QString user = backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass-1"));
        shopId = backend->createShop(QStringLiteral("Corner Shop"), user);
        QJsonArray items;
        for (int n = 1; n <= 4; ++n)
            items.append(QJsonObject{{"id", itemId(n)}, {"name_mm", QStringLiteral("Item %1").arg(n)}, {"purchase_price", 40}});
        backend->insertRows(shopId, QStringLiteral("items"), items);
        // Needs the started backend for its address and key. The shared client is a bare pointer
        // to the object owned here, so cleanupTestCase takes it away again before the test object
        // is destroyed.
        client = std::make_unique<BackendClient>(backend->url(), backend->key());
        client->setAccessToken(backend->accessTokenFor(user));
        BackendClient::setShared(client.get());
    }

    void cleanupTestCase()
    {
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
    }

    void init()
    {
        // Qt Test calls init before each test function and before each data row, so a data-driven
        // test also starts from an empty database every time.
        LocalDb::instance().setPath(dir.filePath(QStringLiteral("local_%1.db").arg(dbCount++)));
        // The shop is written into the new database itself, and the separate source of the shop id
        // is cleared. Tests that want the two to disagree change one of them afterwards.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), shopId);
        OfflineWrites::setShopIdSource({});
        // The pending and failed counts are read without a query in the tests, so they have to be
        // counted again after the change of database.
        Outbox::refreshCounts();
        // Wipes out a connection failure reported by an earlier test; then offline work is
        // switched on, so a test that does nothing more queues its writes.
        ConnectivityService::reportSuccess();
        ConnectivityService::setWorkOffline(true);
        // A fault that an earlier test set but never used up would otherwise hit the next call to
        // the same function.
        backend->clearFaults();
        backend->clearRequests();
    }

    // Qt Test runs this after a failed test too. The sync requester and the no-shop listener hold
    // references to counters on a test's stack, so they must be dropped before a later write can
    // call them.
    void cleanup()
    {
        FullDiskVfs::setFull(false);
        OfflineWrites::setSyncRequester({});
        OfflineWrites::setNoShopListener({});
        ConnectivityService::setWorkOffline(false);
    }

    // ---- the frame's pure parts ----

    void identifiers()
    {
        const QString local = LocalId::generate();
        QVERIFY(LocalId::isLocal(local));
        // A device-made id is a prefix of six characters followed by the UUID that goes to the
        // server. An id without the prefix, such as "42", comes back unchanged.
        QCOMPARE(LocalId::clientUuidOf(local), local.mid(6));
        QCOMPARE(LocalId::clientUuidOf(QStringLiteral("42")), QStringLiteral("42"));
        // A reference may be a number, a text or null. The number 42 becomes the text "42", null
        // gives no id, and a device-made id is marked as still local, which is what makes a write
        // that refers to it wait in the queue.
        QCOMPARE(OfflineWrites::_resolveRef(42).id, std::optional<QString>(QStringLiteral("42")));
        QVERIFY(!OfflineWrites::_resolveRef(42).stillLocal);
        QVERIFY(!OfflineWrites::_resolveRef(QJsonValue::Null).id);
        QVERIFY(OfflineWrites::_resolveRef(local).stillLocal);

        const Row stamped = OfflineWrites::_stamp(Row{{"id", "x"}}, QStringLiteral("op-1"), true);
        QCOMPARE(stamped.value(QStringLiteral("shop_id")).toString(), shopId);
        QCOMPARE(stamped.value(QStringLiteral("_op_id")).toString(), QStringLiteral("op-1"));
        QCOMPARE(stamped.value(QStringLiteral("_pending")).toBool(), true);
        QVERIFY(stamped.value(QStringLiteral("updated_at")).toString().endsWith(u'Z'));
        // On a confirmed row the _pending key is missing, not false. Other tests here tell the two
        // kinds of row apart by asking whether the key is there.
        QVERIFY(!OfflineWrites::_stamp(Row{}, QStringLiteral("op-1"), false).contains(QStringLiteral("_pending")));
    }

    void checkoutLinePayload()
    {
        CheckoutLine line = saleLine(1, 36, 500, 18000, 350);
        QJsonObject p = line.toPayload();
        // QJsonObject gives its keys in sorted order, so the expected lists are alphabetical. The
        // line has a unit cost of 350, yet it is not among the keys.
        QCOMPARE(p.keys(), (QStringList{"item_id", "line_total", "name", "qty", "sale_price"}));
        // An empty brand or note is left out of the payload, while a pack label that has been set
        // is sent even when empty.
        line.brand = QString();
        line.note = QString();
        line.packLabel = QString();
        QCOMPARE(line.toPayload().keys(), (QStringList{"item_id", "line_total", "name", "pack_label", "qty", "sale_price"}));
        line.brand = QStringLiteral("Shwe");
        line.note = QStringLiteral("gift");
        line.packSize = 12;
        line.packLabel = QStringLiteral("box");
        p = line.toPayload();
        QCOMPARE(p.value(QStringLiteral("brand")).toString(), QStringLiteral("Shwe"));
        QCOMPARE(p.value(QStringLiteral("note")).toString(), QStringLiteral("gift"));
        QCOMPARE(p.value(QStringLiteral("pack_size")).toInt(), 12);
        QVERIFY(!p.contains(QStringLiteral("unit_cost")));
    }

    void salePayload_data()
    {
        QTest::addColumn<QString>("paymentType");
        QTest::addColumn<QString>("tender");
        QTest::addColumn<QString>("tenderRef");
        QTest::addColumn<QJsonValue>("tenderOut");
        QTest::addColumn<QJsonValue>("refOut");
        QTest::addColumn<QJsonValue>("dueOut");
        // The tender is trimmed and upper-cased, its reference just trimmed. In the cash row the
        // blank reference becomes null, and so does the due date, although salePayload sets one
        // for both rows.
        QTest::newRow("credit with due date") << "CREDIT" << " kbzpay " << " 77 " << QJsonValue("KBZPAY") << QJsonValue("77")
                                              << QJsonValue("2026-03-15");
        QTest::newRow("cash ignores due date") << "CASH" << "" << "  " << QJsonValue(QJsonValue::Null)
                                               << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null);
    }

    void salePayload()
    {
        QFETCH(QString, paymentType);
        QFETCH(QString, tender);
        QFETCH(QString, tenderRef);
        QFETCH(QJsonValue, tenderOut);
        QFETCH(QJsonValue, refOut);
        QFETCH(QJsonValue, dueOut);
        OfflineWrites::CheckoutInput sale = cashSale({saleLine(1, 1, 100, 100)});
        sale.paymentType = paymentType;
        sale.tender = tender;
        sale.tenderRef = tenderRef;
        sale.dueDate = QDate(2026, 3, 15);
        // The customer id in the payload comes from the second argument, not from the sale, which
        // has none here. That lets the caller pass an id it has already resolved.
        const QJsonObject p = OfflineWrites::_checkoutPayload(sale, QStringLiteral("7"));
        QCOMPARE(p.value(QStringLiteral("tender")), tenderOut);
        QCOMPARE(p.value(QStringLiteral("tender_ref")), refOut);
        QCOMPARE(p.value(QStringLiteral("due_date")), dueOut);
        QCOMPARE(p.value(QStringLiteral("customer_id")).toString(), QStringLiteral("7"));
        QCOMPARE(p.value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-01T08:05:09.120Z"));
        QCOMPARE(p.value(QStringLiteral("lines")).toArray().size(), 1);
        QVERIFY(p.contains(QStringLiteral("discount")));
    }

    // ---- offline: optimistic rows and one queued operation ----

    void offlineCashSale()
    {
        // The costs give one gain and one loss: 200 − 2 × 40 = 120 for the first line and 50 − 80
        // = −30 for the second. The profit must not be cut off at zero.
        OfflineWrites::CheckoutInput sale = cashSale({saleLine(1, 2, 100, 200, 40), saleLine(2, 1, 50, 50, 80)});
        sale.tender = QStringLiteral("  ");
        const WriteResult result = runTask(OfflineWrites::checkout(sale));
        QVERIFY(result.queued);
        QVERIFY(result.result.isNull());
        QCOMPARE(Outbox::pendingCount().value(), 1);

        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 1);
        const OutboxOp& op = ops.first();
        QCOMPARE(op.kind, OutboxKind::checkout);
        QCOMPARE(op.payload.value(QStringLiteral("receipt_no")).toString(), QStringLiteral("R-0001"));
        // A missing key reads as undefined in a QJsonObject, and isNull is false for that. So this
        // check, like the others of its kind, asks for a key that is present and holds null.
        QVERIFY(op.payload.value(QStringLiteral("tender")).isNull());
        // The order is fixed: the movements in line order, then the receipt last. The index
        // lookups below and in creditSaleShares depend on it.
        QCOMPARE(op.localRows.size(), 3);
        QCOMPARE(op.localRows[0].table, QStringLiteral("stock_movements"));
        QCOMPARE(op.localRows[1].table, QStringLiteral("stock_movements"));
        QCOMPARE(op.localRows[2].table, QStringLiteral("sales_receipts"));

        const Row first = localRowOf(QStringLiteral("stock_movements"), op.localRows[0].pk);
        QCOMPARE(first.value(QStringLiteral("item_id")).toString(), itemId(1));
        QCOMPARE(first.value(QStringLiteral("direction")).toString(), QStringLiteral("OUT"));
        QCOMPARE(first.value(QStringLiteral("profit_amount")).toDouble(), 120.0);
        QCOMPARE(first.value(QStringLiteral("_pending")).toBool(), true);
        QCOMPARE(first.value(QStringLiteral("_op_id")).toString(), op.id);
        QVERIFY(first.value(QStringLiteral("tender")).isNull());
        // Movements get a plain id without the device-made prefix, unlike credit payments,
        // expenses and new customers.
        QVERIFY(!LocalId::isLocal(op.localRows[0].pk));
        // A line sold at a loss.
        QCOMPARE(localRowOf(QStringLiteral("stock_movements"), op.localRows[1].pk).value(QStringLiteral("profit_amount")).toDouble(),
                 -30.0);
        const Row receipt = localRowOf(QStringLiteral("sales_receipts"), op.localRows[2].pk);
        QCOMPARE(receipt.value(QStringLiteral("total")).toDouble(), 250.0);
        // A cash sale leaves the paid amount null on the receipt instead of repeating the total.
        QVERIFY(receipt.value(QStringLiteral("amount_paid")).isNull());
        QCOMPARE(receipt.value(QStringLiteral("lines")).toArray().size(), 2);
        QCOMPARE(receipt.value(QStringLiteral("_pending")).toBool(), true);
        QCOMPARE(receipt.value(QStringLiteral("shop_id")).toString(), shopId);
    }

    void creditSaleShares_data()
    {
        QTest::addColumn<QList<double>>("lineTotals");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QList<double>>("shares");
        // What was paid is split over the lines by their part of the total: 300 of 1000 is 30%, so
        // the shares are 30, 60 and 210.
        QTest::newRow("100/200/700, 300 paid") << QList<double>{100, 200, 700} << 1000.0 << 300.0 << QList<double>{30, 60, 210};
        // Whole kyat: the one kyat goes to the earliest of three equal lines.
        QTest::newRow("thirds") << QList<double>{1, 1, 1} << 3.0 << 1.0 << QList<double>{1};
        // The exact shares are 3.5, 2.1 and 1.4. Rounded down they make 6, and the one kyat left
        // over goes to the largest remainder, 0.5, so the first line gets 4.
        QTest::newRow("largest remainders") << QList<double>{5, 3, 2} << 10.0 << 7.0 << QList<double>{4, 2, 1};
        QTest::newRow("nothing paid") << QList<double>{100, 200} << 300.0 << 0.0 << QList<double>{};
        // With a total of 0 there is nothing to split by, so no payment row is written. The debt
        // still drops by the 5 paid, from 100 to 95.
        QTest::newRow("total 0") << QList<double>{0, 0} << 0.0 << 5.0 << QList<double>{};
    }

    void creditSaleShares()
    {
        QFETCH(QList<double>, lineTotals);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QList<double>, shares);
        // The debt of 100 from before the sale shows that the sale changes the old figure and does
        // not replace it.
        putCustomer(7, 100);
        QVERIFY(runTask(OfflineWrites::checkout(creditSale(7, lineTotals, total, paid))).queued);
        const OutboxOp op = Outbox::all().first();
        QList<double> got;
        for (const LocalRowRef& ref : op.localRows) {
            if (ref.table != u"credit_payments")
                continue;
            QVERIFY(LocalId::isLocal(ref.pk));
            const Row row = localRowOf(ref.table, ref.pk);
            QCOMPARE(row.value(QStringLiteral("kind")).toString(), QStringLiteral("PAY"));
            QCOMPARE(row.value(QStringLiteral("customer_id")).toString(), QStringLiteral("7"));
            QCOMPARE(row.value(QStringLiteral("note")).toString(), QStringLiteral("Paid at time of sale"));
            // The number of payments collected so far is the index of the matching movement. This
            // works because movements come first in the list and, in these cases, a line with no
            // share never stands before a line that has one.
            QCOMPARE(row.value(QStringLiteral("stock_movement_id")).toString(), op.localRows[got.size()].pk);
            got << row.value(QStringLiteral("amount")).toDouble();
        }
        QCOMPARE(got, shares);
        QCOMPARE(op.localRows.last().table, QStringLiteral("sales_receipts"));
        // In the first case 100 + 1000 − 300 = 800: the unpaid part of the sale is added to the
        // debt.
        QCOMPARE(localRowOf(QStringLiteral("customers"), QStringLiteral("7")).value(QStringLiteral("debt")).toDouble(),
                 100 + total - paid);
        const Row receipt = localRowOf(QStringLiteral("sales_receipts"), op.localRows.last().pk);
        // The local receipt has null when nothing was paid, while the payload carries the number
        // even when it is 0.
        QCOMPARE(receipt.value(QStringLiteral("amount_paid")).isNull(), !(paid > 0));
        QCOMPARE(op.payload.value(QStringLiteral("amount_paid")).toDouble(), paid);
    }

    // A sale to a customer made on this device is queued even online, under the device-made id.
    void creditSaleForDeviceCustomerIsQueuedOnline()
    {
        const QString local = LocalId::generate();
        putCustomer(local, 0);
        goOnline();
        QVERIFY(runTask(OfflineWrites::checkout(creditSale(local, {100, 200}, 300, 100))).queued);
        // No request at all may go out. The server does not know this customer yet, so the sale
        // has to wait behind the customer's own creation.
        QCOMPARE(backend->requests().size(), 0);
        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.payload.value(QStringLiteral("customer_id")).toString(), local);
        // Movements, payments and receipt must all name the same device-made id, or part of the
        // sale would lose its customer.
        for (const LocalRowRef& ref : op.localRows) {
            const Row row = localRowOf(ref.table, ref.pk);
            QCOMPARE(row.value(QStringLiteral("customer_id")).toString(), local);
            QCOMPARE(row.value(QStringLiteral("_pending")).toBool(), true);
        }
        QCOMPARE(localRowOf(QStringLiteral("customers"), local).value(QStringLiteral("debt")).toDouble(), 200.0);
    }

    void creditSaleWithoutCustomer()
    {
        // This customer has no part in the sale; the unchanged debt of 100 shows that a credit
        // sale without a customer touches nobody's account.
        putCustomer(7, 100);
        QVERIFY(runTask(OfflineWrites::checkout(creditSale(QJsonValue::Null, {100, 200}, 300, 100))).queued);
        QCOMPARE(localRowsOf(QStringLiteral("credit_payments")).size(), 0);
        QCOMPARE(localRowOf(QStringLiteral("customers"), QStringLiteral("7")).value(QStringLiteral("debt")).toDouble(), 100.0);
        // Two movements and the receipt. The 100 paid makes no payment row, as there is no
        // customer to book it to.
        QCOMPARE(Outbox::all().first().localRows.size(), 3);
    }

    void creditEntryOffline_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QJsonValue>("debt");
        QTest::addColumn<double>("after");
        // An added entry is 1000 and a payment 5000, so 12000 − 5000 = 7000. A debt stored as the
        // text "2500" is read as a number and becomes 3500; one that can't be read counts as 0 and
        // becomes 1000.
        QTest::newRow("customer pays 5000 of 12000") << true << false << QJsonValue(12000) << 7000.0;
        QTest::newRow("debt as text") << true << true << QJsonValue("2500") << 3500.0;
        QTest::newRow("debt unreadable") << true << true << QJsonValue("lots") << 1000.0;
        QTest::newRow("supplier pays") << false << false << QJsonValue(12000) << 7000.0;
    }

    void creditEntryOffline()
    {
        QFETCH(bool, customer);
        QFETCH(bool, add);
        QFETCH(QJsonValue, debt);
        QFETCH(double, after);
        const QString party = customer ? QStringLiteral("customers") : QStringLiteral("suppliers");
        const QString credit = customer ? QStringLiteral("credit_payments") : QStringLiteral("supplier_credit_payments");
        LocalDb::instance().insertLocalRow(party, Row{{"id", 9}, {"name", "P"}, {"debt", debt}});
        const double amount = add ? 1000 : 5000;
        const WriteResult result =
            customer ? runTask(OfflineWrites::recordCustomerCreditTxn(add, 9, QStringLiteral("n"), amount))
                     : runTask(OfflineWrites::recordSupplierCreditTxn(add, 9, QStringLiteral("n"), amount));
        QVERIFY(result.queued);
        QCOMPARE(localRowOf(party, QStringLiteral("9")).value(QStringLiteral("debt")).toDouble(), after);
        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.kind, customer ? OutboxKind::customerCreditTxn : OutboxKind::supplierCreditTxn);
        QCOMPARE(op.localRows.size(), 1);
        QVERIFY(op.payload.value(QStringLiteral("p_tender")).isNull());
        // Customer and supplier entries differ in shape: just the customer's can point to a stock
        // movement, in the payload as in the local row, and just its local row has a type field.
        QCOMPARE(op.payload.contains(QStringLiteral("p_stock_movement_id")), customer);
        QCOMPARE(op.payload.value(customer ? QStringLiteral("p_customer_id_text") : QStringLiteral("p_supplier_id_text")).toString(),
                 QStringLiteral("9"));
        const Row row = localRowOf(credit, op.localRows.first().pk);
        QCOMPARE(row.value(QStringLiteral("kind")).toString(), add ? QStringLiteral("ADD") : QStringLiteral("PAY"));
        QCOMPARE(row.contains(QStringLiteral("type")), customer);
        QCOMPARE(row.contains(QStringLiteral("stock_movement_id")), customer);
        QCOMPARE(row.value(QStringLiteral("_pending")).toBool(), true);
        QVERIFY(row.value(QStringLiteral("tender")).isNull());
    }

    void creditEntryNeedsParty()
    {
        // The missing party is found before anything is written, so the queue stays empty and the
        // failure names the field.
        const std::exception_ptr e =
            failureOfTask(OfflineWrites::recordSupplierCreditTxn(true, QJsonValue::Null, QString(), 10));
        QCOMPARE(failureText(e), QStringLiteral("Cannot record a credit movement with no supplier_id"));
        QCOMPARE(Outbox::all().size(), 0);
    }

    void expenseDate()
    {
        // 23:30 local time on 5 March is still 5 March, whatever the UTC date.
        const QDateTime late(QDate(2026, 3, 5), QTime(23, 30), Qt::LocalTime);
        // In a zone five hours behind UTC this moment is already 04:30 on 6 March in UTC. Payload
        // and local row must both have the day the user sees.
        QVERIFY(runTask(OfflineWrites::addExpense(QStringLiteral("Tea"), 1500, QStringLiteral("Food"), std::nullopt, late)).queued);
        const OutboxOp op = Outbox::all().first();
        QCOMPARE(op.kind, OutboxKind::expense);
        QCOMPARE(op.payload.value(QStringLiteral("p_expense_date")).toString(), QStringLiteral("2026-03-05"));
        QVERIFY(op.payload.value(QStringLiteral("p_tender")).isNull());
        const Row row = localRowOf(QStringLiteral("expenses"), op.localRows.first().pk);
        QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Tea"));
        QCOMPARE(row.value(QStringLiteral("expense_date")).toString(), QStringLiteral("2026-03-05"));
        QVERIFY(LocalId::isLocal(row.value(QStringLiteral("id")).toString()));
    }

    // A missing phone, address or note travels and is kept as null, never as empty text; a tender
    // is trimmed and upper-cased.
    void missingTextsAreNull()
    {
        // The three writes are queued in the order they are made, so ops[0] is the customer,
        // ops[1] the supplier and ops[2] the expense. A supplier has a note where a customer has
        // an address.
        const CreatedWrite customer = runTask(
            OfflineWrites::createCustomer(QStringLiteral("Ko Ko"), std::nullopt, std::nullopt, QStringLiteral("RETAIL")));
        const CreatedWrite supplier = runTask(OfflineWrites::createSupplier(QStringLiteral("Mill"), std::nullopt, std::nullopt));
        QVERIFY(runTask(OfflineWrites::addExpense(QStringLiteral("Tea"), 100, QStringLiteral("Food"), std::nullopt,
                                                  QDateTime::currentDateTime(), QStringLiteral(" kbzpay ")))
                    .queued);
        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 3);
        // The key is passed as the failure message, so a failing check says which field was wrong.
        for (const char* key : {"p_phone", "p_address"})
            QVERIFY2(ops[0].payload.value(QLatin1String(key)).isNull(), key);
        for (const char* key : {"p_phone", "p_note"})
            QVERIFY2(ops[1].payload.value(QLatin1String(key)).isNull(), key);
        QVERIFY(ops[2].payload.value(QStringLiteral("p_note")).isNull());
        QCOMPARE(ops[2].payload.value(QStringLiteral("p_tender")).toString(), QStringLiteral("KBZPAY"));
        const Row c = localRowOf(QStringLiteral("customers"), customer.id);
        QVERIFY(c.value(QStringLiteral("phone")).isNull() && c.value(QStringLiteral("address")).isNull());
        const Row s = localRowOf(QStringLiteral("suppliers"), supplier.id);
        QVERIFY(s.value(QStringLiteral("phone")).isNull() && s.value(QStringLiteral("note")).isNull());
        const Row e = localRowOf(QStringLiteral("expenses"), ops[2].localRows.first().pk);
        QVERIFY(e.value(QStringLiteral("note")).isNull());
        QCOMPARE(e.value(QStringLiteral("tender")).toString(), QStringLiteral("KBZPAY"));
        // A blank tender is no tender.
        QVERIFY(runTask(OfflineWrites::addExpense(QStringLiteral("Tea"), 1, QString(), QStringLiteral("n"),
                                                  QDateTime::currentDateTime(), QStringLiteral("  ")))
                    .queued);
        QVERIFY(Outbox::all().last().payload.value(QStringLiteral("p_tender")).isNull());
        QCOMPARE(Outbox::all().last().payload.value(QStringLiteral("p_note")).toString(), QStringLiteral("n"));
    }

    void identityRowsOffline()
    {
        const CreatedWrite created = runTask(OfflineWrites::createCustomer(QStringLiteral("Daw Mya"), QStringLiteral("09"),
                                                                           QStringLiteral("Bago"), QStringLiteral("RETAIL")));
        QVERIFY(created.result.queued);
        QVERIFY(LocalId::isLocal(created.id));
        const Row row = localRowOf(QStringLiteral("customers"), created.id);
        QCOMPARE(row.value(QStringLiteral("debt")).toDouble(), 0.0);
        QCOMPARE(row.value(QStringLiteral("_pending")).toBool(), true);
        const OutboxOp op = Outbox::all().first();
        // The operation names the new row through the remap table and device-made id, not through
        // its list of local rows, which stays empty. The server gets the same UUID without the
        // device prefix, so the two ids can be matched.
        QCOMPARE(op.remapTable, std::optional<QString>(QStringLiteral("customers")));
        QCOMPARE(op.remapLocalId, std::optional<QString>(created.id));
        QCOMPARE(op.payload.value(QStringLiteral("p_client_uuid")).toString(), LocalId::clientUuidOf(created.id));
        QVERIFY(op.localRows.isEmpty());

        // A credit entry for it is queued even when online, under the device-made id.
        goOnline();
        // The customer's creation is still in the queue, so this entry may not overtake it, even
        // with a connection.
        QVERIFY(runTask(OfflineWrites::recordCustomerCreditTxn(true, created.id, QString(), 500)).queued);
        QCOMPARE(localRowOf(QStringLiteral("customers"), created.id).value(QStringLiteral("debt")).toDouble(), 500.0);
        // An empty patch sends and writes nothing.
        const WriteResult nothing = runTask(OfflineWrites::updateCustomer(created.id, {}));
        QVERIFY(!nothing.queued && nothing.result.isNull());
        QCOMPARE(Outbox::all().size(), 2);
        QCOMPARE(backend->requests().size(), 0);
    }

    void shiftOffline()
    {
        QVERIFY(runTask(OfflineWrites::openShift(QStringLiteral("shift-1"), 10000, QStringLiteral("am"))).queued);
        // The counted cash comes before the expected cash in the arguments. The variance is
        // counted minus expected: 10600 − 10650 = −50, so a negative figure means money is
        // missing.
        QVERIFY(runTask(OfflineWrites::closeShift(QStringLiteral("shift-1"), 10600, 10650,
                                                  QJsonObject{{"cash_sales", 650}}, QStringLiteral("pm")))
                    .queued);
        const Row row = localRowOf(QStringLiteral("shift_sessions"), QStringLiteral("shift-1"));
        QCOMPARE(row.value(QStringLiteral("opening_float")).toDouble(), 10000.0);
        QCOMPARE(row.value(QStringLiteral("expected_cash")).toDouble(), 10650.0);
        QCOMPARE(row.value(QStringLiteral("variance")).toDouble(), -50.0);
        QCOMPARE(row.value(QStringLiteral("close_note")).toString(), QStringLiteral("pm"));
        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[1].kind, OutboxKind::closeShift);
        // The expected cash is kept in the local row but not sent; the backend works out its own,
        // as onlineShiftCloseTakesTheBackendsFigures shows. Closing also lists no local row,
        // because it changes the one that opening made.
        QVERIFY(!ops[1].payload.contains(QStringLiteral("p_expected_cash")));
        QVERIFY(ops[1].localRows.isEmpty());
    }

    // A local step that fails part-way leaves no rows, no patch and no queued operation.
    void failedLocalStepLeavesNothing()
    {
        putCustomer(7, 100);
        OfflineWrites::setShopIdSource([] { return QString(); });  // the outbox refuses a write without a shop
        // A credit sale with a part payment is used because it touches the most: movements,
        // payments, the receipt and the customer's debt. The refusal by the outbox must undo every
        // one of them, including the debt, which would otherwise stand at 300.
        const std::exception_ptr e = failureOfTask(OfflineWrites::checkout(creditSale(7, {100, 200}, 300, 100)));
        QVERIFY(e);
        QCOMPARE(failureText(e), Outbox::noShopMessage());
        QCOMPARE(localRowsOf(QStringLiteral("stock_movements")).size(), 0);
        QCOMPARE(localRowsOf(QStringLiteral("credit_payments")).size(), 0);
        QCOMPARE(localRowsOf(QStringLiteral("sales_receipts")).size(), 0);
        QCOMPARE(localRowOf(QStringLiteral("customers"), QStringLiteral("7")).value(QStringLiteral("debt")).toDouble(), 100.0);
        QCOMPARE(Outbox::all().size(), 0);
        QCOMPARE(Outbox::pendingCount().value(), 0);
    }

    // ---- online ----

    void onlineSaleIsMirroredAsConfirmedRows()
    {
        goOnline();
        int syncRequests = 0;
        // Counts how often the write asks for a sync; a sale that the server took must ask once.
        OfflineWrites::setSyncRequester([&syncRequests] { ++syncRequests; });
        const WriteResult result = runTask(OfflineWrites::checkout(cashSale({saleLine(1, 1, 100, 100), saleLine(2, 2, 50, 100)})));
        QVERIFY(!result.queued);
        QCOMPARE(syncRequests, 1);
        QCOMPARE(result.result.toObject().value(QStringLiteral("movement_ids")).toArray().size(), 2);
        QCOMPARE(Outbox::all().size(), 0);
        // Two movements and one receipt were written locally from a sale the server already holds,
        // which makes three rows.
        QCOMPARE(LocalDb::instance().pendingDropCount(), 3);
        // The mirrored rows count as confirmed, so they have no _pending key, but they keep the
        // operation id that was sent.
        for (const Row& row : localRowsOf(QStringLiteral("stock_movements"))) {
            QVERIFY(!row.contains(QStringLiteral("_pending")));
            QCOMPARE(row.value(QStringLiteral("_op_id")).toString(), serverOpOf(QStringLiteral("checkout_v1")));
        }
        QCOMPARE(ranCalls(QStringLiteral("checkout_v1")), 1);
    }

    void onlineNetworkErrorQueuesUnderTheSentId()
    {
        goOnline();
        DevBackend::Fault drop;
        // The connection drops without an answer. From the device's side this looks the same
        // whether or not the server took the expense.
        drop.dropConnection = true;
        backend->injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), drop);
        const WriteResult result = runTask(OfflineWrites::addExpense(QStringLiteral("Tea"), 100, QString(), std::nullopt,
                                                                     QDateTime::currentDateTime()));
        QVERIFY(result.queued);
        QVERIFY(!ConnectivityService::isOnline());
        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 1);
        // The queued operation must reuse the id already sent. Under a new id, a sync could not be
        // recognised as the same expense and might book it twice.
        QCOMPARE(ops.first().id, serverOpOf(QStringLiteral("insert_expense_v2")));
        QCOMPARE(localRowOf(QStringLiteral("expenses"), ops.first().localRows.first().pk).value(QStringLiteral("_pending")).toBool(),
                 true);
    }

    void onlineRefusalChangesNothing()
    {
        goOnline();
        const qint64 id = serverCustomer(3000);
        putCustomer(id, 3000);
        // The customer owes 3000 and tries to pay 5000, which the server refuses. That is an
        // answer, not a lost connection, so the device stays online, nothing is queued, and the
        // local debt stays at 3000.
        const std::exception_ptr e =
            failureOfTask(OfflineWrites::recordCustomerCreditTxn(false, id, QStringLiteral("pay"), 5000));
        QVERIFY(OfflineWrites::isDebtExceeded(e));
        // A network failure must not be taken for this refusal, since the two lead to different
        // handling.
        QVERIFY(!OfflineWrites::isDebtExceeded(std::make_exception_ptr(NetworkFailure(QStringLiteral("down")))));
        QVERIFY(ConnectivityService::isOnline());
        QCOMPARE(localRowOf(QStringLiteral("customers"), QString::number(id)).value(QStringLiteral("debt")).toDouble(), 3000.0);
        QCOMPARE(localRowsOf(QStringLiteral("credit_payments")).size(), 0);
        QCOMPARE(Outbox::all().size(), 0);
        QCOMPARE(LocalDb::instance().pendingDropCount(), 0);
    }

    // A till whose copy names no shop cannot tell which shop a write is for: online the write is
    // refused before anything is sent, never left to land in whatever shop the server takes the
    // member to be in now (another shop than the one the till last showed).
    void onlineWriteWithoutAShopIsRefused_data()
    {
        QTest::addColumn<QString>("function");
        QTest::newRow("expense") << QStringLiteral("insert_expense_v2");
        QTest::newRow("new supplier") << QStringLiteral("create_supplier_v1");
        QTest::newRow("item change") << QStringLiteral("update_item_v1");
    }

    void onlineWriteWithoutAShopIsRefused()
    {
        QFETCH(QString, function);
        // Takes the shop out of the new database. init has already cleared the other source, so
        // nothing names a shop any more.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), std::nullopt);
        int told = 0;
        OfflineWrites::setNoShopListener([&told] { ++told; });
        goOnline();
        std::exception_ptr e;
        if (function == u"insert_expense_v2")
            e = failureOfTask(OfflineWrites::addExpense(QStringLiteral("Ice"), 100, QString(), std::nullopt,
                                                        QDateTime::currentDateTime()));
        else if (function == u"create_supplier_v1")
            e = failureOfTask(OfflineWrites::createSupplier(QStringLiteral("Wholesaler"), std::nullopt, std::nullopt));
        else
            e = failureOfTask(OfflineWrites::updateItem(itemId(1), QJsonObject{{"name_mm", "Renamed"}}));
        QVERIFY(e);
        // The same message as for an offline write without a shop, though here the refusal comes
        // while the device is online.
        QCOMPARE(failureText(e), Outbox::noShopMessage());
        QCOMPARE(told, 1);  // the member's shop is read again
        QCOMPARE(ranCalls(function), 0);
        QVERIFY(ConnectivityService::isOnline());
        QCOMPARE(Outbox::all().size(), 0);
        QCOMPARE(localRowsOf(QStringLiteral("expenses")).size(), 0);
        QCOMPARE(localRowsOf(QStringLiteral("suppliers")).size(), 0);
        // answerLostQueuesUnderTheShopItWasSentFor later gives item 2 this very name on the shared
        // backend. This test has to stay before it; Qt Test runs the slots in the order they are
        // declared.
        for (const QJsonValue& v : backend->rows(QStringLiteral("items"), shopId))
            QVERIFY(v.toObject().value(QStringLiteral("name_mm")).toString() != u"Renamed");
    }

    // The till's copy is shop X while the member's stored shop is not known to be X (moved back to
    // X on another device, say). The server takes the write for X and its answer is lost after the
    // commit: the write is queued under X, the shop it was sent for, so that a later sync settles
    // it once; it is never reported as not saved while the server holds it.
    void answerLostQueuesUnderTheShopItWasSentFor_data()
    {
        QTest::addColumn<QString>("function");
        QTest::newRow("expense") << QStringLiteral("insert_expense_v2");
        QTest::newRow("new supplier") << QStringLiteral("create_supplier_v1");
        QTest::newRow("item change") << QStringLiteral("update_item_v1");
        QTest::newRow("sale") << QStringLiteral("checkout_v1");
    }

    void answerLostQueuesUnderTheShopItWasSentFor()
    {
        QFETCH(QString, function);
        // The source has no shop to give, while the local database still names one. The write must
        // take the shop from the database, both when it is sent and when it is queued.
        OfflineWrites::setShopIdSource([] { return QString(); });
        goOnline();
        DevBackend::Fault lost;
        lost.dropConnection = true;
        // The backend carries out the write first and then drops the connection, so the row exists
        // although no answer arrives.
        lost.applyBeforeDrop = true;
        backend->injectFault(QStringLiteral("/rest/v1/rpc/") + function, lost);
        WriteResult result;
        try {
            if (function == u"insert_expense_v2")
                result = runTask(OfflineWrites::addExpense(QStringLiteral("Ice"), 100, QString(), std::nullopt,
                                                           QDateTime::currentDateTime()));
            else if (function == u"create_supplier_v1")
                result = runTask(OfflineWrites::createSupplier(QStringLiteral("Wholesaler"), std::nullopt, std::nullopt)).result;
            else if (function == u"update_item_v1")
                result = runTask(OfflineWrites::updateItem(itemId(2), QJsonObject{{"name_mm", "Renamed"}}));
            else
                result = runTask(OfflineWrites::checkout(cashSale({saleLine(3, 1, 100, 100)})));
        } catch (...) {
            // A thrown failure would mean the user is told that a write was lost although the
            // server has it, so it is reported with its text.
            QFAIL(qPrintable(QStringLiteral("the write was reported as failed: ") + failureText(std::current_exception())));
        }
        QVERIFY(result.queued);
        // One call is enough here because the write could be queued; a second call is made when
        // queueing fails too, as in answerLostOnAFullDisk.
        QCOMPARE(ranCalls(function), 1);
        const QList<OutboxOp> ops = Outbox::all();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().id, serverOpOf(function));
        QCOMPARE(ops.first().shopId, std::optional<QString>(shopId));
    }

    // The answer lost and the device's disk full, so the write cannot even be queued: it is sent
    // once more under the same operation. When the second call is answered, the write is told as
    // saved and is on the server once; when it is not, the write is told as possibly saved, never
    // as simply not saved, whether or not the first got through. A disk that fails for another
    // reason is told the same way, without naming a full disk.
    void answerLostOnAFullDisk_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("firstTaken");
        QTest::addColumn<bool>("secondAnswered");
        QTest::addColumn<int>("diskError");
        const QString sales = QStringLiteral("sales_receipts");
        // The two flags say whether the backend applied the first call before dropping it and
        // whether the second call gets an answer. All four combinations are covered for a sale or
        // an expense, as each decides differently what the user may be told.
        QTest::newRow("expense taken") << QStringLiteral("insert_expense_v2") << QStringLiteral("expenses") << true << true << SQLITE_FULL;
        QTest::newRow("new supplier taken") << QStringLiteral("create_supplier_v1") << QStringLiteral("suppliers") << true << true
                                            << SQLITE_FULL;
        QTest::newRow("sale taken") << QStringLiteral("checkout_v1") << sales << true << true << SQLITE_FULL;
        QTest::newRow("sale not taken, then taken") << QStringLiteral("checkout_v1") << sales << false << true << SQLITE_FULL;
        QTest::newRow("sale taken, no answer again") << QStringLiteral("checkout_v1") << sales << true << false << SQLITE_FULL;
        QTest::newRow("sale not taken, no answer again") << QStringLiteral("checkout_v1") << sales << false << false << SQLITE_FULL;
        QTest::newRow("expense taken, no answer again, the disk failing")
            << QStringLiteral("insert_expense_v2") << QStringLiteral("expenses") << true << false << int(SQLITE_IOERR_WRITE);
    }

    void answerLostOnAFullDisk()
    {
        QFETCH(QString, function);
        QFETCH(QString, table);
        QFETCH(bool, firstTaken);
        QFETCH(bool, secondAnswered);
        QFETCH(int, diskError);
        goOnline();
        DevBackend::Fault lost;
        lost.dropConnection = true;
        lost.applyBeforeDrop = firstTaken;
        backend->injectFault(QStringLiteral("/rest/v1/rpc/") + function, lost);
        // Faults are used up one call at a time, so a second one is added for the repeated call.
        // It is never applied, which leaves the first call alone to decide whether the row exists.
        if (!secondAnswered) {
            lost.applyBeforeDrop = false;  // the second call, once the first fault is spent
            backend->injectFault(QStringLiteral("/rest/v1/rpc/") + function, lost);
        }
        // Taken before the write, because earlier tests have left rows of the same table on the
        // shared backend.
        const qsizetype before = backend->rows(table, shopId).size();
        // The kind of error is chosen before the failing is switched on, so that the first refused
        // disk write already reports the right one.
        FullDiskVfs::setFailure(diskError);
        FullDiskVfs::setFull(true);
        const auto write = [&]() -> WriteResult {
            if (function == u"insert_expense_v2")
                return runTask(OfflineWrites::addExpense(QStringLiteral("Ice"), 100, QString(), std::nullopt, QDateTime::currentDateTime()));
            if (function == u"create_supplier_v1")
                return runTask(OfflineWrites::createSupplier(QStringLiteral("Wholesaler"), std::nullopt, std::nullopt)).result;
            return runTask(OfflineWrites::checkout(cashSale({saleLine(3, 1, 100, 100)})));
        };
        // After the call exactly one of the two is set: the result if the write was told as saved,
        // the failure if it was not.
        std::optional<WriteResult> result;
        std::exception_ptr failure;
        try {
            result = write();
        } catch (...) {
            failure = std::current_exception();
        }
        // The disk is put right before the first check, since a failed check returns at once.
        // cleanup also switches the failing off but does not reset the kind of error, so that has
        // to happen here.
        FullDiskVfs::setFull(false);
        FullDiskVfs::setFailure(SQLITE_FULL);
        QCOMPARE(ranCalls(function), 2);
        // At most one row is added. In "sale taken" both calls reach the server and the count
        // still rises by just 1, because the second carries the same operation.
        QCOMPARE(backend->rows(table, shopId).size(), before + (firstTaken || secondAnswered ? 1 : 0));
        // Nothing may be half-queued: a leftover operation would send the write yet again at the
        // next sync.
        QCOMPARE(Outbox::all().size(), 0);
        if (secondAnswered) {
            QVERIFY2(result, qPrintable(QStringLiteral("the write was reported as failed: ") + failureText(failure)));
            QVERIFY(!result->queued);
        } else {
            QVERIFY(!result);
            // The failure must have words for the user in both languages, and both must say that
            // the write may have been saved. The English text names a full disk just for
            // SQLITE_FULL; for the other error that would send the user after the wrong cause.
            const std::optional<Tx> words = FailureWords::of(failure);
            QVERIFY2(words, qPrintable(failureText(failure)));
            QVERIFY2(words->en.contains(QStringLiteral("may have been saved there all the same")), qPrintable(words->en));
            QCOMPARE(words->en.contains(QStringLiteral("disk is full")), diskError == SQLITE_FULL);
            QVERIFY(words->my.contains(QStringLiteral("ဆာဗာတွင် သိမ်းပြီး ဖြစ်နိုင်ပါသည်")));
        }
    }

    void onlineIdentityRows()
    {
        goOnline();
        const CreatedWrite created = runTask(
            OfflineWrites::createSupplier(QStringLiteral("Wholesaler"), QStringLiteral("09"), QStringLiteral("n")));
        QVERIFY(!created.result.queued);
        QVERIFY(!LocalId::isLocal(created.id));
        // The server's id may be a number, so it is turned into text before it is compared with
        // the id handed back.
        QCOMPARE(created.id, RowValue::text(created.result.result.toObject().value(QStringLiteral("id"))));
        const Row row = localRowOf(QStringLiteral("suppliers"), created.id);
        QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Wholesaler"));
        QVERIFY(!row.contains(QStringLiteral("_pending")));
        QCOMPARE(Outbox::all().size(), 0);

        // An update goes with the id as a number; one of a device-made id goes as text.
        QVERIFY(!runTask(OfflineWrites::updateSupplier(created.id, QJsonObject{{"phone", "0911"}})).queued);
        QCOMPARE(localRowOf(QStringLiteral("suppliers"), created.id).value(QStringLiteral("phone")).toString(), QStringLiteral("0911"));
        QCOMPARE(backend->rows(QStringLiteral("suppliers"), shopId).last().toObject().value(QStringLiteral("phone")).toString(),
                 QStringLiteral("0911"));
        const QString local = LocalId::generate();
        // The outcome is ignored on purpose: what matters is the request that goes out, with the
        // device-made id kept as text.
        failureOfTask(OfflineWrites::updateSupplier(local, QJsonObject{{"phone", "1"}}));
        const auto requests = backend->requests();
        QCOMPARE(QJsonDocument::fromJson(requests.last().body).object().value(QStringLiteral("p_id")).toString(), local);
        // The request before the last one is the earlier update, whose id must travel as a number.
        // An extra request between the two updates would shift this index.
        QVERIFY(QJsonDocument::fromJson(requests[requests.size() - 2].body).object().value(QStringLiteral("p_id")).isDouble());
        // Without a phone the backend's row holds null, as does the local one.
        const CreatedWrite bare = runTask(OfflineWrites::createSupplier(QStringLiteral("Bare"), std::nullopt, std::nullopt));
        QVERIFY(!bare.result.queued);
        QVERIFY(backend->rows(QStringLiteral("suppliers"), shopId).last().toObject().value(QStringLiteral("phone")).isNull());
        QVERIFY(localRowOf(QStringLiteral("suppliers"), bare.id).value(QStringLiteral("phone")).isNull());
    }

    void onlineShiftCloseTakesTheBackendsFigures()
    {
        goOnline();
        QVERIFY(!runTask(OfflineWrites::openShift(QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"), 1000, QString())).queued);
        // The device passes an expected 5555 and cash sales of 4555, figures the backend does not
        // agree with, so the test can tell whose are kept.
        const WriteResult closed = runTask(OfflineWrites::closeShift(QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"),
                                                                     900, 5555, QJsonObject{{"cash_sales", 4555}}, QString()));
        QVERIFY(!closed.queued);
        const Row row = localRowOf(QStringLiteral("shift_sessions"), QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"));
        // The backend counts the opening 1000 and no cash sales, so it expects 1000, and 900 −
        // 1000 gives a variance of −100. The counted cash remains what the user entered.
        QCOMPARE(row.value(QStringLiteral("expected_cash")).toDouble(), 1000.0);
        QCOMPARE(row.value(QStringLiteral("variance")).toDouble(), -100.0);
        QCOMPARE(row.value(QStringLiteral("breakdown")).toObject().value(QStringLiteral("cash_sales")).toDouble(), 0.0);
        QCOMPARE(row.value(QStringLiteral("counted_cash")).toDouble(), 900.0);
    }
};

TOLVANE_TEST_MAIN(TestOfflineWrites)
#include "tst_offline_writes.moc"
