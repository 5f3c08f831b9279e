// Offline writes end to end: written on the device, pushed to the stand-in backend over a real
// socket, and replaced by the server's rows at the following pull. The push and the pull are
// made by direct calls (OutboxDrain) the way the sync engine makes them.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/local_id.h"
#include "data/member_standing.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QUuid>

#include <utility>

namespace {

// A cash sale of one piece of each of the shop's first items at the given prices.
OfflineWrites::CheckoutInput sale(const OfflineWritesBed& bed, const QString& receiptNo, const QList<double>& prices)
{
    OfflineWrites::CheckoutInput s;
    s.receiptNo = receiptNo;
    s.paymentType = QStringLiteral("CASH");
    s.tender = QStringLiteral("CASH");
    s.customerName = QStringLiteral("Walk-in");
    s.createdAt = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < prices.size(); ++i) {
        CheckoutLine line;
        line.itemId = bed.itemId(int(i) + 1);
        line.name = QStringLiteral("Item %1").arg(i + 1);
        line.qty = 1;
        line.salePrice = prices[i];
        line.lineTotal = prices[i];
        line.unitCost = 40;
        s.lines << line;
        s.subtotal += prices[i];
    }
    s.total = s.subtotal;
    return s;
}

}  // namespace

class TestOfflineWritesSync : public QObject {
    Q_OBJECT

private:
    OfflineWritesBed bed;

    // The sync engine's push and pull, by direct calls.
    void sync()
    {
        bed.sync({QStringLiteral("customers"), QStringLiteral("stock_movements"), QStringLiteral("sales_receipts"),
                  QStringLiteral("credit_payments")});
    }

    int serverReceipts(const QString& receiptNo)
    {
        int n = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("sales_receipts")))
            n += v.toObject().value(QStringLiteral("receipt_no")).toString() == receiptNo;
        return n;
    }

private slots:
    void initTestCase() { QVERIFY(bed.start()); }

    void init()
    {
        // A fresh shop and device for each run; item ids differ between shops.
        bed.freshShop();
        QJsonArray items;
        for (int n = 1; n <= 3; ++n)
            items.append(QJsonObject{{"id", bed.itemId(n)}, {"name_mm", QStringLiteral("Item %1").arg(n)}, {"purchase_price", 40}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
    }

    // An offline cash sale of two lines, then online: one checkout_v1 under the queued id, the
    // optimistic rows replaced by the server's, nothing left pending.
    void offlineSaleThenSync()
    {
        QVERIFY(runTask(OfflineWrites::checkout(sale(bed, QStringLiteral("R-1"), {100, 250}))).queued);
        const OutboxOp op = Outbox::all().first();
        QCOMPARE(Outbox::pendingCount().value(), 1);

        OfflineWritesBed::goOnline();
        sync();
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("checkout_v1"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(QStringLiteral("p_client_op_id")).toString(), op.id);
        QCOMPARE(calls.first().value(QStringLiteral("p_payload")).toObject().value(QStringLiteral("receipt_no")).toString(),
                 QStringLiteral("R-1"));
        QCOMPARE(Outbox::pendingCount().value(), 0);
        QCOMPARE(Outbox::all().size(), 0);

        for (const LocalRowRef& ref : op.localRows)
            QVERIFY2(!LocalDb::instance().readRow(ref.table, ref.pk), qPrintable(ref.table + ' ' + ref.pk));
        QSet<QString> serverMovements;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
            serverMovements << v.toObject().value(QStringLiteral("id")).toString();
        const Rows movements = localRowsOf(QStringLiteral("stock_movements"));
        QCOMPARE(movements.size(), 2);
        for (const Row& row : movements) {
            QVERIFY(serverMovements.contains(row.value(QStringLiteral("id")).toString()));
            QVERIFY(!row.contains(QStringLiteral("_pending")));
        }
        const Rows receipts = localRowsOf(QStringLiteral("sales_receipts"));
        QCOMPARE(receipts.size(), 1);
        QCOMPARE(receipts.first().value(QStringLiteral("total")).toDouble(), 350.0);
        QCOMPARE(serverReceipts(QStringLiteral("R-1")), 1);
    }

    // A customer made offline and a credit sale for them: once the customer's creation is
    // accepted, its device-made id is replaced everywhere, in the queued sale too, before the
    // sale is sent.
    void offlineCustomerAndCreditSale()
    {
        const CreatedWrite customer = runTask(OfflineWrites::createCustomer(QStringLiteral("Daw Mya"), QStringLiteral("09"),
                                                                            std::nullopt, QStringLiteral("RETAIL")));
        QVERIFY(LocalId::isLocal(customer.id));
        OfflineWrites::CheckoutInput credit = sale(bed, QStringLiteral("R-2"), {100, 200});
        credit.paymentType = QStringLiteral("CREDIT");
        credit.customerId = customer.id;
        credit.customerName = QStringLiteral("Daw Mya");
        credit.amountPaid = 100;
        credit.dueDate = QDate(2026, 5, 1);
        QVERIFY(runTask(OfflineWrites::checkout(credit)).queued);
        QCOMPARE(Outbox::pendingCount().value(), 2);

        OfflineWritesBed::goOnline();
        sync();
        QCOMPARE(Outbox::all().size(), 0);
        const QJsonArray serverCustomers = bed.serverRows(QStringLiteral("customers"));
        QCOMPARE(serverCustomers.size(), 1);
        const QString serverId = RowValue::text(serverCustomers.first().toObject().value(QStringLiteral("id")));
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("checkout_v1"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(RowValue::text(calls.first().value(QStringLiteral("p_payload")).toObject().value(QStringLiteral("customer_id"))),
                 serverId);
        QCOMPARE(serverCustomers.first().toObject().value(QStringLiteral("debt")).toDouble(), 200.0);

        // No local row still names the device-made id; the customer lives under the server's.
        for (const QString& table : {QStringLiteral("customers"), QStringLiteral("stock_movements"),
                                     QStringLiteral("sales_receipts"), QStringLiteral("credit_payments")}) {
            for (const Row& row : localRowsOf(table))
                QVERIFY2(!QJsonDocument(row).toJson().contains(customer.id.toUtf8()), qPrintable(table));
        }
        const std::optional<Row> local = LocalDb::instance().readRow(QStringLiteral("customers"), serverId);
        QVERIFY(local);
        QCOMPARE(local->value(QStringLiteral("debt")).toDouble(), 200.0);
        const Rows receipts = localRowsOf(QStringLiteral("sales_receipts"));
        QCOMPARE(receipts.size(), 1);
        QCOMPARE(RowValue::text(receipts.first().value(QStringLiteral("customer_id"))), serverId);
        QCOMPARE(localRowsOf(QStringLiteral("credit_payments")).size(), 2);
    }

    // An online sale whose answer is lost after the backend applied it: queued under the id it
    // already sent, and applied once when the queue is sent.
    void droppedAnswerIsAppliedOnce()
    {
        OfflineWritesBed::goOnline();
        DevBackend::Fault drop;
        drop.dropConnection = true;
        drop.applyBeforeDrop = true;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), drop);
        QVERIFY(runTask(OfflineWrites::checkout(sale(bed, QStringLiteral("R-3"), {300}))).queued);
        QVERIFY(!ConnectivityService::isOnline());
        const QString sentId = bed.callsOf(QStringLiteral("checkout_v1")).first().value(QStringLiteral("p_client_op_id")).toString();
        QCOMPARE(Outbox::all().first().id, sentId);
        QCOMPARE(serverReceipts(QStringLiteral("R-3")), 1);

        OfflineWritesBed::goOnline();
        sync();
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("checkout_v1"));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last().value(QStringLiteral("p_client_op_id")).toString(), sentId);
        QCOMPARE(serverReceipts(QStringLiteral("R-3")), 1);
        QCOMPARE(bed.serverRows(QStringLiteral("stock_movements")).size(), 1);
        QCOMPARE(Outbox::pendingCount().value(), 0);
        QCOMPARE(localRowsOf(QStringLiteral("sales_receipts")).size(), 1);
    }

    // Two cashiers on one till: a sale queued while the first was signed in goes out after the
    // second signed in, and a migrated backend records the first as its maker (and seller); the
    // second's own write stays theirs. The sync engine's own push sends them.
    // An online write answered by a server fault with no word of the database's (a 500, 502 or
    // 503 with no code) may have been taken: it is queued under its operation, never refused, and
    // the next push settles it once.
    void serverFaultWithoutCodeIsQueued_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("502") << 502;
        QTest::newRow("503") << 503;
    }
    void serverFaultWithoutCodeIsQueued()
    {
        QFETCH(int, status);
        OfflineWritesBed::goOnline();
        DevBackend::Fault fault;
        fault.status = status;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), fault);
        const QString title = QStringLiteral("Ice %1").arg(status);
        const WriteResult result = runTask(OfflineWrites::addExpense(title, 300, QStringLiteral("Food"), std::nullopt,
                                                                     QDateTime::currentDateTime()));
        QVERIFY(result.queued);
        QCOMPARE(Outbox::pendingCount().value(), 1);
        runTask(SyncEngine::_push());
        QCOMPARE(Outbox::pendingCount().value(), 0);
        int onServer = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("expenses")))
            onServer += v.toObject().value(QStringLiteral("title")).toString() == title;
        QCOMPARE(onServer, 1);
        // A refusal with the database's code is the server's answer: refused, not queued.
        DevBackend::Fault refused;
        refused.status = 400;
        refused.code = QStringLiteral("P0001");
        refused.message = QStringLiteral("refused");
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), refused);
        QVERIFY(failureOfTask(OfflineWrites::addExpense(QStringLiteral("Refused"), 300, QStringLiteral("Food"), std::nullopt,
                                                        QDateTime::currentDateTime())));
        QCOMPARE(Outbox::pendingCount().value(), 0);
    }

    // The published functions cannot refuse a write made for another shop: before one goes out,
    // the member's standing is read, and a member now in another shop is refused as a migrated
    // backend refuses them; nothing reaches either shop.
    void writeForAnotherShopRefusedOnThePublishedForm()
    {
        OfflineWritesBed::goOnline();
        std::optional<QString> standingShop = QStringLiteral("another-shop");
        SyncEngine::setStandingReader([&standingShop]() -> QCoro::Task<std::optional<MemberStanding>> {
            co_return MemberStanding{standingShop, true};
        });
        const auto noReader = qScopeGuard([] { SyncEngine::setStandingReader({}); });
        const std::exception_ptr refused = failureOfTask(OfflineWrites::addExpense(
            QStringLiteral("Moved away"), 300, QStringLiteral("Food"), std::nullopt, QDateTime::currentDateTime()));
        QVERIFY(refused);
        try {
            std::rethrow_exception(refused);
        } catch (const BackendRefusal& r) {
            QCOMPARE(r.code(), QStringLiteral("42501"));
        } catch (...) {
            QFAIL("not refused as a member of another shop");
        }
        const auto titled = [this](const QString& title) {
            int n = 0;
            for (const QJsonValue& v : bed.serverRows(QStringLiteral("expenses")))
                n += v.toObject().value(QStringLiteral("title")).toString() == title;
            return n;
        };
        QCOMPARE(titled(QStringLiteral("Moved away")), 0);
        QCOMPARE(bed.callsOf(QStringLiteral("insert_expense_v2")).size(), 0);
        standingShop = bed.shopId();
        QVERIFY(!runTask(OfflineWrites::addExpense(QStringLiteral("Still here"), 300, QStringLiteral("Food"), std::nullopt,
                                                   QDateTime::currentDateTime()))
                     .queued);
        QCOMPARE(titled(QStringLiteral("Still here")), 1);
    }

    // A queue sent just after the cycle read the member's standing: the member moved to another
    // shop in between. Every queued write reads the standing again before it goes out in the
    // published form, so neither write reaches a shop and both wait, unrefused, for a member of
    // their shop.
    void queuedWriteOfAMemberMovedAfterTheCyclesRead()
    {
        QVERIFY(runTask(OfflineWrites::addExpense(QStringLiteral("Queued before the move"), 300, QStringLiteral("Food"),
                                                  std::nullopt, QDateTime::currentDateTime()))
                    .queued);
        QVERIFY(runTask(OfflineWrites::checkout(sale(bed, QStringLiteral("M-1"), {100}))).queued);
        OfflineWritesBed::goOnline();
        std::optional<QString> standingShop = bed.shopId();
        int reads = 0;
        SyncEngine::setStandingReader([&standingShop, &reads]() -> QCoro::Task<std::optional<MemberStanding>> {
            ++reads;
            co_return MemberStanding{standingShop, true};
        });
        const auto noReader = qScopeGuard([] { SyncEngine::setStandingReader({}); });
        // The cycle's own read, then the move.
        QCOMPARE(runTask(SyncEngine::_freshStanding())->shopId, bed.shopId());
        standingShop = QStringLiteral("another-shop");
        QVERIFY(failureOfTask(SyncEngine::_push()));
        QVERIFY(reads >= 2);
        QCOMPARE(bed.callsOf(QStringLiteral("insert_expense_v2")).size(), 0);
        QCOMPARE(bed.callsOf(QStringLiteral("checkout_v1")).size(), 0);
        QCOMPARE(bed.serverRows(QStringLiteral("expenses")).size(), 0);
        QCOMPARE(serverReceipts(QStringLiteral("M-1")), 0);
        QCOMPARE(Outbox::pendingCount().value(), 2);

        // Back in the shop: both go, once each.
        standingShop = bed.shopId();
        QCOMPARE(runTask(SyncEngine::_push()), 2);
        QCOMPARE(bed.serverRows(QStringLiteral("expenses")).size(), 1);
        QCOMPARE(serverReceipts(QStringLiteral("M-1")), 1);
        QCOMPARE(Outbox::pendingCount().value(), 0);
    }

    // Another member signs in on the till while the standing is read for a queued write: the read
    // answered for the member before, so the write is not sent in the new member's name (the
    // published function would take it into their shop); it waits, not set aside.
    void queuedWriteNotSentWhenTheSessionChangesDuringItsCheck()
    {
        QVERIFY(runTask(OfflineWrites::addExpense(QStringLiteral("Checked for one, sent for another"), 300,
                                                  QStringLiteral("Food"), std::nullopt, QDateTime::currentDateTime()))
                    .queued);
        OfflineWritesBed::goOnline();
        BackendClient* client = BackendClient::shared();
        const QString before = client->accessToken();
        const QString other = bed.backend().accessTokenFor(bed.backend().createUser(
            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@example.com"), QStringLiteral("secret-pass-1")));
        const QString shop = bed.shopId();
        bool switchOnRead = true;
        SyncEngine::setStandingReader([client, other, shop, &switchOnRead]() -> QCoro::Task<std::optional<MemberStanding>> {
            if (std::exchange(switchOnRead, false))
                client->setAccessToken(other);
            co_return MemberStanding{shop, true};
        });
        const auto restore = qScopeGuard([client, before] {
            SyncEngine::setStandingReader({});
            client->setAccessToken(before);
        });
        QVERIFY(failureOfTask(SyncEngine::_push()));
        QCOMPARE(bed.callsOf(QStringLiteral("insert_expense_v2")).size(), 0);
        QCOMPARE(Outbox::pendingCount().value(), 1);
        QCOMPARE(Outbox::failedCount().value(), 0);

        // The member of the shop again: it goes, once.
        client->setAccessToken(before);
        QCOMPARE(runTask(SyncEngine::_push()), 1);
        QCOMPARE(bed.callsOf(QStringLiteral("insert_expense_v2")).size(), 1);
    }

    void writesGoOutInTheirMakersName()
    {
        // The file's own backend is shared again afterwards (the migrated one unshares it as it ends).
        const auto published = qScopeGuard([this] { QVERIFY(bed.start()); });
        DevBackend::Options options;
        options.migratedWrites = true;
        OfflineWritesBed migrated(options);
        QVERIFY(migrated.start());
        migrated.freshShop();
        OfflineWritesBed& bed = migrated;
        QJsonArray items;
        for (int n = 1; n <= 3; ++n)
            items.append(QJsonObject{{"id", bed.itemId(n)}, {"name_mm", QStringLiteral("Item %1").arg(n)}, {"purchase_price", 40}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const QString firstMail = tag + QStringLiteral("-a@example.com");
        const QString first = bed.backend().createUser(firstMail, QStringLiteral("secret-pass-1"));
        const QString second = bed.backend().createUser(tag + QStringLiteral("-b@example.com"), QStringLiteral("secret-pass-1"));
        bed.backend().addMember(bed.shopId(), first, QStringLiteral("staff"));
        bed.backend().addMember(bed.shopId(), second, QStringLiteral("staff"));
        QString signedIn = first;
        Outbox::setMakerSource([&signedIn] { return signedIn; });
        QVERIFY(runTask(OfflineWrites::checkout(sale(bed, QStringLiteral("T-1"), {100}))).queued);
        signedIn = second;
        QVERIFY(runTask(OfflineWrites::addExpense(QStringLiteral("Ice"), 300, QStringLiteral("Food"), std::nullopt,
                                                  QDateTime::currentDateTime()))
                    .queued);

        BackendClient::shared()->setAccessToken(bed.backend().accessTokenFor(second));
        OfflineWritesBed::goOnline();
        const int sent = runTask(SyncEngine::_push());
        BackendClient::shared()->setAccessToken(bed.backend().accessTokenFor(bed.userId()));
        Outbox::setMakerSource({});
        QCOMPARE(sent, 2);

        const QJsonObject receipt = bed.serverRows(QStringLiteral("sales_receipts")).first().toObject();
        QCOMPARE(receipt.value(QStringLiteral("receipt_no")).toString(), QStringLiteral("T-1"));
        QCOMPARE(receipt.value(QStringLiteral("created_by")).toString(), first);
        QCOMPARE(receipt.value(QStringLiteral("created_by_name")).toString(), firstMail);
        QCOMPARE(bed.serverRows(QStringLiteral("stock_movements")).first().toObject().value(QStringLiteral("created_by")).toString(), first);
        QCOMPARE(bed.serverRows(QStringLiteral("expenses")).first().toObject().value(QStringLiteral("created_by")).toString(), second);
    }

    // A refusal online reaches the caller; nothing is written or queued.
    void onlineRefusal()
    {
        OfflineWritesBed::goOnline();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), QJsonArray{QJsonObject{{"id", 501}, {"name", "A"}, {"debt", 1000}}});
        sync();
        QVERIFY(LocalDb::instance().readRow(QStringLiteral("customers"), QStringLiteral("501")));
        const std::exception_ptr e = failureOf([] {
            runTask(OfflineWrites::recordCustomerCreditTxn(false, 501, QStringLiteral("Manual pay debt"), 1500));
        });
        QVERIFY(OfflineWrites::isDebtExceeded(e));
        QCOMPARE(LocalDb::instance().readRow(QStringLiteral("customers"), QStringLiteral("501"))->value(QStringLiteral("debt")).toDouble(),
                 1000.0);
        QCOMPARE(localRowsOf(QStringLiteral("credit_payments")).size(), 0);
        QCOMPARE(Outbox::all().size(), 0);
    }
};

TOLVANE_TEST_MAIN(TestOfflineWritesSync)
#include "tst_offline_writes_sync.moc"
