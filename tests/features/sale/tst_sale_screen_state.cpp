// The sale screen's state without any widget, against the stand-in backend: checkouts (cash,
// credit with part payment and the customer's term, a refused credit sale, a sale stored on the
// device while offline) that reach the backend once with the right totals; a full disk that fails
// a checkout with the cart kept and leaves the till selling once there is space; a sale and its pull
// that only follow the stock of the sold item, with nothing read whole; a held cart parked
// and brought back over another sale; and an unfinished sale brought back by the next screen,
// an item deleted meanwhile dropped.

#include "support/test_support.h"

#include "data/db.h"
#include "data/failure_words.h"
#include "data/local_query.h"
#include "data/sync_engine.h"
#include "features/sale/sale_screen_state.h"
#include "ground/row_value.h"
#include "platform/atomic_file.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_session.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/sales/cart_draft_store.h"
#include "shop/sales/held_cart_store.h"
#include "shop/sales/sale_cart.h"
#include "support/offline_writes_bed.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

class TstSaleScreenState : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    QTemporaryDir m_prefs;
    MemorySecureStore m_sessions;
    std::unique_ptr<AuthClient> m_auth;

    // A state with its first load done; the screen builds no widget for it.
    std::unique_ptr<SaleScreenState> openState()
    {
        auto state = std::make_unique<SaleScreenState>();
        runTask(state->loadInitialData());
        return state;
    }

    static Row rowNamed(const Rows& rows, const char* column, const QString& name)
    {
        for (const Row& r : rows)
            if (RowValue::text(r.value(QLatin1String(column))) == name)
                return r;
        return {};
    }

    static Row item(const SaleScreenState& state, const QString& name)
    {
        return rowNamed(state.catalogue().items(), "name_mm", name);
    }

    // Adds qty pieces of the named item at its price.
    static void add(SaleScreenState& state, const QString& name, double qty)
    {
        const Row row = item(state, name);
        QVERIFY2(!row.isEmpty(), qPrintable(name));
        QVERIFY(state.addLine(row, qty, state.priceFor(row), QString(), std::nullopt));
    }

    QJsonObject serverReceipt(const QString& receiptNo)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("sales_receipts")))
            if (v.toObject().value(QStringLiteral("receipt_no")).toString() == receiptNo)
                return v.toObject();
        return {};
    }

    void syncAll()
    {
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("customers"),
                  QStringLiteral("sales_receipts")});
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_prefs);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        m_auth = std::make_unique<AuthClient>(BackendClient::shared(), &m_sessions, QStringLiteral("sb-test-auth-token"));
        m_auth->setAutoRefresh(false);
        AuthClient::setShared(m_auth.get());
        bed.freshShop();
        runTask(m_auth->adoptSession(*AuthSession::fromJson(bed.backend().sessionFor(bed.userId())), AuthEvent::SignedIn));

        QJsonArray items;
        const QStringList names{QStringLiteral("Tea"), QStringLiteral("Sugar"), QStringLiteral("Coffee"), QStringLiteral("Old soap")};
        for (int n = 0; n < names.size(); ++n)
            items.append(QJsonObject{{"id", bed.itemId(n + 1)}, {"name_mm", names.at(n)}, {"sale_price", 500 * (n + 1)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        QJsonArray moves;
        for (int n = 1; n <= names.size(); ++n)
            moves.append(QJsonObject{{"item_id", bed.itemId(n)}, {"direction", "IN"}, {"qty", 100}, {"reason", "PURCHASE"}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), moves);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"),
                                 QJsonArray{QJsonObject{{"name", "Daw Hla"}, {"debt", 0}, {"credit_term_days", 14}},
                                            QJsonObject{{"name", "U Ba"}, {"debt", 0}}});
        OfflineWritesBed::goOnline();
        syncAll();
    }

    void cleanup()
    {
        // Nothing here may have made a widget.
        QVERIFY(QApplication::allWidgets().isEmpty());
        CartDraftStore(bed.userId()).remove();
        HeldCartStore(bed.userId()).save({});
        OfflineWritesBed::goOnline();
    }

    void cleanupTestCase() { AuthClient::setShared(nullptr); }

    void checkout_data()
    {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("refusal");  // the notice of a refused sale, else empty
        QTest::addColumn<int>("dueInDays");    // -1: no due date
        QTest::newRow("cash") << "CASH" << "" << "" << true << "" << -1;
        QTest::newRow("credit, part paid, the customer's term") << "CREDIT" << "Daw Hla" << "300" << true << "" << 14;
        QTest::newRow("credit without a customer") << "CREDIT" << "" << "" << true << "Please select customer" << -1;
        QTest::newRow("cash, offline") << "CASH" << "U Ba" << "" << false << "" << -1;
    }

    // A sale leaves the cart and the draft once recorded, stays processing until its end, and
    // reaches the backend once with its totals; a refused one stays in the cart.
    void checkout()
    {
        QFETCH(QString, payment);
        QFETCH(QString, customer);
        QFETCH(QString, paid);
        QFETCH(bool, online);
        QFETCH(QString, refusal);
        QFETCH(int, dueInDays);
        auto state = openState();
        add(*state, QStringLiteral("Tea"), 2);    // 1,000
        add(*state, QStringLiteral("Sugar"), 1);  // 1,000
        state->cart().setPaymentType(payment);
        if (!customer.isEmpty())
            state->chooseCustomer(rowNamed(state->customers(), "name", customer));
        state->cart().setAmountPaidText(paid);
        state->cart().setDiscountText(QStringLiteral("100"));
        if (!online)
            OfflineWritesBed::goOffline();
        const qsizetype before = bed.serverRows(QStringLiteral("sales_receipts")).size();
        QSignalSpy notices(state.get(), &SaleScreenState::notice);

        const SaleScreenState::CheckoutRecord record = runTask(state->recordSale());
        if (!refusal.isEmpty()) {
            QCOMPARE(record.outcome, SaleScreenState::CheckoutRecord::Outcome::Refused);
            QCOMPARE(notices.count(), 1);
            QCOMPARE(notices.at(0).at(0).toString(), refusal);
            QCOMPARE(state->cart().lineCount(), 2);
            QVERIFY(!state->isProcessing());
            return;
        }
        QCOMPARE(record.outcome, SaleScreenState::CheckoutRecord::Outcome::Recorded);
        QCOMPARE(record.queued, !online);
        QVERIFY(state->cart().isEmpty());
        QVERIFY(!CartDraftStore(bed.userId()).load());
        QVERIFY(state->isProcessing());
        QCOMPARE(state->processedCount(), 2);
        runTask(state->endCheckout());
        QVERIFY(!state->isProcessing());
        QCOMPARE(state->todayReceiptCount(), int(before) + 1);

        if (!online) {
            OfflineWritesBed::goOnline();
            syncAll();
        }
        QCOMPARE(bed.serverRows(QStringLiteral("sales_receipts")).size(), before + 1);
        const QJsonObject receipt = serverReceipt(record.receiptNo);
        QCOMPARE(RowValue::number(receipt.value("total")), 1900.0);
        QCOMPARE(receipt.value("payment_type").toString(), payment);
        if (payment == u"CREDIT")
            QCOMPARE(RowValue::number(receipt.value("amount_paid")), paid.toDouble());
        QCOMPARE(receipt.value("lines").toArray().size(), 2);
        QCOMPARE(receipt.value("due_date").toString().left(10),
                 dueInDays < 0 ? QString() : QDate::currentDate().addDays(dueInDays).toString(Qt::ISODate));
    }

    // With the device's copy synced, an online sale and the pull that brings the server's copy of
    // it change only the stock of its item: the screen follows it (at the sale's end and at the
    // reload after the pull) without reading, sorting or indexing the items whole, and the app's
    // copy of the items is not read whole again either.
    void aSaleAndItsPullFollowOnlyTheStock()
    {
        SyncStatus synced;
        synced.lastSyncedAt = QDateTime::currentDateTime();
        SyncEngine::status().set(synced);
        auto state = openState();
        const int wholeLoads = state->wholeItemLoads();
        const int catalogueReads = ItemCatalogue::shared().wholeReads();
        const QString sugarId = RowValue::text(item(*state, QStringLiteral("Sugar")).value("id"));
        const double onHand = item(*state, QStringLiteral("Sugar")).value("current_qty").toDouble();
        const double sold = state->catalogue().soldQty().value(sugarId);
        add(*state, QStringLiteral("Sugar"), 3);
        QCOMPARE(runTask(state->recordSale()).outcome, SaleScreenState::CheckoutRecord::Outcome::Recorded);
        runTask(state->endCheckout());
        syncAll();  // the server's copy of the sale takes the place of its rows here
        runTask(state->loadItemsOnly(true));
        QCOMPARE(item(*state, QStringLiteral("Sugar")).value("current_qty").toDouble(), onHand - 3);
        QCOMPARE(state->catalogue().soldQty().value(sugarId), sold + 3);
        QCOMPARE(state->wholeItemLoads(), wholeLoads);
        QCOMPARE(ItemCatalogue::shared().wholeReads(), catalogueReads);
        SyncEngine::status().set(SyncStatus{});
    }

    // A full disk fails the checkout, names the full disk and keeps the cart; once there is
    // space again the till sells, online and offline, without a restart.
    void fullDiskThenSpace()
    {
        auto state = openState();
        add(*state, QStringLiteral("Tea"), 2);
        add(*state, QStringLiteral("Sugar"), 1);
        QSignalSpy notices(state.get(), &SaleScreenState::notice);
        AtomicFile::setWriteFaultForTest(QFileDevice::ResourceError);
        const SaleScreenState::CheckoutRecord failed = runTask(state->recordSale());
        AtomicFile::setWriteFaultForTest(std::nullopt);
        QCOMPARE(failed.outcome, SaleScreenState::CheckoutRecord::Outcome::Failed);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Sale could not be completed: ") + FailureWords::diskFull().en);
        QCOMPARE(state->cart().lineCount(), 2);
        QVERIFY(!state->isProcessing());

        for (const bool online : {true, false}) {
            if (!online) {
                OfflineWritesBed::goOffline();
                add(*state, QStringLiteral("Coffee"), 1);
            }
            const SaleScreenState::CheckoutRecord record = runTask(state->recordSale());
            QCOMPARE(record.outcome, SaleScreenState::CheckoutRecord::Outcome::Recorded);
            QCOMPARE(record.queued, !online);
            QVERIFY(state->cart().isEmpty());
            runTask(state->endCheckout());
        }
        QCOMPARE(notices.count(), 1);
    }

    // A held cart leaves the cart for the held list (on the device too) and comes back over
    // another sale, with its customer and that customer's last receipt read again.
    void holdAndResume()
    {
        auto state = openState();
        add(*state, QStringLiteral("Coffee"), 3);
        state->chooseCustomer(rowNamed(state->customers(), "name", QStringLiteral("Daw Hla")));
        QSignalSpy changed(state.get(), &SaleScreenState::changed);
        state->holdCart();
        QVERIFY(state->cart().isEmpty());
        QVERIFY(!state->cart().customer());
        QCOMPARE(state->heldCarts().size(), 1);
        QCOMPARE(HeldCartStore(bed.userId()).load().size(), 1);
        QVERIFY(changed.count() >= 1);

        add(*state, QStringLiteral("Sugar"), 1);
        QSignalSpy settled(state.get(), &SaleScreenState::lastReceiptSettled);
        runTask(state->resumeHeldCart(state->heldCarts().at(0)));
        QCOMPARE(state->cart().lineCount(), 1);
        QCOMPARE(RowValue::text(state->cart().lines().at(0).item.value("name_mm")), QStringLiteral("Coffee"));
        QCOMPARE(state->cart().lines().at(0).qty, 3.0);
        QCOMPARE(RowValue::text(state->cart().customer()->value("name")), QStringLiteral("Daw Hla"));
        QVERIFY(state->heldCarts().isEmpty());
        QVERIFY(HeldCartStore(bed.userId()).load().isEmpty());
        QCOMPARE(settled.count(), 1);
        state->cart().resetSale();
    }

    void draftBroughtBack_data()
    {
        QTest::addColumn<bool>("deleteOne");
        QTest::addColumn<QString>("message");
        QTest::newRow("every line") << false << "Your unfinished sale was brought back.";
        QTest::newRow("an item deleted meanwhile")
            << true << "Your unfinished sale was brought back. 1 item(s) were dropped because they no longer exist.";
    }

    // The unfinished sale of a closed screen comes back with the next screen's first load.
    void draftBroughtBack()
    {
        QFETCH(bool, deleteOne);
        QFETCH(QString, message);
        {
            auto state = openState();
            add(*state, QStringLiteral("Tea"), 1);
            add(*state, QStringLiteral("Old soap"), 2);
            state->chooseCustomer(rowNamed(state->customers(), "name", QStringLiteral("U Ba")));
        }  // closing writes the draft
        QCOMPARE(CartDraftStore(bed.userId()).load()->lines.size(), 2);
        if (deleteOne) {
            runTask(BackendClient::shared()->restUpdate(QStringLiteral("items"), QJsonObject{{"is_deleted", true}},
                                                        {{QStringLiteral("id"), QStringLiteral("eq.") + bed.itemId(4)}}));
            syncAll();
        }
        auto state = std::make_unique<SaleScreenState>();
        QSignalSpy restored(state.get(), &SaleScreenState::draftRestored);
        QSignalSpy notices(state.get(), &SaleScreenState::notice);
        runTask(state->loadInitialData());
        QCOMPARE(restored.count(), 1);
        QCOMPARE(state->cart().lineCount(), deleteOne ? 1 : 2);
        QCOMPARE(RowValue::text(state->cart().customer()->value("name")), QStringLiteral("U Ba"));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), message);
        state->cart().resetSale();
    }
};

TOLVANE_TEST_MAIN(TstSaleScreenState)
#include "tst_sale_screen_state.moc"
