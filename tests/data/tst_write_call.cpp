// Every kind of offline write, online and from the queue, against the backend's two forms: its
// published functions (which take no parameter they do not list, and answer one they lack with
// 404 PGRST202 without running) and a migrated backend's (which also take the write's shop and
// maker). Each write runs on the server once and is never set aside over the form.

#include "support/test_support.h"

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/outbox_kind.h"
#include "data/sync_engine.h"
#include "data/write_call.h"
#include "ground/failures.h"
#include "dev_rpc_signatures.h"
#include "dev_store.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>
#include <QSet>
#include <QUuid>

#include <memory>

namespace {

const QString kRestockRow = QStringLiteral("6a7d2c1e-4b5f-4e3a-9c8d-1f2e3d4c5b6a");
const QString kShift = QStringLiteral("0b1c2d3e-4f50-4617-8a9b-0c1d2e3f4a5b");
constexpr int kCustomer = 501;
constexpr int kSupplier = 701;
constexpr int kCategory = 801;
constexpr int kSubcategory = 901;

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QSet<QString> keysOf(const QJsonObject& call)
{
    const QStringList keys = call.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

}  // namespace

class TestWriteCall : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OfflineWritesBed> bed;

    // A stand-in of the given form with a shop holding what every kind of write needs: three
    // items, a customer, a supplier, a category with a sub-category, a restock line, and (for a
    // close) an open shift.
    bool startShop(bool migrated, bool openShift)
    {
        bed.reset();
        DevBackend::Options options;
        options.migratedWrites = migrated;
        bed = std::make_unique<OfflineWritesBed>(options);
        if (!bed->start())
            return false;
        bed->freshShop();
        Outbox::setMakerSource([this] { return bed->userId(); });
        const QString shop = bed->shopId();
        QJsonArray items;
        for (int n = 1; n <= 3; ++n)
            items.append(QJsonObject{{"id", bed->itemId(n)}, {"name_mm", QStringLiteral("Item %1").arg(n)},
                                     {"purchase_price", 40}, {"sale_price", 100}, {"category", "Drinks"}});
        DevBackend& backend = bed->backend();
        backend.insertRows(shop, QStringLiteral("items"), items);
        backend.insertRows(shop, QStringLiteral("customers"),
                           QJsonArray{QJsonObject{{"id", kCustomer}, {"name", "Daw Hla"}, {"debt", 1000}, {"is_deleted", false}}});
        backend.insertRows(shop, QStringLiteral("suppliers"),
                           QJsonArray{QJsonObject{{"id", kSupplier}, {"name", "U Ba"}, {"debt", 1000}, {"is_deleted", false}}});
        backend.insertRows(shop, QStringLiteral("categories"),
                           QJsonArray{QJsonObject{{"id", kCategory}, {"name", "Drinks"}, {"is_active", true}}});
        backend.insertRows(shop, QStringLiteral("subcategories"),
                           QJsonArray{QJsonObject{{"id", kSubcategory}, {"category_id", kCategory}, {"name", "Cold"},
                                                  {"is_active", true}, {"sort_order", 0}},
                                      QJsonObject{{"id", kSubcategory + 1}, {"category_id", kCategory}, {"name", "Warm"},
                                                  {"is_active", true}, {"sort_order", 1}}});
        backend.insertRows(shop, QStringLiteral("restock_items"),
                           QJsonArray{QJsonObject{{"id", kRestockRow}, {"name", "Soap"}, {"is_done", true}}});
        if (openShift)
            backend.insertRows(shop, QStringLiteral("shift_sessions"),
                               QJsonArray{QJsonObject{{"id", kShift}, {"opened_at", "2026-03-01T08:00:00.000Z"},
                                                      {"opening_float", 5000}, {"closed_at", QJsonValue::Null}}});
        backend.clearRequests();
        return true;
    }

    // Makes one write of the kind; answers whether it was queued.
    bool write(OutboxKind kind)
    {
        const QDateTime now = QDateTime::currentDateTime();
        switch (kind) {
        case OutboxKind::checkout: {
            OfflineWrites::CheckoutInput s;
            s.receiptNo = QStringLiteral("R-") + newUuid().left(6);
            s.paymentType = QStringLiteral("CASH");
            s.tender = QStringLiteral("CASH");
            s.customerName = QStringLiteral("Walk-in");
            s.createdAt = QDateTime::currentDateTimeUtc();
            CheckoutLine line;
            line.itemId = bed->itemId(1);
            line.name = QStringLiteral("Item 1");
            line.qty = 1;
            line.salePrice = 100;
            line.lineTotal = 100;
            line.unitCost = 40;
            s.lines << line;
            s.subtotal = s.total = 100;
            return runTask(OfflineWrites::checkout(s)).queued;
        }
        case OutboxKind::stockIn:
            return runTask(OfflineWrites::stockIn(bed->itemId(1), 5, 40, QStringLiteral("CASH"), QJsonValue::Null,
                                                  QStringLiteral("in"), false, 0))
                .queued;
        case OutboxKind::adjustStock:
            return runTask(OfflineWrites::adjustStock(10, bed->itemId(1), QStringLiteral("recount"), 12)).queued;
        case OutboxKind::expense:
            return runTask(OfflineWrites::addExpense(QStringLiteral("Ice"), 300, QStringLiteral("Food"), std::nullopt, now)).queued;
        case OutboxKind::createItem: {
            NewItem item;
            item.name = QStringLiteral("Tea");
            item.salePrice = 500;
            item.openingQty = 4;
            return runTask(OfflineWrites::createItem(item)).result.queued;
        }
        case OutboxKind::updateItem:
            return runTask(OfflineWrites::updateItem(bed->itemId(2), QJsonObject{{"name_mm", "Item two"}})).queued;
        case OutboxKind::createCustomer:
            return runTask(OfflineWrites::createCustomer(QStringLiteral("Daw Mya"), QStringLiteral("09"), std::nullopt,
                                                         QStringLiteral("RETAIL")))
                .result.queued;
        case OutboxKind::updateCustomer:
            return runTask(OfflineWrites::updateCustomer(kCustomer, QJsonObject{{"phone", "0911"}})).queued;
        case OutboxKind::createSupplier:
            return runTask(OfflineWrites::createSupplier(QStringLiteral("U Hla"), QStringLiteral("09"), std::nullopt)).result.queued;
        case OutboxKind::updateSupplier:
            return runTask(OfflineWrites::updateSupplier(kSupplier, QJsonObject{{"phone", "0922"}})).queued;
        case OutboxKind::customerCreditTxn:
            return runTask(OfflineWrites::recordCustomerCreditTxn(false, kCustomer, QStringLiteral("paid"), 400)).queued;
        case OutboxKind::supplierCreditTxn:
            return runTask(OfflineWrites::recordSupplierCreditTxn(true, kSupplier, QStringLiteral("bought"), 400)).queued;
        case OutboxKind::addRestockItems: {
            RestockLine line;
            line.name = QStringLiteral("Rice");
            line.qty = 2;
            return runTask(OfflineWrites::addRestockItems({line})).result.queued;
        }
        case OutboxKind::updateRestockItem:
            return runTask(OfflineWrites::updateRestockItem(kRestockRow, QJsonObject{{"qty", 3}})).queued;
        case OutboxKind::setRestockDone:
            return runTask(OfflineWrites::setRestockDone(kRestockRow, false)).queued;
        case OutboxKind::deleteRestockItem:
            return runTask(OfflineWrites::deleteRestockItem(kRestockRow)).queued;
        case OutboxKind::clearRestockDone:
            return runTask(OfflineWrites::clearRestockDone()).result.queued;
        case OutboxKind::upsertCategory:
            return runTask(OfflineWrites::createCategory(QStringLiteral("Snacks"))).result.queued;
        case OutboxKind::renameCategory:
            return runTask(OfflineWrites::renameCategory(kCategory, QStringLiteral("Cold drinks"), QStringLiteral("Drinks"))).queued;
        case OutboxKind::deleteCategory:
            return runTask(OfflineWrites::deleteCategory(kCategory)).result.queued;
        case OutboxKind::upsertSubcategory:
            return runTask(OfflineWrites::createSubcategory(kCategory, QStringLiteral("Hot"), 2)).result.queued;
        case OutboxKind::renameSubcategory:
            return runTask(OfflineWrites::renameSubcategory(QStringLiteral("Drinks"), kSubcategory, QStringLiteral("Iced"),
                                                            QStringLiteral("Cold")))
                .queued;
        case OutboxKind::deleteSubcategory:
            return runTask(OfflineWrites::deleteSubcategory(kSubcategory)).result.queued;
        case OutboxKind::reorderSubcategories:
            return runTask(OfflineWrites::reorderSubcategories({kSubcategory + 1, kSubcategory})).queued;
        case OutboxKind::openShift:
            return runTask(OfflineWrites::openShift(newUuid(), 5000, QStringLiteral("morning"))).queued;
        case OutboxKind::closeShift:
            return runTask(OfflineWrites::closeShift(kShift, 5000, 5000, QJsonObject{}, QStringLiteral("evening"))).queued;
        case OutboxKind::applyStockTake: {
            StockTakeLine line;
            line.itemId = bed->itemId(1);
            line.systemQty = 10;
            line.countedQty = 12;
            return runTask(OfflineWrites::applyStockTake({line}, QStringLiteral("count"), now, newUuid())).queued;
        }
        case OutboxKind::unknown:
            break;
        }
        qFatal("no write of that kind");
    }

    // How many operations the backend ran under opId.
    int ranUnder(const QString& opId)
    {
        const auto found = bed->backend().store().query(QStringLiteral("SELECT COUNT(*) FROM _client_ops WHERE op_id = ?"), {opId});
        return found.isEmpty() ? 0 : found.first().value(0).toInt();
    }

private slots:
    void init() { WriteCall::forget(); }

    void cleanupTestCase()
    {
        Outbox::setMakerSource({});
        bed.reset();
    }

    // Each kind of write, online and queued, against each form: it runs once on the server and
    // nothing is left queued or set aside. Against the published form the call that reaches the
    // function names only its published parameters, under the operation id the write was given;
    // a migrated backend gets the write's shop (and a queued write its maker) in one call.
    void everyWriteReachesEitherForm_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("migrated");
        for (int k = 0; k < OutboxKindName::kCount; ++k) {
            const auto kind = OutboxKind(k);
            if (kind == OutboxKind::unknown)
                continue;
            for (const bool queued : {false, true}) {
                for (const bool migrated : {false, true})
                    QTest::addRow("%s, %s, %s", qPrintable(OutboxKindName::wire(kind)), queued ? "queued" : "online",
                                  migrated ? "migrated" : "published")
                        << k << queued << migrated;
            }
        }
    }
    void everyWriteReachesEitherForm()
    {
        QFETCH(int, kind);
        QFETCH(bool, queued);
        QFETCH(bool, migrated);
        const auto writeKind = OutboxKind(kind);
        const QString function = OutboxKindName::function(writeKind);
        QVERIFY(startShop(migrated, writeKind == OutboxKind::closeShift));

        bool wentToTheQueue = false;
        if (!queued)
            OfflineWritesBed::goOnline();
        const std::exception_ptr failure = failureOf([&] { wentToTheQueue = write(writeKind); });
        QVERIFY2(!failure, qPrintable(failureText(failure)));
        QCOMPARE(wentToTheQueue, queued);
        if (queued) {
            QCOMPARE(Outbox::all().size(), 1);
            OfflineWritesBed::goOnline();
            QCOMPARE(runTask(SyncEngine::_push()), 1);
        }
        Outbox::refreshCounts();
        QVERIFY2(Outbox::failedCount().value() == 0, qPrintable(Outbox::all().value(0).lastError.value_or(QString())));
        QCOMPARE(Outbox::all().size(), 0);

        const QList<QJsonObject> calls = bed->sentCallsOf(function);
        QVERIFY(!calls.isEmpty());
        const QString opId = calls.first().value(QStringLiteral("p_client_op_id")).toString();
        QVERIFY(!opId.isEmpty());
        for (const QJsonObject& call : calls)
            QCOMPARE(call.value(QStringLiteral("p_client_op_id")).toString(), opId);
        QCOMPARE(ranUnder(opId), 1);

        const std::optional<DevRpcSignatures::Signature> signature =
            migrated ? DevRpcSignatures::migrated(function) : DevRpcSignatures::published(function);
        QVERIFY(signature);
        const QStringList listed = signature->required + signature->optional;
        const QSet<QString> known(listed.cbegin(), listed.cend());
        const QSet<QString> sent = keysOf(calls.last());
        QVERIFY2(known.contains(sent), qPrintable(QStringList(sent.cbegin(), sent.cend()).join(u' ')));
        // Every published parameter goes out, null where the write has no value.
        const std::optional<DevRpcSignatures::Signature> ownList = DevRpcSignatures::published(function);
        for (const QString& name : ownList->required + ownList->optional)
            QVERIFY2(sent.contains(name), qPrintable(name));
        if (migrated) {
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls.first().value(QStringLiteral("p_shop_id")).toString(), bed->shopId());
            if (queued)
                QCOMPARE(calls.first().value(QStringLiteral("p_made_by")).toString(), bed->userId());
        } else {
            // The first call named the write's shop and was found by no function; the second,
            // under the same id, had the published parameters alone. The function is known now.
            QCOMPARE(calls.size(), 2);
            QVERIFY(calls.first().contains(QStringLiteral("p_shop_id")));
            QVERIFY(!sent.contains(QStringLiteral("p_shop_id")) && !sent.contains(QStringLiteral("p_made_by")));
            QVERIFY(WriteCall::publishedOnly(*BackendClient::shared(), function));
        }
    }

    // Once a function is known to take its published parameters only, the next writes of it go
    // straight to that form; other functions are still tried with the write's shop first.
    void theFormIsRememberedPerFunction()
    {
        QVERIFY(startShop(false, false));
        OfflineWritesBed::goOnline();
        QVERIFY(!write(OutboxKind::expense));
        QVERIFY(!write(OutboxKind::expense));
        QVERIFY(!write(OutboxKind::expense));
        QCOMPARE(bed->sentCallsOf(QStringLiteral("insert_expense_v2")).size(), 4);
        QCOMPARE(bed->serverRows(QStringLiteral("expenses")).size(), 3);
        QVERIFY(!write(OutboxKind::updateSupplier));
        QCOMPARE(bed->sentCallsOf(QStringLiteral("update_supplier_v1")).size(), 2);

        // Queued writes of a known function go out in one call each.
        OfflineWritesBed::goOffline();
        QVERIFY(write(OutboxKind::expense));
        QVERIFY(write(OutboxKind::expense));
        OfflineWritesBed::goOnline();
        QCOMPARE(runTask(SyncEngine::_push()), 2);
        QCOMPARE(bed->sentCallsOf(QStringLiteral("insert_expense_v2")).size(), 6);
        QCOMPARE(bed->serverRows(QStringLiteral("expenses")).size(), 5);
    }

    // The answer of the published form's call is lost after the backend ran it: the write is
    // queued under the id it was sent with, and the queue settles it once, in the published form.
    void aLostAnswerOfThePublishedFormIsSettledOnce()
    {
        QVERIFY(startShop(false, false));
        OfflineWritesBed::goOnline();
        DevBackend::Fault lost;
        lost.dropConnection = true;
        lost.applyBeforeDrop = true;
        bed->backend().injectFault(QStringLiteral("/rest/v1/rpc/insert_expense_v2"), lost);
        QVERIFY(write(OutboxKind::expense));
        const QString opId = Outbox::all().first().id;
        QCOMPARE(ranUnder(opId), 1);

        OfflineWritesBed::goOnline();
        QCOMPARE(runTask(SyncEngine::_push()), 1);
        Outbox::refreshCounts();
        QCOMPARE(Outbox::all().size(), 0);
        QCOMPARE(ranUnder(opId), 1);
        QCOMPARE(bed->serverRows(QStringLiteral("expenses")).size(), 1);
        const QList<QJsonObject> calls = bed->sentCallsOf(QStringLiteral("insert_expense_v2"));
        QCOMPARE(calls.size(), 3);
        QVERIFY(!calls.last().contains(QStringLiteral("p_shop_id")));
    }

    // A refusal of the write itself is not taken for the form: a debt payment above the debt
    // reaches the caller once, after the published form was found, and nothing is written.
    void aRefusalOfTheWriteReachesTheCaller()
    {
        QVERIFY(startShop(false, false));
        OfflineWritesBed::goOnline();
        const std::exception_ptr e = failureOf([] {
            runTask(OfflineWrites::recordCustomerCreditTxn(false, kCustomer, QStringLiteral("too much"), 5000));
        });
        QVERIFY(OfflineWrites::isDebtExceeded(e));
        QCOMPARE(bed->sentCallsOf(QStringLiteral("record_customer_credit_txn_v2")).size(), 2);
        QCOMPARE(bed->serverRows(QStringLiteral("credit_payments")).size(), 0);
        QCOMPARE(Outbox::all().size(), 0);
    }
};

TOLVANE_TEST_MAIN(TestWriteCall)
#include "tst_write_call.moc"
