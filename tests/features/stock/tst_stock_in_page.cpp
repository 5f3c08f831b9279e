// The Stock IN tab against the stand-in backend: receipts by piece and by pack, on cash and on
// supplier credit, online and queued offline; a receipt whose second line was refused is
// finished by writing only that line; quantities past the limits are refused; the cost is
// pre-filled only for a member who may see cost prices.

#include "support/test_support.h"

#include "core/services/role_service.h"
#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_query.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "features/stock/stock_in_page.h"
#include "ground/whole_list_passes.h"
#include "l10n/app_language.h"
#include "platform/backend/backend_client.h"
#include "support/local_rows.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/timed_keys.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/searchable_select_field.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>


class TestStockInPage : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    void seedServer()
    {
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("items"),
            QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Cola"}, {"category", "Drinks"}, {"purchase_price", 80},
                                   {"sale_price", 100}, {"pack_size", 12}, {"pack_unit", "box"}, {"barcode", "8851000011"},
                                   {"pack_barcode", "8851000022"}, {"is_deleted", false}},
                       QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "Rice"}, {"category", "Food"}, {"purchase_price", 1500},
                                   {"sale_price", 1800}, {"barcode", "8851000048"}, {"is_deleted", false}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", "Aung Supplies"}, {"debt", 500}, {"is_deleted", false}},
                                            QJsonObject{{"name", "Gone Ltd"}, {"debt", 0}, {"is_deleted", true}}});
        // Supplier ids are numbered over all shops.
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("suppliers"))) {
            const QString id = QString::number(v[QStringLiteral("id")].toInteger());
            if (v[QStringLiteral("name")].toString() == u"Aung Supplies")
                m_supplierId = id;
            else
                m_goneId = id;
        }
    }
    QString m_supplierId;
    QString m_goneId;

    std::unique_ptr<StockInPage> openPage(QSize size = QSize(420, 860))
    {
        auto page = PageDriving::shown(std::make_unique<StockInPage>(), size);
        QSignalSpy loaded(page.get(), &StockInPage::loaded);
        if (page->isLoading())
            [&] { QVERIFY(loaded.count() > 0 || loaded.wait(10000)); }();
        return page;
    }

    double serverStock(int item)
    {
        const QJsonValue answer = runTask(BackendClient::shared()->rpc(QStringLiteral("item_stock_balances_v1")));
        for (const QJsonValue& v : answer.toArray())
            if (v[QStringLiteral("item_id")].toString() == bed.itemId(item))
                return v[QStringLiteral("qty")].toDouble();
        return 0;
    }

    double serverDebt()
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("suppliers")))
            if (QString::number(v[QStringLiteral("id")].toInteger()) == m_supplierId)
                return v[QStringLiteral("debt")].toDouble();
        return -1;
    }

    void syncOrFail()
    {
        const std::exception_ptr failure = failureOf(
            [&] { bed.sync({QStringLiteral("items"), QStringLiteral("suppliers"), QStringLiteral("stock_movements")}); });
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                QFAIL(e.what());
            }
        }
    }

    static Row rowWithId(const Rows& rows, const QString& id)
    {
        for (const Row& r : rows)
            if (r.value(QStringLiteral("id")).toVariant().toString() == id)
                return r;
        return {};
    }

    // Fills the form and presses ADD STOCK; waits for the receipt to end.
    void receive(StockInPage& page, int item, const QString& qty, const QString& cost, bool byPack, bool credit)
    {
        page.applyItemSelection(rowWithId(page.items(), bed.itemId(item)));
        if (byPack)
            page.packChip()->click();
        page.setPaymentType(credit ? QStringLiteral("CREDIT") : QStringLiteral("CASH"));
        if (credit)
            page.setSupplier(rowWithId(page.suppliers(), m_supplierId));
        PageDriving::typeInto(page.quantityInput(), qty);
        PageDriving::typeInto(page.costInput(), cost);
        QSignalSpy done(&page, &StockInPage::stockInFinished);
        page.addButton()->click();
        QVERIFY(done.count() > 0 || done.wait(30000));
    }

private slots:
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.freshShop();
        seedServer();
        OfflineWritesBed::goOnline();
        StaffAccess admin;
        admin.role = QStringLiteral("admin");
        RoleService::notifier().set(admin);
    }

    // Read from the server before the copy is synced (a first sign-in's pull under way), the
    // items take their stock on a worker: the load makes no pass over the list on the UI thread.
    void serverLoadPutsStockInOffTheUiThread()
    {
        SyncEngine::status().set(SyncStatus{});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(2)}, {"direction", "IN"}, {"reason", "PURCHASE"},
                                                        {"qty", 7}, {"payment_type", "CASH"}}});
        bed.backend().clearRequests();
        const int passes = WholeListPasses::onUiThread();
        auto page = openPage();
        QVERIFY(bed.backend().requestCount(QStringLiteral("/rest/v1/items")) > 0);
        QCOMPARE(WholeListPasses::onUiThread(), passes);
        QCOMPARE(page->items().size(), 2);
        QCOMPARE(rowWithId(page->items(), bed.itemId(2)).value(QStringLiteral("current_qty")).toDouble(), 7.0);
        QCOMPARE(rowWithId(page->items(), bed.itemId(1)).value(QStringLiteral("current_qty")).toDouble(), 0.0);
    }

    // By piece on cash, then 3 packs of 12 at 1000 on supplier credit: two writes of 12 at 84
    // and 24 at 83, stock up by 36 and the supplier's debt by 3000.
    void receivesByPieceAndByPackOnline()
    {
        auto page = openPage();
        QCOMPARE(page->items().size(), 2);
        QCOMPARE(page->activeSuppliers().size(), 1);  // the deleted supplier is not offered
        QCOMPARE(page->suppliersById().value(m_goneId), QStringLiteral("Gone Ltd"));
        page->applyItemSelection(rowWithId(page->items(), bed.itemId(1)));
        QCOMPARE(page->costInput()->text(), QStringLiteral("80"));  // the item's cost, pre-filled

        receive(*page, 2, QStringLiteral("10"), QStringLiteral("1500"), false, false);
        QCOMPARE(PageDriving::barText(page.get()), QString());
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 1);
        QCOMPARE(serverStock(2), 10.0);
        QVERIFY(!page->selectedItem());  // the form starts afresh

        receive(*page, 1, QStringLiteral("3"), QStringLiteral("1000"), true, true);
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("stock_in_v2"));
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[1][QStringLiteral("p_qty")].toInt(), 12);
        QCOMPARE(calls[1][QStringLiteral("p_price")].toDouble(), 84.0);
        QCOMPARE(calls[2][QStringLiteral("p_qty")].toInt(), 24);
        QCOMPARE(calls[2][QStringLiteral("p_price")].toDouble(), 83.0);
        QCOMPARE(calls[2][QStringLiteral("p_note")].toString(), QStringLiteral("3 × box (12)"));
        QCOMPARE(calls[2][QStringLiteral("p_payment_type")].toString(), QStringLiteral("CREDIT"));
        QCOMPARE(serverStock(1), 36.0);
        QCOMPARE(serverDebt(), 500.0 + 3000.0);
        QCOMPARE(page->paymentType(), QStringLiteral("CASH"));
    }

    // A supplier added on another device after the tab opened is offered once a sync brings it
    // to this device, without opening the tab again.
    void supplierAddedElsewhereIsOffered()
    {
        syncOrFail();
        auto page = openPage();
        QCOMPARE(page->activeSuppliers().size(), 1);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", "Myint Trading"}, {"debt", 0}, {"is_deleted", false}}});
        syncOrFail();
        QTRY_COMPARE_WITH_TIMEOUT(page->activeSuppliers().size(), 2, 20000);
        QStringList names;
        for (const Row& s : page->activeSuppliers())
            names << s.value(QStringLiteral("name")).toString();
        QVERIFY2(names.contains(QStringLiteral("Myint Trading")), qPrintable(names.join(u',')));
    }

    // Offline the same pack receipt is queued: local stock and debt change at once, and after
    // the sync the server holds it once.
    void packReceiptOfflineThenSynced()
    {
        syncOrFail();
        OfflineWritesBed::goOffline();
        QCOMPARE(localRowsOf(QStringLiteral("items")).size(), 2);
        auto page = openPage();
        QCOMPARE(PageDriving::barText(page.get()), QString());
        QCOMPARE(page->items().size(), 2);
        receive(*page, 1, QStringLiteral("3"), QStringLiteral("1000"), true, true);
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 0);
        QCOMPARE(Outbox::all().size(), 2);
        double local = 0;
        for (const Row& m : localRowsOf(QStringLiteral("stock_movements")))
            if (m.value(QStringLiteral("item_id")).toString() == bed.itemId(1))
                local += m.value(QStringLiteral("qty")).toDouble();
        QCOMPARE(local, 36.0);
        QCOMPARE(localRowOf(QStringLiteral("suppliers"), m_supplierId).value(QStringLiteral("debt")).toDouble(), 3500.0);

        OfflineWritesBed::goOnline();
        syncOrFail();
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 2);
        QCOMPARE(serverStock(1), 36.0);
        QCOMPARE(serverDebt(), 3500.0);
        bed.sync({QStringLiteral("stock_movements")});  // a second sync sends nothing again
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 2);
    }

    // The second pack line is refused: ADD STOCK again sends only that line.
    void retryWritesOnlyTheLineLeft()
    {
        auto page = openPage();
        DevBackend::Fault refusal = StandInSession::refused(400, QStringLiteral("P0001"), QStringLiteral("INVALID_AMOUNT: try later"));
        refusal.skip = 1;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/stock_in_v2"), refusal);
        receive(*page, 1, QStringLiteral("3"), QStringLiteral("1000"), true, true);
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Stock IN error: ")));
        QCOMPARE(page->linesWritten(), 1);
        QVERIFY(page->selectedItem());  // everything stays for another try
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 2);

        QSignalSpy done(page.get(), &StockInPage::stockInFinished);
        page->addButton()->click();
        QVERIFY(done.count() > 0 || done.wait(30000));
        const QList<QJsonObject> calls = bed.callsOf(QStringLiteral("stock_in_v2"));
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[2][QStringLiteral("p_qty")].toInt(), 24);
        QCOMPARE(serverStock(1), 36.0);
        QCOMPARE(serverDebt(), 3500.0);
        QCOMPARE(page->linesWritten(), 0);
    }

    // A change after a partial write makes another receipt, written whole.
    void changedReceiptStartsAfresh()
    {
        auto page = openPage();
        DevBackend::Fault refusal = StandInSession::refused(400, QStringLiteral("P0001"), QStringLiteral("INVALID_AMOUNT: try later"));
        refusal.skip = 1;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/stock_in_v2"), refusal);
        receive(*page, 1, QStringLiteral("3"), QStringLiteral("1000"), true, true);
        QCOMPARE(page->linesWritten(), 1);
        PageDriving::typeInto(page->quantityInput(), QStringLiteral("2"));  // 2 packs: 24 pieces at 1000/12
        QSignalSpy done(page.get(), &StockInPage::stockInFinished);
        page->addButton()->click();
        QVERIFY(done.count() > 0 || done.wait(30000));
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 2 + 2);
        QCOMPARE(serverStock(1), 12.0 + 24.0);
    }

    // The cost input shows the item's purchase price (per piece, per pack) to the admin only. A
    // staff member, even one allowed every module, types it: nothing is filled in, and a cost
    // typed for one mode is not carried to the other. The sell price may be changed by whoever
    // may edit items on the Stock tab (the admin, staff with the stock module); for other staff,
    // who reach Stock IN all the same, it is shown and not editable.
    void costPrefilledOnlyForWhoMaySeeCost_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("stockModule");
        QTest::addColumn<QString>("pieceCost");
        QTest::addColumn<QString>("packCost");
        QTest::addColumn<bool>("sellEditable");
        QTest::newRow("admin") << "admin" << true << "80" << "960" << true;
        QTest::newRow("staff with every permission") << "staff" << true << "" << "" << true;
        QTest::newRow("staff without the stock module") << "staff" << false << "" << "" << false;
    }
    void costPrefilledOnlyForWhoMaySeeCost()
    {
        QFETCH(QString, role);
        QFETCH(bool, stockModule);
        QFETCH(QString, pieceCost);
        QFETCH(QString, packCost);
        QFETCH(bool, sellEditable);
        StaffAccess access;
        access.role = role;
        for (const char* module : {"dashboard", "stock", "customers", "customerCredit", "sales", "reports", "movementHistory",
                                   "supplierCredit", "expenses", "returns", "categories", "restockList"})
            access.permissions.insert(QLatin1String(module), stockModule || QByteArray(module) != "stock");
        RoleService::notifier().set(access);
        auto page = openPage();
        page->selectItem(bed.itemId(1));
        QCOMPARE(page->costInput()->text(), pieceCost);
        PageDriving::typeInto(page->costInput(), QStringLiteral("75"));
        page->packChip()->click();
        QCOMPARE(page->costInput()->text(), packCost);
        page->setReceiveByPack(false);
        QCOMPARE(page->costInput()->text(), pieceCost);
        QCOMPARE(page->editSellButton()->isVisible(), sellEditable);
        QVERIFY(page->sellPriceLabel()->isVisible());
        saveScreenshot(page.get(), QStringLiteral("stock_in_cost_%1%2_en_light_phone").arg(role, stockModule ? QString() : QStringLiteral("_nostock")));
    }

    void refusesQuantitiesPastTheLimits_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("byPack");
        QTest::newRow("1e12 pieces") << "1e12" << false;
        QTest::newRow("200,000,000 packs of 12") << "200000000" << true;
        QTest::newRow("0.4") << "0.4" << false;
    }
    void refusesQuantitiesPastTheLimits()
    {
        QFETCH(QString, qty);
        QFETCH(bool, byPack);
        auto page = openPage();
        page->applyItemSelection(rowWithId(page->items(), bed.itemId(1)));
        if (byPack)
            page->packChip()->click();
        PageDriving::typeInto(page->quantityInput(), qty);
        page->addButton()->click();
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Please enter valid quantity"));
        QTest::qWait(50);
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 0);
    }

    // A scanner's code typed into any field of the page selects its item, as the scan button
    // does: the field keeps what it held and the code's Enter adds no stock. Typed by a person at
    // 30 ms a key, the same keys are the field's.
    void aScanSelectsItsItemFromAnyField_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("scanned");
        for (const char* place : {"Quantity", "Cost", "Note", "search"}) {
            QTest::newRow(QByteArray(place) + ", a scan") << QString::fromLatin1(place) << true;
            QTest::newRow(QByteArray(place) + ", typed at 30 ms") << QString::fromLatin1(place) << false;
        }
    }
    void aScanSelectsItsItemFromAnyField()
    {
        QFETCH(QString, place);
        QFETCH(bool, scanned);
        auto page = openPage();
        page->applyItemSelection(rowWithId(page->items(), bed.itemId(2)));  // Rice, cost 1500
        PageDriving::typeInto(page->quantityInput(), QStringLiteral("5"));
        QLineEdit* field = place == u"Quantity" ? page->quantityInput()
                           : place == u"Cost"   ? page->costInput()
                           : place == u"Note"   ? page->noteInput()
                                                : page->searchInput();
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        const QString held = field->text();
        if (scanned)
            TimedKeys::scan(QStringLiteral("8851000011"));  // Cola's code
        else
            TimedKeys::type(QStringLiteral("8851000011"), 30, false);
        QTest::qWait(100);
        saveScreenshot(page.get(), QStringLiteral("stock_in_scan_into_%1_%2").arg(place.toLower(), scanned ? u"scanned" : u"typed"));
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 0);
        QVERIFY(!PageDriving::openOverlay(page.get()));
        QVERIFY(page->selectedItem());
        if (scanned) {
            QCOMPARE(page->selectedItem()->value(QStringLiteral("id")).toString(), bed.itemId(1));
            QCOMPARE(page->costInput()->text(), QStringLiteral("80"));  // Cola's cost, pre-filled
            QCOMPARE(page->quantityInput()->text(), QStringLiteral("5"));
            if (field != page->costInput())
                QCOMPARE(field->text(), held);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        } else {
            QCOMPARE(page->selectedItem()->value(QStringLiteral("id")).toString(), bed.itemId(2));
            QCOMPARE(field->text(), held + QStringLiteral("8851000011"));
        }
    }

    // A cost far above the item's own (a code scanned into the field by a scanner the app did not
    // tell apart, or a price typed there) is asked about before anything is saved.
    void aCostFarAboveTheItemsOwnAsksFirst()
    {
        auto page = openPage();
        page->applyItemSelection(rowWithId(page->items(), bed.itemId(2)));  // Rice, cost 1500
        PageDriving::typeInto(page->quantityInput(), QStringLiteral("5"));
        PageDriving::typeInto(page->costInput(), QStringLiteral("15008851000048"));
        QSignalSpy done(page.get(), &StockInPage::stockInFinished);
        page->addButton()->click();
        ConfirmDialog* question = nullptr;
        QTRY_VERIFY((question = page->findChild<ConfirmDialog*>()) != nullptr);
        QTest::qWait(400);  // the dialog has come in
        saveScreenshot(page.get(), QStringLiteral("stock_in_cost_far_above_en"));
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 0);
        QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(done.count() == 1);
        QTRY_VERIFY(!page->findChild<ConfirmDialog*>());
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 0);
        QCOMPARE(page->costInput()->text(), QStringLiteral("15008851000048"));  // still there to put right

        PageDriving::setLanguage(QStringLiteral("my"));
        page->addButton()->click();
        QTRY_VERIFY((question = page->findChild<ConfirmDialog*>()) != nullptr);
        QTest::qWait(400);
        saveScreenshot(page.get(), QStringLiteral("stock_in_cost_far_above_my"));
        PageDriving::setLanguage(QStringLiteral("en"));
        QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 2, 10000);
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 1);

        // A usual cost is saved without a question.
        QTRY_VERIFY(!page->findChild<ConfirmDialog*>());
        page->applyItemSelection(rowWithId(page->items(), bed.itemId(2)));
        PageDriving::typeInto(page->quantityInput(), QStringLiteral("5"));
        PageDriving::typeInto(page->costInput(), QStringLiteral("1600"));
        page->addButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 3, 10000);
        QVERIFY(!page->findChild<ConfirmDialog*>());
        QCOMPARE(bed.callsOf(QStringLiteral("stock_in_v2")).size(), 2);
    }

    void selectItemBeforeAndAfterTheLoad()
    {
        auto page = std::make_unique<StockInPage>();
        page->selectItem(bed.itemId(1));  // before the items are read
        QCOMPARE(page->pendingItemId(), bed.itemId(1));
        page = PageDriving::shown(std::move(page));
        QSignalSpy loaded(page.get(), &StockInPage::loaded);
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QVERIFY(page->selectedItem());
        QCOMPARE(page->selectedItem()->value(QStringLiteral("id")).toString(), bed.itemId(1));
        page->selectItem(bed.itemId(2));  // after
        QCOMPARE(page->selectedItem()->value(QStringLiteral("id")).toString(), bed.itemId(2));
        page->selectItem(QStringLiteral("no-such-item"));
        QCOMPARE(page->pendingItemId(), QStringLiteral("no-such-item"));
        QCOMPARE(page->selectedItem()->value(QStringLiteral("id")).toString(), bed.itemId(2));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("en_light_phone") << "en" << false << QSize(390, 900);
        QTest::newRow("my_dark_desktop") << "my" << true << QSize(1366, 768);
        QTest::newRow("my_light_phone") << "my" << false << QSize(390, 900);
        QTest::newRow("en_dark_desktop") << "en" << true << QSize(1366, 768);
    }
    void screenshots()
    {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppTheme::from(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        PageDriving::setLanguage(lang);
        auto page = openPage(size);
        page->applyItemSelection(rowWithId(page->items(), bed.itemId(2)));
        PageDriving::typeInto(page->quantityInput(), QStringLiteral("10"));
        saveScreenshot(page.get(), QStringLiteral("stock_in_piece_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        page->applyItemSelection(rowWithId(page->items(), bed.itemId(1)));
        page->packChip()->click();
        page->setPaymentType(QStringLiteral("CREDIT"));
        page->setSupplier(rowWithId(page->suppliers(), m_supplierId));
        page->editSellButton()->click();
        PageDriving::typeInto(page->quantityInput(), QStringLiteral("3"));
        saveScreenshot(page.get(), QStringLiteral("stock_in_pack_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }
};

TOLVANE_TEST_MAIN(TestStockInPage)
#include "tst_stock_in_page.moc"
