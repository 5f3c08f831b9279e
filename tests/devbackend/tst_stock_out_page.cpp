// The sale screen against the stand-in backend (a row cap of 40, ties in random order), driven
// through its widgets: sales online and offline (keystroke scans, a pack barcode, a frequent-item
// chip, a discount, a credit sale with part payment and due date) that reach the backend once each
// with the right stock and debt; the page closed during the success check; a scan during a slow
// checkout; a held cart whose list cannot be written; two members on one device; a repeat of a
// receipt with a pack line and a renamed item; a slow last-receipt read of an earlier customer; a
// draft kept through a failed first load; an item handed over before the first load; a burst of
// data changes; a theme switch that leaves the page as if built in the new theme; and screenshots
// of both layouts, the sheets and the closing dialog.

#include "support/test_support.h"

#include "core/services/pin_lock_service.h"
#include "core/services/stock_out_cart_count.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "core/theme/theme_animator.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "features/sale/cart_line_delegate.h"
#include "features/lock/inactivity_guard.h"
#include "features/sale/stock_out_page.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_session.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "shop/sales/cart_draft_store.h"
#include "shop/sales/held_cart_store.h"
#include "shop/sales/sale_cart.h"
#include "support/image_difference.h"
#include "support/offline_writes_bed.h"
#include "support/outbox_drain.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/timed_keys.h"
#include "widgets/app_scanner.h"
#include "widgets/button_enter_key.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/success_check_dialog.h"
#include "widgets/transient_bar.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListView>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QMap>
#include <QScopeGuard>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

constexpr int kCap = 40;

// The overlay open now (not one closing) holding a widget of the given object name, or null.
QWidget* openPanel(QWidget* page, const QString& name)
{
    for (ModalOverlay* overlay : page->window()->findChildren<ModalOverlay*>()) {
        if (overlay->isClosing())
            continue;
        if (QWidget* w = overlay->findChild<QWidget*>(name))
            return w;
    }
    return nullptr;
}

bool clickInPanel(QWidget* page, const QString& button)
{
    auto* b = qobject_cast<QPushButton*>(openPanel(page, button));
    if (!b)
        return false;
    b->click();
    return true;
}

double num(const QJsonValue& v) { return RowValue::number(v); }

// A screenshot once the layouts have caught up with the last change.
void shot(QWidget* page, const QString& name)
{
    QTest::qWait(150);
    saveScreenshot(page, name);
}

// A screenshot of the page with a drop-down's list open over it (the list is a window of its own).
void shotWithPopup(QWidget* page, QComboBox* box, const QString& name)
{
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    QTest::qWait(150);
    QPixmap picture = page->grab();
    QWidget* popup = box->view()->window();
    QPainter painter(&picture);
    painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - page->mapToGlobal(QPoint(0, 0)), popup->grab());
    painter.end();
    picture.save(testOutputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    box->hidePopup();
}

}  // namespace

class TstStockOutPage : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    QTemporaryDir m_prefs;
    MemorySecureStore m_sessions;
    std::unique_ptr<AuthClient> m_auth;
    QString m_other;  // a second member of the shop
    QTemporaryDir m_printed;
    PdfFilePrintService* m_print = nullptr;  // the system print dialog, answered as cancelled

    QString itemId(int n) const { return bed.itemId(n); }

    void signInAs(const QString& userId)
    {
        runTask(m_auth->adoptSession(*AuthSession::fromJson(bed.backend().sessionFor(userId)), AuthEvent::SignedIn));
    }

    std::unique_ptr<StockOutPage> openPage(QSize size = QSize(1366, 768))
    {
        auto page = PageDriving::shown(std::make_unique<StockOutPage>(), size);
        if (page->isLoading()) {
            QSignalSpy loaded(page.get(), &StockOutPage::initialLoadFinished);
            loaded.wait(10000);
        }
        return page;
    }

    // Scans a code the way a keyboard-wedge scanner does: keystrokes into the search box, then Enter.
    static void scan(StockOutPage* page, const QString& code)
    {
        page->searchBox()->setFocus();
        QTest::keyClicks(page->searchBox(), code);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
    }

    // Types a code the way a wedge scanner does when the keyboard may move on the way: each key
    // to whatever has the keyboard at that moment, then Enter.
    static void wedgeScan(const QString& code)
    {
        for (const QChar c : code)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    // The page opened on a sale of one line, Sugar at 1,000, its line in view.
    std::unique_ptr<StockOutPage> openPageWithSugar()
    {
        auto page = openPage();
        page->cart().resetSale();
        page->searchBox()->clear();
        scan(page.get(), QStringLiteral("8850002"));
        auto* list = page->findChild<QListView*>(QStringLiteral("cartList"));
        if (!QTest::qWaitFor([list] { return list->isVisible(); }, 5000))
            qWarning("the cart's line is not shown");
        QTest::qWait(50);
        return page;
    }

    // A click on a part of the first cart line (its "+", its price, its remove button).
    static void clickFirstLine(StockOutPage* page, CartLineDelegate::Part part)
    {
        auto* list = page->findChild<QListView*>(QStringLiteral("cartList"));
        const QRect card = list->visualRect(list->model()->index(0, 0)).adjusted(0, 0, 0, -8);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CartLineDelegate::partRect(card, part).center());
    }

    // Clicks the checkout button and walks through the dialogs (OK on the queued-sale notice,
    // Done on the closing dialog).
    static void checkoutThroughDialogs(StockOutPage* page, bool queued)
    {
        QSignalSpy finished(page, &StockOutPage::checkoutFinished);
        page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
        if (queued) {
            QTRY_VERIFY_WITH_TIMEOUT(openPanel(page, QStringLiteral("okButton")), 10000);
        QVERIFY(clickInPanel(page, QStringLiteral("okButton")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(openPanel(page, QStringLiteral("doneButton")), 10000);
        QVERIFY(clickInPanel(page, QStringLiteral("doneButton")));
        QTRY_VERIFY(!openPanel(page, QStringLiteral("saleCompleteDialog")));
    }

    // Credit chosen in the payment type by keyboard; Tab goes straight to the customer (no tender
    // while nothing is received), where Space opens the picker and Daw Hla is chosen.
    static void creditToDawHlaByKeyboard(StockOutPage* page)
    {
        auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
        type->setFocus(Qt::TabFocusReason);
        QTest::keyClick(type, Qt::Key_Down);
        QCOMPARE(page->cart().paymentType(), QStringLiteral("CREDIT"));
        QTest::keyClick(type, Qt::Key_Tab);
        auto* customer = page->findChild<QWidget*>(QStringLiteral("customerField"));
        QTRY_COMPARE(QApplication::focusWidget(), customer);
        QTest::keyClick(customer, Qt::Key_Space);
        pickInSheet(page, QStringLiteral("Daw Hla"));
        QTRY_VERIFY(page->cart().customer());
    }

    // The page at that size and language with a credit sale of two items to Daw Hla.
    std::unique_ptr<StockOutPage> openCreditSale(QSize size, const QString& language)
    {
        auto page = openPage(size);
        PageDriving::setLanguage(language);
        page->cart().resetSale();
        scan(page.get(), QStringLiteral("8850002"));
        scan(page.get(), QStringLiteral("8850003"));
        creditToDawHlaByKeyboard(page.get());
        return page;
    }

    static void pickInSheet(StockOutPage* page, const QString& search)
    {
        SearchableChoiceSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = page->window()->findChild<SearchableChoiceSheet*>()) != nullptr);
        QTest::keyClicks(sheet->searchBox(), search);
        QTest::keyClick(sheet->searchBox(), Qt::Key_Return);
        QTRY_VERIFY(!page->window()->findChild<SearchableChoiceSheet*>() ||
                    page->window()->findChild<ModalOverlay*>()->isClosing());
    }

    QJsonObject serverReceipt(const QString& receiptNo)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("sales_receipts")))
            if (v.toObject().value(QStringLiteral("receipt_no")).toString() == receiptNo)
                return v.toObject();
        return {};
    }

    double serverOnHand(const QString& id)
    {
        double qty = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements"))) {
            const QJsonObject m = v.toObject();
            if (m.value(QStringLiteral("item_id")).toString() != id)
                continue;
            qty += (m.value(QStringLiteral("direction")).toString().toUpper() == u"IN" ? 1 : -1) * num(m.value(QStringLiteral("qty")));
        }
        return qty;
    }

    QJsonObject serverItemNamed(const QString& name)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("items")))
            if (v.toObject().value(QStringLiteral("name_mm")).toString() == name)
                return v.toObject();
        return {};
    }

    QJsonObject serverCustomer(const QString& name)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("customers")))
            if (v.toObject().value(QStringLiteral("name")).toString() == name)
                return v.toObject();
        return {};
    }

    void syncAll()
    {
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements"), QStringLiteral("customers"),
                  QStringLiteral("suppliers"), QStringLiteral("sales_receipts"), QStringLiteral("categories"),
                  QStringLiteral("subcategories")});
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_prefs);
        ButtonEnterKey::install();
        auto print = std::make_unique<PdfFilePrintService>(m_printed.path());
        print->cancel = true;
        m_print = print.get();
        PrintService::setShared(std::move(print));
        QVERIFY(bed.start());
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
        m_auth = std::make_unique<AuthClient>(BackendClient::shared(), &m_sessions, QStringLiteral("sb-test-auth-token"));
        m_auth->setAutoRefresh(false);
        AuthClient::setShared(m_auth.get());
        bed.freshShop();
        signInAs(bed.userId());
        m_other = bed.backend().createUser(QStringLiteral("cashier@example.com"), QStringLiteral("secret-pass-2"));
        bed.backend().addMember(bed.shopId(), m_other, QStringLiteral("staff"));

        QJsonArray items{
            QJsonObject{{"id", itemId(1)}, {"name_mm", "Tea"}, {"barcode", "8850001"}, {"sale_price", 500}, {"purchase_price", 300},
                        {"pack_size", 12}, {"pack_unit", "box"}, {"pack_sale_price", 5500}, {"pack_barcode", "8850012"},
                        {"alert_qty", 2}, {"category", "Drinks"}},
            QJsonObject{{"id", itemId(2)}, {"name_mm", "Sugar"}, {"barcode", "8850002"}, {"sale_price", 1000}, {"category", "Dry"}},
            QJsonObject{{"id", itemId(3)}, {"name_mm", "Coffee"}, {"barcode", "8850003"}, {"sale_price", 2000}, {"category", "Drinks"}},
            QJsonObject{{"id", itemId(4)}, {"name_mm", "Old soap"}, {"barcode", "8850004"}, {"sale_price", 100}, {"is_deleted", true}}};
        for (int n = 10; n < 70; ++n)
            items.append(QJsonObject{{"id", itemId(n)}, {"name_mm", QStringLiteral("ပစ္စည်း %1").arg(n)}, {"sale_price", 100 + n},
                                     {"category", "Misc"}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        QJsonArray moves;
        for (int n : {1, 2, 3})
            moves.append(QJsonObject{{"item_id", itemId(n)}, {"direction", "IN"}, {"qty", 200}, {"reason", "PURCHASE"}});
        moves.append(QJsonObject{{"item_id", itemId(3)}, {"direction", "OUT"}, {"qty", 5}, {"reason", "SALE"}});
        moves.append(QJsonObject{{"item_id", itemId(10)}, {"direction", "IN"}, {"qty", 20}, {"reason", "PURCHASE"}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), moves);
        QJsonArray customers;
        for (int n = 0; n < 45; ++n)
            customers.append(QJsonObject{{"name", QStringLiteral("Cust %1").arg(n, 2, 10, QLatin1Char('0'))}, {"debt", 0}});
        customers.append(QJsonObject{{"name", "Daw Hla"}, {"debt", 0}, {"credit_term_days", 14}, {"phone", "09 123"}});
        customers.append(QJsonObject{{"name", "U Ba"}, {"debt", 0}, {"customer_type", "wholesale"}});
        customers.append(QJsonObject{{"name", "Gone"}, {"debt", 0}, {"is_deleted", true}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), customers);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", "Yangon Traders"}}});
        OfflineWritesBed::goOnline();
        syncAll();
    }

    void cleanup()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.backend().clearFaults();
        OfflineWritesBed::goOnline();
    }

    void cleanupTestCase() { AuthClient::setShared(nullptr); }

    // The whole catalogue and every customer past the row cap, deleted ones dropped; an item
    // handed over before the first load ends is selected once it does.
    void loadsWholeListsAndHandsOver()
    {
        auto page = std::make_unique<StockOutPage>();
        page->selectItem(itemId(2));  // before the first load ends
        QVERIFY(page->isLoading());
        QSignalSpy loaded(page.get(), &StockOutPage::initialLoadFinished);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(page->catalogue().size(), 63);  // 64 items, one deleted
        QCOMPARE(page->customers().size(), 47);  // 48 customers, one deleted
        QVERIFY(page->selectedItem());
        QCOMPARE(page->selectedItem()->value("id").toString(), itemId(2));
        QCOMPARE(page->selectedCategory(), QStringLiteral("ALL"));
        QCOMPARE(page->catalogue().frequent().size(), 1);  // Coffee
    }

    void salesOnlineAndOffline()
    {
        auto page = openPage();
        QVERIFY(page->isSplitLayout());
        // Online, cash: a piece by its barcode, a box by its pack barcode, a best seller's chip, a discount.
        scan(page.get(), QStringLiteral("8850001"));
        QCOMPARE(page->cart().lineCount(), 1);
        QVERIFY(page->searchBox()->text().isEmpty());
        scan(page.get(), QStringLiteral("8850012"));
        QCOMPARE(page->cart().lineCount(), 2);
        QVERIFY(page->cart().lines().at(1).packSize);
        page->findChild<QPushButton*>(QStringLiteral("frequent_0"))->click();
        QCOMPARE(page->cart().lineCount(), 3);
        QCOMPARE(stockOutCartCountNotifier().value(), 3);
        QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("discount")), QStringLiteral("100"));
        QCOMPARE(page->cart().finalTotal(), qint64(500 + 5500 + 2000 - 100));
        // A text that is no barcode and matches no item stays as a search.
        scan(page.get(), QStringLiteral("Zzq"));
        QCOMPARE(page->searchBox()->text(), QStringLiteral("Zzq"));
        QCOMPARE(page->filteredItems().size(), 0);
        QCOMPARE(page->cart().lineCount(), 3);
        page->searchBox()->clear();
        checkoutThroughDialogs(page.get(), false);
        QVERIFY(page->cart().isEmpty());
        QCOMPARE(page->cart().paymentType(), QStringLiteral("CASH"));
        // The day's takings are the receipts as written, before any return or reversal (the
        // dashboard's "Today Sales" has them taken off): the line says so.
        QTRY_COMPARE(page->findChild<QLabel*>(QStringLiteral("today"))->text(),
                     QStringLiteral("Today: 1 sale(s) • ") + F::mmk(qint64(7900)) +
                         QStringLiteral(" (all receipts, before returns and reversals)"));

        // Offline, credit: part paid now, the customer's 14-day term as due date.
        OfflineWritesBed::goOffline();
        scan(page.get(), QStringLiteral("8850002"));
        scan(page.get(), QStringLiteral("8850002"));
        auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
        type->setCurrentIndex(1);
        emit type->activated(1);
        QCOMPARE(page->cart().paymentType(), QStringLiteral("CREDIT"));
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("tender_CASH"))->isVisibleTo(page.get()));
        page->findChild<QWidget*>(QStringLiteral("customerField"))->setFocus();
        QTest::keyClick(page->findChild<QWidget*>(QStringLiteral("customerField")), Qt::Key_Space);
        pickInSheet(page.get(), QStringLiteral("Daw Hla"));
        QTRY_VERIFY(page->cart().customer());
        QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("amountPaid")), QStringLiteral("300"));
        QCOMPARE(page->cart().amountPaidNow(), qint64(300));
        QCOMPARE(page->cart().effectiveDueDate(), QDate::currentDate().addDays(14));
        checkoutThroughDialogs(page.get(), true);
        QVERIFY(page->cart().isEmpty());
        // The device's own receipt row keeps each line's item id too.
        bool localLineHasId = false;
        for (const Row& r : runTask(Db::from(QStringLiteral("sales_receipts"), true).select(QStringLiteral("payment_type,lines")).rows()))
            if (r.value("payment_type").toString() == u"CREDIT")
                localLineHasId = (r.value("lines").isString() ? QJsonDocument::fromJson(r.value("lines").toString().toUtf8()).array()
                                                              : r.value("lines").toArray())
                                     .at(0).toObject().value("item_id").toString() == itemId(2);
        QVERIFY(localLineHasId);

        OfflineWritesBed::goOnline();
        syncAll();
        const QJsonArray receipts = bed.serverRows(QStringLiteral("sales_receipts"));
        QCOMPARE(receipts.size(), 2);
        QJsonObject cash, credit;
        for (const QJsonValue& v : receipts)
            (v.toObject().value("payment_type").toString() == u"CREDIT" ? credit : cash) = v.toObject();
        QCOMPARE(num(cash.value("total")), 7900.0);
        QCOMPARE(cash.value("lines").toArray().size(), 3);
        QCOMPARE(cash.value("lines").toArray().at(0).toObject().value("item_id").toString(), itemId(1));
        QCOMPARE(num(credit.value("total")), 2000.0);
        QCOMPARE(num(credit.value("amount_paid")), 300.0);
        QCOMPARE(credit.value("due_date").toString().left(10), QDate::currentDate().addDays(14).toString(Qt::ISODate));
        QCOMPARE(num(serverCustomer(QStringLiteral("Daw Hla")).value("debt")), 1700.0);
        QCOMPARE(serverOnHand(itemId(1)), 200.0 - 13);
        QCOMPARE(serverOnHand(itemId(2)), 200.0 - 2);
        QCOMPARE(serverOnHand(itemId(3)), 200.0 - 5 - 1);
    }

    // Clicks on a line's "+" as the window system delivers them (a second click soon after the
    // first arrives as a double click): every click counts, at any pace a person clicks.
    void everyPlusClickCounts_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("150 ms apart") << 150;
        QTest::newRow("60 ms apart") << 60;
        QTest::newRow("600 ms apart") << 600;
    }
    void everyPlusClickCounts()
    {
        QFETCH(int, gapMs);
        auto page = openPage();
        page->cart().clearLines();
        scan(page.get(), QStringLiteral("8850002"));
        QCOMPARE(page->cart().lineCount(), 1);
        auto* list = page->findChild<QListView*>(QStringLiteral("cartList"));
        QTRY_VERIFY(list->isVisible());
        QTest::qWait(50);
        const QRect card = list->visualRect(list->model()->index(0, 0)).adjusted(0, 0, 0, -8);
        const QPoint plus = CartLineDelegate::partRect(card, CartLineDelegate::Part::Increase).center();
        QWindow* window = list->window()->windowHandle();
        QVERIFY(window);
        const QPointF local = list->viewport()->mapTo(list->window(), plus);
        const QPointF global = list->viewport()->mapToGlobal(plus);
        static int stamp = 50000000;
        stamp += 5000;
        for (int i = 0; i < 4; ++i) {
            stamp += gapMs;
            qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, stamp);
            stamp += 20;
            qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, stamp);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(page->cart().lines().at(0).qty, 5.0);
        QTest::qWait(100);
        QCOMPARE(page->cart().lines().at(0).qty, 5.0);
        page->cart().clearLines();
    }

    // The total and CHECKOUT stay in view whatever the cart holds: many lines, a credit sale
    // with its customer, amount and due date, a tender with its reference field; the lines
    // scroll above them.
    void checkoutStaysInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("credit");
        QTest::newRow("1366x768, two lines") << QSize(1366, 768) << 2 << false;
        QTest::newRow("1366x768, eight lines, credit, reference") << QSize(1366, 768) << 8 << true;
        QTest::newRow("800x600, two lines") << QSize(800, 600) << 2 << false;
        QTest::newRow("800x600, eight lines, credit, reference") << QSize(800, 600) << 8 << true;
    }
    void checkoutStaysInView()
    {
        QFETCH(QSize, size);
        QFETCH(int, lines);
        QFETCH(bool, credit);
        auto page = openPage(size);
        page->cart().resetSale();
        const QStringList codes{QStringLiteral("8850001"), QStringLiteral("8850002"), QStringLiteral("8850003"),
                                QStringLiteral("8850012")};
        for (int i = 0; i < lines; ++i) {
            if (i < codes.size()) {
                scan(page.get(), codes.at(i));
            } else {
                const Row item = page->catalogue().at(page->catalogue().indexOfId(itemId(10)));
                page->cart().addLine(item, 1, 100 + i, QStringLiteral("note %1").arg(i));
            }
        }
        QCOMPARE(page->cart().lineCount(), lines);
        page->cart().setTender(PaymentTender::kbzPay);
        if (credit) {
            auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
            type->setCurrentIndex(1);
            emit type->activated(1);
            page->cart().setCustomer(page->customers().at(45));  // Daw Hla, with a term
            page->cart().setAmountPaidText(QStringLiteral("500"));
            page->cart().setDiscountText(QStringLiteral("100"));
        }
        QTest::qWait(150);
        const auto wholeInView = [&page](const char* name) {
            auto* w = page->findChild<QWidget*>(QLatin1String(name));
            if (!w || !w->isVisible())
                return false;
            const QRect onPage(w->mapTo(page.get(), QPoint(0, 0)), w->size());
            return page->rect().contains(onPage) && w->visibleRegion().boundingRect() == w->rect();
        };
        QVERIFY(wholeInView("checkout"));
        QVERIFY(wholeInView("totalRow"));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("tenderRef"))->isVisible() || credit);
        saveScreenshot(page.get(), QStringLiteral("stock_out_checkout_in_view_%1x%2_%3_lines%4")
                                       .arg(size.width()).arg(size.height()).arg(lines).arg(credit ? "_credit" : ""));
        page->cart().resetSale();
    }

    // Selling from the keyboard: Enter on a barcode or on a name only one item has adds it;
    // Enter on a name several items share opens the pick sheet on them; Enter in the quantity box
    // adds the line, a blank quantity as 1; Tab runs search, quantity, add, payment type, the
    // tenders, the customer, the discount, CHECKOUT; F9 checks out.
    void sellingFromTheKeyboard()
    {
        auto page = openPage();
        page->cart().resetSale();
        scan(page.get(), QStringLiteral("coffee"));
        QCOMPARE(page->cart().lineCount(), 1);
        QCOMPARE(page->cart().lines().at(0).item.value("name_mm").toString(), QStringLiteral("Coffee"));
        QVERIFY(page->searchBox()->text().isEmpty());
        scan(page.get(), QStringLiteral("8850002"));
        QCOMPARE(page->cart().lineCount(), 2);

        scan(page.get(), QStringLiteral("drinks"));  // Tea and Coffee
        QCOMPARE(page->cart().lineCount(), 2);
        SearchableChoiceSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = page->window()->findChild<SearchableChoiceSheet*>()) != nullptr);
        QCOMPARE(sheet->list()->model()->rowCount(), 2);
        pickInSheet(page.get(), QStringLiteral("Tea"));
        QTRY_VERIFY(page->selectedItem());
        QCOMPARE(page->selectedItem()->value("id").toString(), itemId(1));

        auto* qty = page->findChild<QLineEdit*>(QStringLiteral("qty"));
        page->searchBox()->setFocus();
        QTest::keyClick(page->searchBox(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), qty);
        QTest::keyClick(qty, Qt::Key_Return);  // blank: one piece
        QCOMPARE(page->cart().lineCount(), 3);
        QCOMPARE(page->cart().lines().at(2).qty, 1.0);
        QCOMPARE(page->cart().lines().at(2).item.value("id").toString(), itemId(1));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));

        QList<QWidget*> road{qty, page->findChild<QWidget*>(QStringLiteral("addToCart"))};
        for (const char* name : {"paymentType", "tender_CASH", "tender_KBZPAY", "tender_WAVEPAY", "tender_AYAPAY", "tender_BANK",
                                 "tender_OTHER", "customerField", "addCustomer", "discount", "checkout"})
            road << page->findChild<QWidget*>(QLatin1String(name));
        for (QWidget* next : road) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }

        auto* checkout = page->findChild<QPushButton*>(QStringLiteral("checkout"));
        QVERIFY(checkout->text().contains(QStringLiteral("F9")));
        const qsizetype before = bed.serverRows(QStringLiteral("sales_receipts")).size();
        QSignalSpy finished(page.get(), &StockOutPage::checkoutFinished);
        page->searchBox()->setFocus();
        QTest::keyClick(page->searchBox(), Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(openPanel(page.get(), QStringLiteral("doneButton")), 10000);
        // F9 while the closing dialog is open checks nothing out.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QVERIFY(clickInPanel(page.get(), QStringLiteral("doneButton")));
        QCOMPARE(bed.serverRows(QStringLiteral("sales_receipts")).size(), before + 1);
        QVERIFY(page->cart().isEmpty());
    }

    // A wedge scanner types into whatever has the keyboard and presses Enter. After a code that
    // is refused or unknown, or a typed name, the text stays as a search but stands selected, so
    // the next scan replaces it; a code no item has is said, a name that filters the list is not.
    void scanAfterARefusedOrUnknownCode_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("cartHoldsAllSugar");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("pickSheet");
        QTest::newRow("refused for stock") << QStringLiteral("8850002") << true << QStringLiteral("Stock not enough") << false;
        QTest::newRow("unknown code") << QStringLiteral("4006381333931") << false
                                      << QStringLiteral("No item found for this barcode.") << false;
        QTest::newRow("typed name of several items") << QStringLiteral("drinks") << false << QString() << true;
    }
    void scanAfterARefusedOrUnknownCode()
    {
        QFETCH(QString, first);
        QFETCH(bool, cartHoldsAllSugar);
        QFETCH(QString, said);
        QFETCH(bool, pickSheet);
        auto page = openPage();
        page->cart().resetSale();
        page->searchBox()->clear();
        if (cartHoldsAllSugar) {
            const Row sugar = page->catalogue().at(page->catalogue().indexOfId(itemId(2)));
            page->cart().addLine(sugar, sugar.value(QStringLiteral("current_qty")).toDouble(), 1000, QString());
        }
        qDeleteAll(page->window()->findChildren<TransientBar*>());
        const qsizetype linesBefore = page->cart().lineCount();
        const auto wedge = [](const QString& code) {
            QWidget* keyboard = QApplication::focusWidget();
            QVERIFY(keyboard);
            QTest::keyClicks(keyboard, code);
            QTest::keyClick(keyboard, Qt::Key_Return);
        };
        page->searchBox()->setFocus();
        wedge(first);
        if (pickSheet) {
            QTRY_VERIFY(page->window()->findChild<SearchableChoiceSheet*>());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("searchableChoiceSheet")));
        }
        QCOMPARE(page->cart().lineCount(), linesBefore);
        QCOMPARE(page->searchBox()->text(), first);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        QCOMPARE(page->searchBox()->selectedText(), first);
        const QList<TransientBar*> bars = page->window()->findChildren<TransientBar*>();
        const bool noneSaysNotFound = std::none_of(bars.begin(), bars.end(), [](TransientBar* bar) {
            return bar->text().startsWith(QStringLiteral("No item found"));
        });
        if (said.isEmpty())
            QVERIFY(noneSaysNotFound);
        else
            QVERIFY2(std::any_of(bars.begin(), bars.end(), [&said](TransientBar* bar) { return bar->text().startsWith(said); }),
                     qPrintable(bars.isEmpty() ? QStringLiteral("no message") : bars.last()->text()));
        saveScreenshot(page.get(), QStringLiteral("stock_out_scan_after_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));

        wedge(QStringLiteral("8850001"));  // Tea
        QCOMPARE(page->cart().lineCount(), linesBefore + 1);
        QCOMPARE(page->cart().lines().last().item.value("id").toString(), itemId(1));
        QVERIFY(page->searchBox()->text().isEmpty());
        page->cart().resetSale();
    }

    // Enter and the keypad's Enter press the focused button of the closing dialog, as Space does:
    // "Done" closes it with no receipt, "Print Receipt" opens the output sheet, whose focused
    // first entry Enter presses too.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("button");
        QTest::newRow("Return on Done") << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringLiteral("doneButton");
        QTest::newRow("keypad Enter on Done") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("doneButton");
        QTest::newRow("Return on Print Receipt") << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringLiteral("printButton");
        QTest::newRow("keypad Enter on Print Receipt") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("printButton");
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, button);
        auto page = openPage();
        page->cart().resetSale();
        scan(page.get(), QStringLiteral("8850002"));
        QSignalSpy finished(page.get(), &StockOutPage::checkoutFinished);
        page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QWidget* pressed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pressed = openPanel(page.get(), button)) != nullptr, 10000);
        pressed->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
        QTest::keyClick(pressed, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("saleCompleteDialog")));
        if (button == u"printButton") {
            QWidget* first = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((first = openPanel(page.get(), QStringLiteral("receiptShare.system"))) != nullptr, 10000);
            QTRY_COMPARE(QApplication::focusWidget(), first);
            // The entry with the keyboard shows it by its border alone: inside, it looks as it
            // does without the focus, with no box over its text.
            QWidget* second = openPanel(page.get(), QStringLiteral("receiptShare.image"));
            QVERIFY(second);
            QTest::qWait(400);  // the sheet has risen
            // In the app's own look, reached by the keyboard as the cashier reaches it.
            const AppThemeSettings themeBefore = appThemeNotifier().value();
            useTheme(AppThemeSettings::darkDefault());
            QTest::qWait(100);
            QTest::keyClick(first, Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), second);
            QTest::keyClick(second, Qt::Key_Backtab);
            QTRY_COMPARE(QApplication::focusWidget(), first);
            QTest::qWait(50);
            const QRect inside = first->rect().adjusted(12, 6, -12, -6);
            const QImage focused = first->grab(inside).toImage();
            QTest::keyClick(first, Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), second);
            QTest::qWait(50);
            const QImage unfocused = first->grab(inside).toImage();
            saveScreenshot(page.get(), QStringLiteral("stock_out_output_sheet_focus"));
            useTheme(themeBefore);
            QVERIFY2(focused == unfocused, "a box stands over the focused entry");
            QTest::keyClick(second, Qt::Key_Backtab);
            QTRY_COMPARE(QApplication::focusWidget(), first);
            QTest::keyClick(first, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QTRY_COMPARE_WITH_TIMEOUT(m_print->jobs.size(), 1, 20000);
            m_print->jobs.clear();
        }
        QVERIFY(page->cart().isEmpty());
    }

    // A credit sale by keyboard: the payment type, the tenders, the customer, the amount received
    // and the due date come one Tab after the other before CHECKOUT; a tender is chosen with
    // Space or Enter.
    void creditSaleByKeyboard()
    {
        auto page = openPage();
        page->cart().resetSale();
        scan(page.get(), QStringLiteral("8850002"));
        // Nothing received yet: no tender; the customer is next.
        creditToDawHlaByKeyboard(page.get());
        if (QTest::currentTestFailed())
            return;
        auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
        auto* amount = page->findChild<QLineEdit*>(QStringLiteral("amountPaid"));
        amount->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(amount, QStringLiteral("300"));
        // From the payment type to CHECKOUT, the controls of the payment in their order.
        QList<QWidget*> road;
        for (const char* name : {"tender_CASH", "tender_KBZPAY", "tender_WAVEPAY", "tender_AYAPAY", "tender_BANK", "tender_OTHER",
                                 "customerField", "addCustomer", "amountPaid", "dueDate", "dueClear", "discount", "checkout"})
            road << page->findChild<QWidget*>(QLatin1String(name));
        type->setFocus(Qt::TabFocusReason);
        for (QWidget* next : road) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }
        auto* wave = page->findChild<QPushButton*>(QStringLiteral("tender_WAVEPAY"));
        wave->setFocus(Qt::TabFocusReason);
        QTest::keyClick(wave, Qt::Key_Space);
        QVERIFY(page->cart().tender() == PaymentTender::wavePay);
        auto* kbz = page->findChild<QPushButton*>(QStringLiteral("tender_KBZPAY"));
        kbz->setFocus(Qt::TabFocusReason);
        QTest::keyClick(kbz, Qt::Key_Return);
        QVERIFY(page->cart().tender() == PaymentTender::kbzPay);
        page->cart().resetSale();
    }

    // Nothing moves under the pointer while the cashier types or scans: the field typed in stays
    // where it is and whole in view, the tenders keep their places when the amount received
    // brings them in and when the cart changes, at either layout.
    void nothingMovesWhileTyping_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("typedIn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("steady");  // a control that must not move either
        for (const QSize size : {QSize(1366, 768), QSize(800, 600)}) {
            const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow("discount, " + at) << size << "discount" << "500" << "totalRow";
            QTest::newRow("amount received, " + at) << size << "amountPaid" << "300" << "discount";
            QTest::newRow("a scan, " + at) << size << "search" << "8850003\n" << "tender_WAVEPAY";
            QTest::newRow("the first scan, tenders, " + at) << size << "search" << "8850003\n" << "tender_WAVEPAY";
            QTest::newRow("the first scan, CHECKOUT, " + at) << size << "search" << "8850003\n" << "checkout";
        }
    }
    void nothingMovesWhileTyping()
    {
        QFETCH(QSize, size);
        QFETCH(QString, typedIn);
        QFETCH(QString, text);
        QFETCH(QString, steady);
        const bool firstScan = QString::fromLatin1(QTest::currentDataTag()).startsWith(u"the first scan");
        auto page = openPage(size);
        page->cart().resetSale();
        if (!firstScan)
            scan(page.get(), QStringLiteral("8850002"));
        if (typedIn == u"amountPaid") {
            auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
            type->setCurrentIndex(1);
            emit type->activated(1);
            page->cart().setCustomer(page->customers().at(45));  // Daw Hla
        }
        auto* field = page->findChild<QLineEdit*>(typedIn);
        QWidget* other = page->findChild<QWidget*>(steady);
        QVERIFY(field && other);
        auto* scroll = page->findChild<QScrollArea*>(page->isSplitLayout() ? QStringLiteral("cartScroll") : QStringLiteral("stackScroll"));
        QTest::qWait(100);
        // The cashier has the field in view and clicks it (the last scan's word gone by then).
        qDeleteAll(page->window()->findChildren<TransientBar*>());
        QTest::mouseClick(field, Qt::LeftButton);
        // The search box stands in the pick pane's own scroll side by side; it is not looked at.
        const auto wholeInView = [scroll, field] {
            if (!scroll->viewport()->isAncestorOf(field))
                return true;
            return scroll->viewport()->rect().contains(QRect(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size()));
        };
        for (int i = 0; i < 10 && typedIn != u"search" && !wholeInView(); ++i) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());  // the payment controls end the pane
            QTest::qWait(50);
        }
        const auto onPage = [&page](QWidget* w) { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); };
        const QRect fieldBefore = onPage(field);
        const QRect otherBefore = onPage(other);
        saveScreenshot(page.get(), QStringLiteral("stock_out_steady_%1_before_%2x%3").arg(typedIn).arg(size.width()).arg(size.height()));
        QVERIFY(wholeInView());
        QTest::keyClicks(field, text.trimmed());
        if (text.endsWith(QLatin1Char('\n')))
            QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(150);
        qDeleteAll(page->window()->findChildren<TransientBar*>());
        saveScreenshot(page.get(), QStringLiteral("stock_out_steady_%1_after_%2x%3").arg(typedIn).arg(size.width()).arg(size.height()));
        if (typedIn == u"discount")
            QCOMPARE(page->cart().discountAmount(), qint64(500));
        else if (typedIn == u"amountPaid")
            QVERIFY(page->findChild<QWidget*>(QStringLiteral("tender_CASH"))->isVisible());
        else
            QCOMPARE(page->cart().lineCount(), firstScan ? 1 : 2);
        QCOMPARE(onPage(field), fieldBefore);
        QCOMPARE(onPage(other), otherBefore);
        QVERIFY(wholeInView());
        page->cart().resetSale();
    }

    // The line scanned last stands whole in view while the search box keeps the keyboard: in the
    // cart's own place side by side, and one above the other in that place pinned under the
    // scrolling column.
    void newestLineInViewWhileScanning_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void newestLineInViewWhileScanning()
    {
        QFETCH(QSize, size);
        auto page = openPage(size);
        page->cart().resetSale();
        PageDriving::setLanguage(QStringLiteral("my"));
        const Row item = page->catalogue().at(page->catalogue().indexOfId(itemId(10)));
        for (int i = 0; i < 6; ++i)
            page->cart().addLine(item, 1, 100 + i, QStringLiteral("note %1").arg(i));
        scan(page.get(), QStringLiteral("8850003"));  // Coffee, the newest line
        QTest::qWait(150);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        const QRect searchOnPage(page->searchBox()->mapTo(page.get(), QPoint(0, 0)), page->searchBox()->size());
        QVERIFY(page->rect().contains(searchOnPage));
        saveScreenshot(page.get(), QStringLiteral("stock_out_newest_line_my_%1x%2").arg(size.width()).arg(size.height()));
        auto* list = page->findChild<QListView*>(QStringLiteral("cartList"));
        QCOMPARE(list->model()->rowCount(), 7);
        const QRect row = list->visualRect(list->model()->index(6, 0));
        QVERIFY2(list->viewport()->rect().contains(row.adjusted(0, 0, 0, -8)),
                 qPrintable(QStringLiteral("row %1,%2 %3x%4 in %5x%6").arg(row.x()).arg(row.y()).arg(row.width()).arg(row.height())
                                .arg(list->viewport()->width()).arg(list->viewport()->height())));
        QCOMPARE(list->visibleRegion().boundingRect(), list->rect());
        QVERIFY(page->rect().contains(QRect(list->mapTo(page.get(), QPoint(0, 0)), list->size())));
        PageDriving::setLanguage(QStringLiteral("en"));
        page->cart().resetSale();
    }

    // The page closes while the success check shows: the sale is recorded and nothing of it comes
    // back as an unfinished sale.
    void closedDuringSuccessCheck()
    {
        const qsizetype before = bed.serverRows(QStringLiteral("sales_receipts")).size();
        auto page = openPage();
        scan(page.get(), QStringLiteral("8850003"));
        page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->window()->findChild<SuccessCheckDialog*>() != nullptr, 10000);
        page.reset();
        QVERIFY(!CartDraftStore(bed.userId()).load());
        QCOMPARE(bed.serverRows(QStringLiteral("sales_receipts")).size(), before + 1);
        QTest::qWait(1300);
        auto again = openPage();
        QVERIFY(again->cart().isEmpty());
        QTest::qWait(200);
        QVERIFY(again->cart().isEmpty());
    }

    // While a slow checkout runs, a chip and the add button add nothing; a scan is the next
    // customer's: it is neither refused nor lost, but kept and added to the next sale once this
    // one has ended. The sale records only its own line.
    void scanDuringSlowCheckout()
    {
        auto page = openPage();
        scan(page.get(), QStringLiteral("8850002"));
        DevBackend::Fault slow;
        slow.delayMs = 1500;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), slow);
        QSignalSpy finished(page.get(), &StockOutPage::checkoutFinished);
        page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
        QTRY_VERIFY(page->isProcessing());
        scan(page.get(), QStringLiteral("8850003"));
        QVERIFY(!PageDriving::barText(page.get()).startsWith(QStringLiteral("Wait until")));
        page->findChild<QPushButton*>(QStringLiteral("frequent_0"))->click();
        QCOMPARE(page->cart().lineCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QTRY_VERIFY(openPanel(page.get(), QStringLiteral("doneButton")));
        QVERIFY(clickInPanel(page.get(), QStringLiteral("doneButton")));
        QCOMPARE(page->cart().lineCount(), 1);
        QCOMPARE(page->cart().lines().at(0).item.value("id").toString(), itemId(3));
        QVERIFY(page->searchBox()->text().isEmpty());
        const QJsonArray receipts = bed.serverRows(QStringLiteral("sales_receipts"));
        const QJsonObject last = receipts.last().toObject();
        QCOMPARE(last.value("lines").toArray().size(), 1);
        QCOMPARE(last.value("lines").toArray().at(0).toObject().value("name").toString(), QStringLiteral("Sugar"));
        page->cart().resetSale();
        page->searchBox()->clear();
    }

    // A scan made before the tab has read its items (the start of the day) is kept, with a word
    // that it waits, and added once the items are there.
    void scanBeforeTheItemsAreReadIsKept()
    {
        DevBackend::Fault slow;
        slow.delayMs = 1500;
        slow.count = 2;
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), slow);
        auto page = PageDriving::shown(std::make_unique<StockOutPage>(), QSize(1366, 768));
        QVERIFY(page->isLoading());
        QSignalSpy loaded(page.get(), &StockOutPage::initialLoadFinished);
        page->handleSearchSubmitted(QStringLiteral("8850002"));
        QVERIFY(page->isLoading());
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Scan kept")));
        QVERIFY(loaded.wait(30000));
        const auto sugarLines = [&page] {
            int n = 0;
            for (const auto& line : page->cart().lines())
                n += line.item.value(QStringLiteral("barcode")).toString() == u"8850002";
            return n;
        };
        QTRY_COMPARE(sugarLines(), 1);
        bed.backend().clearFaults();
        page->cart().resetSale();
        page->searchBox()->clear();
    }

    // A pull that changed a few items brings them to the shown Out tab without reading the
    // whole catalogue again: only the changed rows are read.
    void pullOfChangedItemsReadsOnlyThem()
    {
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        auto page = openPage();
        const int at = page->catalogue().indexOfId(itemId(2));
        QVERIFY(at >= 0);
        int itemReads = 0;
        const Db::LocalRunner inner = localQueryRunner();
        Db::setLocalRunner([&itemReads, inner](const QuerySpec& spec) {
            itemReads += spec.table == u"items";
            return inner(spec);
        });
        Row renamed = page->catalogue().at(at);
        renamed.insert(QStringLiteral("name_mm"), QStringLiteral("Brown sugar"));
        renamed.remove(QStringLiteral("current_qty"));
        LocalDb::instance().stagePulledRows(QStringLiteral("items"), {renamed});
        LocalDb::instance().applyStagedPull({QStringLiteral("items")}, std::nullopt);
        SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
        QTRY_COMPARE(page->catalogue().at(page->catalogue().indexOfId(itemId(2))).value("name_mm").toString(),
                     QStringLiteral("Brown sugar"));
        QCOMPARE(itemReads, 0);
        Db::setLocalRunner(localQueryRunner());
        SyncEngine::status().set(SyncStatus{});
        syncAll();
    }

    // An item created on this device while offline sells on this device at once, offline and
    // then online while its own write still waits to be sent: the Out tab follows the device's
    // copy, and the online sale waits behind the item's write. The push then sends both.
    void offlineCreatedItemSellsBeforeThePush()
    {
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        auto page = openPage();
        OfflineWritesBed::goOffline();
        NewItem soap;
        soap.name = QStringLiteral("Imported soap");
        soap.barcode = QStringLiteral("8859001");
        soap.category = QStringLiteral("Misc");
        soap.salePrice = 700;
        soap.openingQty = 10;
        const CreatedWrite created = runTask(OfflineWrites::createItem(soap));
        QVERIFY(created.result.queued);
        QTRY_VERIFY(page->catalogue().indexOfBarcode(QStringLiteral("8859001")) >= 0);
        const int receiptsBefore = int(bed.serverRows(QStringLiteral("sales_receipts")).size());

        scan(page.get(), QStringLiteral("8859001"));
        QCOMPARE(page->cart().lineCount(), 1);
        checkoutThroughDialogs(page.get(), true);

        OfflineWritesBed::goOnline();
        runTask(page->loadInitialData());  // online now: what the Out tab reads on entry
        const int at = page->catalogue().indexOfBarcode(QStringLiteral("8859001"));
        QVERIFY(at >= 0);
        QCOMPARE(num(page->catalogue().at(at).value("current_qty")), 9.0);
        scan(page.get(), QStringLiteral("8859001"));
        QCOMPARE(page->cart().lineCount(), 1);
        checkoutThroughDialogs(page.get(), true);
        QCOMPARE(int(bed.serverRows(QStringLiteral("sales_receipts")).size()), receiptsBefore);

        QVERIFY(runTask(OutboxDrain::push()) >= 3);
        QCOMPARE(int(bed.serverRows(QStringLiteral("sales_receipts")).size()), receiptsBefore + 2);
        const QJsonObject server = serverItemNamed(QStringLiteral("Imported soap"));
        QCOMPARE(serverOnHand(server.value("id").toString()), 8.0);
        SyncEngine::status().set(SyncStatus{});
        syncAll();
    }

    // An item just saved on this device (as an import saves it) sells at once: its code scanned
    // before the Out tab has read its items again, with the tab shown during the save or hidden
    // then and shown since, is kept and added once the read has ended. A code no item has,
    // scanned in that moment, is said unknown only once the read has ended, and stays selected.
    void scanOfAJustSavedItem_data()
    {
        QTest::addColumn<bool>("hiddenDuringSave");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("scanned");
        QTest::newRow("saved item, tab shown") << false << QStringLiteral("8859101") << QStringLiteral("8859101");
        QTest::newRow("saved item, tab shown after") << true << QStringLiteral("8859102") << QStringLiteral("8859102");
        QTest::newRow("unknown code, tab shown") << false << QStringLiteral("8859103") << QStringLiteral("4006381333931");
        QTest::newRow("unknown code, tab shown after") << true << QStringLiteral("8859104") << QStringLiteral("4006381333931");
    }
    void scanOfAJustSavedItem()
    {
        QFETCH(bool, hiddenDuringSave);
        QFETCH(QString, saved);
        QFETCH(QString, scanned);
        SyncEngine::status().set(SyncStatus{}.copyWith(SyncPhase::idle, QDateTime::currentDateTime()));
        auto page = openPage();
        page->cart().resetSale();
        page->searchBox()->clear();
        qDeleteAll(page->window()->findChildren<TransientBar*>());
        const auto saysNotFound = [&page] {
            const QList<TransientBar*> bars = page->window()->findChildren<TransientBar*>();
            return std::any_of(bars.begin(), bars.end(),
                               [](TransientBar* bar) { return bar->text() == u"No item found for this barcode."; });
        };
        if (hiddenDuringSave)
            page->hide();
        OfflineWritesBed::goOffline();
        NewItem item;
        item.name = QStringLiteral("Imported %1").arg(saved);
        item.barcode = saved;
        item.category = QStringLiteral("Misc");
        item.salePrice = 800;
        item.openingQty = 5;
        const int loads = page->itemLoads();
        QVERIFY(runTask(OfflineWrites::createItem(item)).result.queued);
        if (hiddenDuringSave)
            page->show();
        QVERIFY2(page->itemLoads() == loads && page->catalogue().indexOfBarcode(saved) < 0,
                 "the items were read again before the scan could be made");

        scan(page.get(), scanned);
        QVERIFY(!saysNotFound());
        if (scanned == saved) {
            QTRY_COMPARE(page->cart().lineCount(), 1);
            QCOMPARE(page->cart().lines().at(0).item.value("barcode").toString(), saved);
            QVERIFY(page->searchBox()->text().isEmpty());
            QVERIFY(!saysNotFound());
        } else {
            QTRY_VERIFY(saysNotFound());
            QVERIFY(page->itemLoads() > loads);
            QVERIFY(page->catalogue().indexOfBarcode(saved) >= 0);
            QVERIFY(page->cart().isEmpty());
            QCOMPARE(page->searchBox()->text(), scanned);
            QCOMPARE(page->searchBox()->selectedText(), scanned);
        }

        page->cart().resetSale();
        page->searchBox()->clear();
        OfflineWritesBed::goOnline();
        QVERIFY(runTask(OutboxDrain::push()) >= 1);
        SyncEngine::status().set(SyncStatus{});
        syncAll();
    }

    // The held list is written before the cart is emptied: when it cannot be written the sale
    // stays in the cart. Deleting a held cart asks first.
    void holdingKeepsTheSaleWhenTheListCannotBeWritten()
    {
        auto page = openPage();
        scan(page.get(), QStringLiteral("8850002"));
        const QString good = Preferences::store().fileName();
        QTemporaryDir broken;
        QFile blocker(broken.filePath(QStringLiteral("not-a-dir")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Preferences::setStore(std::make_unique<QSettings>(broken.filePath(QStringLiteral("not-a-dir/prefs.ini")), QSettings::IniFormat));
        page->findChild<QPushButton*>(QStringLiteral("hold"))->click();
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Hold error: ")));
        QCOMPARE(page->cart().lineCount(), 1);
        QVERIFY(page->heldCarts().isEmpty());
        Preferences::setStore(std::make_unique<QSettings>(good, QSettings::IniFormat));

        page->findChild<QPushButton*>(QStringLiteral("hold"))->click();
        QTRY_COMPARE(page->heldCarts().size(), 1);
        QVERIFY(page->cart().isEmpty());
        QCOMPARE(HeldCartStore(bed.userId()).load().size(), 1);

        // Delete asks; Cancel keeps it.
        page->findChild<QPushButton*>(QStringLiteral("held"))->click();
        QWidget* remove = nullptr;
        QTRY_VERIFY((remove = openPanel(page.get(), QStringLiteral("deleteHeld"))) != nullptr);
        qobject_cast<QAbstractButton*>(remove)->click();
        QTRY_VERIFY(openPanel(page.get(), QStringLiteral("cancelButton")));
        QVERIFY(clickInPanel(page.get(), QStringLiteral("cancelButton")));
        QTest::qWait(300);
        QCOMPARE(page->heldCarts().size(), 1);
        // Resume brings it back into the empty cart and out of the list.
        runTask(page->resumeHeldCart(0));
        QCOMPARE(page->cart().lineCount(), 1);
        QVERIFY(page->heldCarts().isEmpty());
        QCOMPARE(HeldCartStore(bed.userId()).load().size(), 0);
        page->cart().clearLines();
    }

    // Drafts and held carts stay with the member who made them.
    void twoMembersOnOneDevice()
    {
        {
            auto page = openPage();
            QCOMPARE(page->memberId(), bed.userId());
            scan(page.get(), QStringLiteral("8850003"));
            runTask(page->holdCart());
            scan(page.get(), QStringLiteral("8850002"));
        }  // closing saves the draft
        QVERIFY(CartDraftStore(bed.userId()).load());
        signInAs(m_other);
        {
            auto page = openPage();
            QCOMPARE(page->memberId(), m_other);
            QVERIFY(page->cart().isEmpty());
            QVERIFY(page->heldCarts().isEmpty());
        }
        QVERIFY(!Preferences::store().contains(QStringLiteral("stock_out_active_cart")));
        signInAs(bed.userId());
        auto page = openPage();
        QTRY_COMPARE(page->cart().lineCount(), 1);
        QCOMPARE(page->cart().lines().at(0).item.value("name_mm").toString(), QStringLiteral("Sugar"));
        QCOMPARE(page->heldCarts().size(), 1);
        page.reset();
        HeldCartStore(bed.userId()).save({});
    }

    // Repeat finds the lines by item id: the renamed item comes back, the box comes back as a box.
    void repeatWithPackLineAndRenamedItem()
    {
        auto page = openPage();
        page->cart().clearLines();
        scan(page.get(), QStringLiteral("8850012"));
        scan(page.get(), QStringLiteral("8850002"));
        page->cart().setCustomer(page->customers().at(0));  // Cust 00
        checkoutThroughDialogs(page.get(), false);
        runTask(BackendClient::shared()->restUpdate(QStringLiteral("items"), QJsonObject{{"name_mm", "Sugar (white)"}},
                                                    {{QStringLiteral("id"), QStringLiteral("eq.") + itemId(2)}}));
        runTask(page->loadInitialData());
        page->findChild<QWidget*>(QStringLiteral("customerField"))->setFocus();
        QTest::keyClick(page->findChild<QWidget*>(QStringLiteral("customerField")), Qt::Key_Space);
        pickInSheet(page.get(), QStringLiteral("Cust 00"));
        QTRY_VERIFY_WITH_TIMEOUT(page->lastCustomerReceipt(), 10000);
        page->findChild<QPushButton*>(QStringLiteral("repeat"))->click();
        QTRY_COMPARE(page->cart().lineCount(), 2);
        const CartLine box = page->cart().lines().at(0);
        QCOMPARE(box.packSize, std::optional<int>(12));
        QCOMPARE(box.qty, 1.0);
        QCOMPARE(box.salePrice, 5500.0);
        QCOMPARE(page->cart().lines().at(1).item.value("name_mm").toString(), QStringLiteral("Sugar (white)"));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Re-added 2 item(s) to cart"));
        page->cart().resetSale();
    }

    // The first customer's receipt arrives after the second was chosen: it is not shown under the
    // second, and "Repeat" cannot sell its items.
    void lateReceiptOfAnEarlierCustomer()
    {
        auto page = openPage();
        DevBackend::Fault slow;
        slow.delayMs = 1200;
        bed.backend().injectFault(QStringLiteral("/rest/v1/sales_receipts"), slow);
        QSignalSpy settled(page.get(), &StockOutPage::lastReceiptSettled);
        page->findChild<QWidget*>(QStringLiteral("customerField"))->setFocus();
        QTest::keyClick(page->findChild<QWidget*>(QStringLiteral("customerField")), Qt::Key_Space);
        pickInSheet(page.get(), QStringLiteral("Cust 00"));  // has a receipt; its read is slow
        QTRY_VERIFY(!page->window()->findChild<SearchableChoiceSheet*>());
        page->findChild<QWidget*>(QStringLiteral("customerField"))->setFocus();
        QTest::keyClick(page->findChild<QWidget*>(QStringLiteral("customerField")), Qt::Key_Space);
        pickInSheet(page.get(), QStringLiteral("Cust 01"));  // none
        QTRY_VERIFY_WITH_TIMEOUT(settled.count() == 2, 10000);
        QCOMPARE(page->cart().customer()->value("name").toString(), QStringLiteral("Cust 01"));
        QVERIFY(!page->lastCustomerReceipt());
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("repeat"))->isVisibleTo(page.get()));
    }

    // A draft met by a failed first load is kept, untouched by saves, and comes back once a
    // load succeeds; its customer is found past the row cap.
    void draftKeptThroughFailedFirstLoad()
    {
        {
            auto page = openPage();
            scan(page.get(), QStringLiteral("8850001"));
            scan(page.get(), QStringLiteral("8850012"));
            page->cart().setCustomer(page->customers().last());  // past the first page of 40
        }
        QVERIFY(CartDraftStore(bed.userId()).load());
        DevBackend::Fault down;
        down.status = 503;
        down.code = QStringLiteral("PGRST000");
        down.message = QStringLiteral("Service unavailable");
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), down);
        auto page = openPage();
        // The catalogue is read on a worker thread: the failure is told once that read has ended.
        QTRY_VERIFY_WITH_TIMEOUT(PageDriving::barText(page.get()).startsWith(QStringLiteral("Load error: ")), 20000);
        QVERIFY(page->cart().isEmpty());
        page->saveDraft();
        QApplication::postEvent(qGuiApp, new QEvent(QEvent::ApplicationDeactivate));
        QTest::qWait(50);
        QCOMPARE(CartDraftStore(bed.userId()).load()->lines.size(), 2);
        QSignalSpy restored(page.get(), &StockOutPage::draftRestored);
        page->reloadOnReentry();
        QVERIFY(restored.wait(10000));
        QCOMPARE(page->cart().lineCount(), 2);
        QVERIFY(page->cart().customer());
        QCOMPARE(page->cart().customer()->value("name").toString(), page->customers().last().value("name").toString());
        page->cart().resetSale();
    }

    // Three data changes 100 ms apart give one item reload.
    void burstOfChangesGivesOneReload()
    {
        auto page = openPage();
        const int before = page->itemLoads();
        for (int i = 0; i < 3; ++i) {
            SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
            QTest::qWait(100);
        }
        QTRY_VERIFY_WITH_TIMEOUT(page->itemLoads() == before + 1, 5000);
        QTest::qWait(700);
        QCOMPARE(page->itemLoads(), before + 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << "en" << false;
        QTest::newRow("my light") << "my" << false;
        QTest::newRow("en dark") << "en" << true;
        QTest::newRow("my dark") << "my" << true;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        PageDriving::setLanguage(language);
        useTheme(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault());
        const QString tag = language + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
        for (const QSize size : {QSize(1366, 768), QSize(800, 600), QSize(420, 860)}) {
            const QString wide = size.width() > 1000 ? QStringLiteral("desktop")
                                 : size.width() > 600 ? QStringLiteral("small")
                                                      : QStringLiteral("phone");
            auto page = openPage(size);
            page->cart().resetSale();
            QCOMPARE(page->isSplitLayout(), size.width() >= StockOutPage::kSplitWidth);
            QVERIFY(!page->stickyBar()->isVisible());
            shot(page.get(), QStringLiteral("stock_out_empty_%1_%2").arg(wide, tag));
            scan(page.get(), QStringLiteral("8850012"));
            scan(page.get(), QStringLiteral("8850001"));
            scan(page.get(), QStringLiteral("8850003"));
            QVERIFY(page->stickyBar()->isVisible());
            if (size.width() < 1000)
                page->findChild<QScrollArea*>(QStringLiteral("stackScroll"))->verticalScrollBar()->setValue(900);
            shot(page.get(), QStringLiteral("stock_out_lines_%1_%2").arg(wide, tag));
            page->findChild<QPushButton*>(QStringLiteral("tender_KBZPAY"))->click();
            shot(page.get(), QStringLiteral("stock_out_lines_reference_%1_%2").arg(wide, tag));
            shotWithPopup(page.get(), page->findChild<QComboBox*>(QStringLiteral("paymentType")),
                          QStringLiteral("stock_out_payment_types_%1_%2").arg(wide, tag));
            if (wide == u"desktop") {
                auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
                type->setCurrentIndex(1);
                emit type->activated(1);
                page->cart().setCustomer(page->customers().at(45));  // Daw Hla
                page->cart().setAmountPaidText(QStringLiteral("1000"));
                page->cart().setTender(PaymentTender::kbzPay);
                page->cart().setDiscountText(QStringLiteral("200"));
                page->findChild<QScrollArea*>(QStringLiteral("cartScroll"))->verticalScrollBar()->setValue(650);
                shot(page.get(), QStringLiteral("stock_out_credit_%1").arg(tag));
                runTask(page->holdCart());
                scan(page.get(), QStringLiteral("8850002"));
                runTask(page->holdCart());
                page->findChild<QPushButton*>(QStringLiteral("held"))->click();
                QTest::qWait(400);
                shot(page.get(), QStringLiteral("stock_out_held_sheet_%1").arg(tag));
                QTest::keyClick(openPanel(page.get(), QStringLiteral("heldCartsSheet")), Qt::Key_Escape);
                QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("heldCartsSheet")));
                QTest::qWait(300);
                HeldCartStore(bed.userId()).save({});
                page->cart().resetSale();
            }
            page->findChild<QWidget*>(QStringLiteral("customerField"))->setFocus();
            QTest::keyClick(page->findChild<QWidget*>(QStringLiteral("customerField")), Qt::Key_Space);
            QTest::qWait(400);
            shot(page.get(), QStringLiteral("stock_out_customer_sheet_%1_%2").arg(wide, tag));
            QTest::keyClick(page->window()->findChild<SearchableChoiceSheet*>()->searchBox(), Qt::Key_Escape);
            QTest::qWait(400);
            page->findChild<QWidget*>(QStringLiteral("itemField"))->setFocus();
            QTest::keyClick(page->findChild<QWidget*>(QStringLiteral("itemField")), Qt::Key_Space);
            QTest::qWait(400);
            shot(page.get(), QStringLiteral("stock_out_item_sheet_%1_%2").arg(wide, tag));
            QTest::keyClick(page->window()->findChild<SearchableChoiceSheet*>()->searchBox(), Qt::Key_Escape);
            QTest::qWait(400);
            if (wide != u"phone") {
                scan(page.get(), QStringLiteral("8850003"));
                page->cart().setDiscountText(QStringLiteral("100"));
                QSignalSpy finished(page.get(), &StockOutPage::checkoutFinished);
                page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
                QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
                QTest::qWait(400);
                shot(page.get(), QStringLiteral("stock_out_sale_complete_%1_%2").arg(wide, tag));
                // "Print Receipt" opens the receipt output sheet over the sale screen.
                QVERIFY(clickInPanel(page.get(), QStringLiteral("printButton")));
                QTRY_VERIFY_WITH_TIMEOUT(openPanel(page.get(), QStringLiteral("receiptShare.system")), 10000);
                QTest::qWait(400);
                shot(page.get(), QStringLiteral("stock_out_output_sheet_%1_%2").arg(wide, tag));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("receiptShare.system")));
                QTest::qWait(300);
            }
        }
        useTheme(AppThemeSettings::lightDefault());
    }

    // The customer picker follows the customers written on this device, online and queued: a
    // new customer is offered, and the selected customer's debt is the one just written,
    // without leaving the tab.
    void pickerFollowsCustomerWrites_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("queued") << false;
    }
    void pickerFollowsCustomerWrites()
    {
        QFETCH(bool, online);
        auto page = openPage();
        const auto findCustomer = [&page](const QString& name) -> std::optional<Row> {
            for (const Row& r : page->customers())
                if (RowValue::text(r.value(QStringLiteral("name"))) == name)
                    return r;
            return std::nullopt;
        };
        const std::optional<Row> hla = findCustomer(QStringLiteral("Daw Hla"));
        QVERIFY(hla);
        page->cart().setCustomer(*hla);
        const double debt = RowValue::number(hla->value(QStringLiteral("debt")));
        if (!online)
            OfflineWritesBed::goOffline();

        const QString name = online ? QStringLiteral("Ma Nu online") : QStringLiteral("Ma Nu queued");
        runTask(OfflineWrites::createCustomer(name, std::nullopt, std::nullopt, QStringLiteral("RETAIL")));
        runTask(OfflineWrites::recordCustomerCreditTxn(true, hla->value(QStringLiteral("id")), QStringLiteral("old"), 1500));
        QTRY_VERIFY_WITH_TIMEOUT(findCustomer(name).has_value(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(RowValue::number(page->cart().customer()->value(QStringLiteral("debt"))), debt + 1500, 10000);
        QCOMPARE(RowValue::number(findCustomer(QStringLiteral("Daw Hla"))->value(QStringLiteral("debt"))), debt + 1500);
        page->cart().setCustomer(std::nullopt);
    }
    // A page that was built in one theme and is switched to the other looks like a page built in
    // the other, cart line and totals included.
    void themeSwitchRestylesPage_data()
    {
        QTest::addColumn<bool>("toDark");
        QTest::newRow("light to dark") << true;
        QTest::newRow("dark to light") << false;
    }

    void themeSwitchRestylesPage()
    {
        QFETCH(bool, toDark);
        const AppThemeSettings from = toDark ? AppThemeSettings::lightDefault() : AppThemeSettings::darkDefault();
        const AppThemeSettings to = toDark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault();
        useTheme(from);
        ThemeAnimator animator(*qApp);
        animator.start();
        const QString shotName = QStringLiteral("stock_out_theme_%1").arg(toDark ? QStringLiteral("to_dark") : QStringLiteral("to_light"));
        // A page with nothing but one line in its cart (no draft brought back).
        const auto openWithLine = [this] {
            CartDraftStore(bed.userId()).remove();
            auto page = openPage();
            scan(page.get(), QStringLiteral("8850002"));
            return page;
        };
        // The page once the layouts and the bars have settled; the cart is emptied after.
        const auto picture = [](StockOutPage* page) {
            QTest::qWait(200);
            qDeleteAll(page->findChildren<TransientBar*>());
            QTest::qWait(50);
            const QImage image = page->grab().toImage();
            page->cart().clearLines();
            return image;
        };
        QImage switched;
        {
            auto page = openWithLine();
            appThemeNotifier().set(to);
            QTRY_VERIFY(!animator.isRunning());
            switched = picture(page.get());
        }
        const QImage built = picture(openWithLine().get());
        CartDraftStore(bed.userId()).remove();
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        QTRY_VERIFY(!animator.isRunning());

        switched.save(testOutputDir() + QLatin1Char('/') + shotName + QStringLiteral("_switched.png"));
        built.save(testOutputDir() + QLatin1Char('/') + shotName + QStringLiteral("_built.png"));
        const double share = changedShare(switched, built);
        QVERIFY2(share < 0.002, qPrintable(QStringLiteral("%1 % of the page differs").arg(share * 100, 0, 'f', 2)));
    }

    // A scan after a click on a control of the screen (a line's "+", a tender, a best seller's
    // chip; the payment type reached by Tab) adds its code: the control keeps the keyboard, and
    // the wedge types there. Its Enter does not press the control again.
    void scanAfterAClickOnAControl_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("a line's +") << QStringLiteral("plus");
        QTest::newRow("KBZPay") << QStringLiteral("tender_KBZPAY");
        QTest::newRow("payment type, by Tab") << QStringLiteral("paymentType");
        QTest::newRow("a best seller") << QStringLiteral("frequent_0");
    }
    void scanAfterAClickOnAControl()
    {
        QFETCH(QString, clicked);
        auto page = openPageWithSugar();
        QWidget* control = nullptr;
        if (clicked == u"plus") {
            clickFirstLine(page.get(), CartLineDelegate::Part::Increase);
            QTRY_COMPARE(page->cart().lines().at(0).qty, 2.0);
            control = page->findChild<QListView*>(QStringLiteral("cartList"));
        } else {
            control = page->findChild<QWidget*>(clicked);
            QVERIFY(control);
            // The drop-down is reached by Tab: a click opens its list, a window of its own.
            if (qobject_cast<QComboBox*>(control))
                control->setFocus(Qt::TabFocusReason);
            else
                QTest::mouseClick(control, Qt::LeftButton);
            QTRY_COMPARE(QApplication::focusWidget(), control);
        }
        const qsizetype lines = page->cart().lineCount();
        const double firstQty = page->cart().lines().at(0).qty;
        const PaymentTender tender = page->cart().tender();
        QTest::qWait(100);
        saveScreenshot(page.get(), QStringLiteral("stock_out_scan_after_click_%1").arg(clicked));
        QVERIFY(QApplication::focusWidget());
        // Tea, or Coffee when the best seller clicked was Tea: a new line either way.
        const bool teaInCart = std::any_of(page->cart().lines().begin(), page->cart().lines().end(),
                                           [this](const CartLine& l) { return l.item.value("id").toString() == itemId(1); });
        wedgeScan(teaInCart ? QStringLiteral("8850003") : QStringLiteral("8850001"));
        QTRY_COMPARE(page->cart().lineCount(), lines + 1);
        QCOMPARE(page->cart().lines().last().item.value("id").toString(), teaInCart ? itemId(3) : itemId(1));
        QCOMPARE(page->cart().lines().at(0).qty, firstQty);
        QVERIFY(page->cart().tender() == tender);
        QVERIFY(page->searchBox()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        page->cart().resetSale();
    }

    // Whatever gives the search box the keyboard back (a customer chosen in the sheet, a sale
    // finished), the box stands whole in view, however far the cashier had scrolled the panes.
    void searchBoxInViewWhenItTakesTheKeyboard_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("way");
        for (const QSize size : {QSize(1366, 768), QSize(800, 600)})
            for (const char* language : {"en", "my"})
                for (const char* way : {"customer", "sale"})
                    QTest::newRow(QStringLiteral("%1x%2 %3 %4").arg(size.width()).arg(size.height()).arg(language, way).toLatin1())
                        << size << QString::fromLatin1(language) << QString::fromLatin1(way);
    }
    void searchBoxInViewWhenItTakesTheKeyboard()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QFETCH(QString, way);
        auto page = openPage(size);
        PageDriving::setLanguage(language);
        page->cart().resetSale();
        scan(page.get(), QStringLiteral("8850002"));
        QTest::qWait(100);
        // The cashier scrolls down to the customer and the totals.
        for (const char* name : {"pickScroll", "cartScroll", "stackScroll"}) {
            auto* scroll = page->findChild<QScrollArea*>(QLatin1String(name));
            if (scroll->isVisible())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        auto* customer = page->findChild<QWidget*>(QStringLiteral("customerField"));
        if (way == u"customer") {
            customer->setFocus(Qt::TabFocusReason);
            QTest::keyClick(customer, Qt::Key_Space);
            pickInSheet(page.get(), QStringLiteral("Daw Hla"));
            QTRY_VERIFY(page->cart().customer());
        } else {
            QSignalSpy finished(page.get(), &StockOutPage::checkoutFinished);
            QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("checkout")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
            QWidget* done = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((done = openPanel(page.get(), QStringLiteral("doneButton"))) != nullptr, 10000);
            QTest::qWait(300);
            QTest::mouseClick(done, Qt::LeftButton);
            QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("saleCompleteDialog")));
        }
        QLineEdit* search = page->searchBox();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
        QTest::qWait(300);  // the overlay has gone and the layouts have settled
        saveScreenshot(page.get(), QStringLiteral("stock_out_search_in_view_%1_%2_%3x%4")
                                       .arg(way, language).arg(size.width()).arg(size.height()));
        QVERIFY(page->rect().contains(QRect(search->mapTo(page.get(), QPoint(0, 0)), search->size())));
        QCOMPARE(search->visibleRegion().boundingRect(), search->rect());
        PageDriving::setLanguage(QStringLiteral("en"));
        page->cart().resetSale();
    }

    // A cashier selling by scanner and keyboard alone keeps the idle timer from running out: the
    // scanner's keys and F9 restart it as a click does; hovering does not.
    void keysKeepTheCounterAwake_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("a scan") << QStringLiteral("scan") << true;
        QTest::newRow("F9") << QStringLiteral("F9") << true;
        QTest::newRow("hovering") << QStringLiteral("hover") << false;
    }
    void keysKeepTheCounterAwake()
    {
        QFETCH(QString, action);
        QFETCH(bool, restarts);
        // Offline, so that a timer running out by mistake signs nobody out.
        OfflineWritesBed::goOffline();
        PinLockService::setAutoLockMinutes(2);
        auto* page = new StockOutPage;
        InactivityGuard guard(page);
        guard.setMinuteLength(std::chrono::milliseconds(5000));
        guard.resize(1366, 768);
        guard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guard));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        page->cart().resetSale();
        PinLockService::setAutoLockMinutes(2);  // the timer starts again at its full 10 s
        QVERIFY(guard.idleTimerRunning());
        QTest::qWait(2000);
        const qint64 before = guard.idleRemaining().count();
        if (action == u"scan") {
            scan(page, QStringLiteral("8850003"));
        } else if (action == u"F9") {
            page->searchBox()->setFocus();
            QTest::keyClick(page->searchBox(), Qt::Key_F9);
        } else {
            QTest::mouseMove(page->searchBox());
            QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), page->searchBox()->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(page->searchBox(), &hover);
        }
        const qint64 after = guard.idleRemaining().count();
        QVERIFY2((after > before) == restarts, qPrintable(QStringLiteral("%1 ms left before, %2 after").arg(before).arg(after)));
        page->cart().resetSale();
        PinLockService::setAutoLockMinutes(0);
    }

    // The closing dialog: Enter ends the sale without a receipt; a scan there starts the next
    // sale with its code and prints nothing.
    void keysAtSaleComplete_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("Enter") << QString();
        QTest::newRow("a scan") << QStringLiteral("8850003");
    }
    void keysAtSaleComplete()
    {
        QFETCH(QString, typed);
        auto page = openPage();
        page->cart().resetSale();
        page->searchBox()->clear();
        m_print->jobs.clear();
        scan(page.get(), QStringLiteral("8850002"));
        QSignalSpy finished(page.get(), &StockOutPage::checkoutFinished);
        QTest::keyClick(page->searchBox(), Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(openPanel(page.get(), QStringLiteral("doneButton")), 10000);
        QTRY_COMPARE(QApplication::focusWidget(), openPanel(page.get(), QStringLiteral("doneButton")));
        wedgeScan(typed);
        QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("saleCompleteDialog")));
        QTest::qWait(500);
        QVERIFY(!openPanel(page.get(), QStringLiteral("receiptShare.system")));
        QCOMPARE(m_print->jobs.size(), 0);
        if (typed.isEmpty()) {
            QVERIFY(page->cart().isEmpty());
        } else {
            QCOMPARE(page->cart().lineCount(), 1);
            QCOMPARE(page->cart().lines().at(0).item.value("id").toString(), itemId(3));
            QVERIFY(page->searchBox()->text().isEmpty());
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        page->cart().resetSale();
    }

    // "Add Customer" closes on Esc like the screen's other dialogs; a scan into its name box
    // (which has the keyboard as it opens) creates no customer.
    void addCustomerTakesNoScan()
    {
        auto page = openPage();
        page->cart().resetSale();
        const qsizetype before = bed.serverRows(QStringLiteral("customers")).size();
        auto* add = page->findChild<QWidget*>(QStringLiteral("addCustomer"));
        QTest::mouseClick(add, Qt::LeftButton);
        QWidget* name = nullptr;
        QTRY_VERIFY((name = openPanel(page.get(), QStringLiteral("customerName"))) != nullptr);
        QTRY_COMPARE(QApplication::focusWidget(), name);
        QTest::keyClick(name, Qt::Key_Escape);
        QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("addCustomerDialog")));

        QTest::qWait(300);
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY((name = openPanel(page.get(), QStringLiteral("customerName"))) != nullptr);
        QTRY_COMPARE(QApplication::focusWidget(), name);
        wedgeScan(QStringLiteral("8851000009"));
        QTest::qWait(1000);
        QVERIFY(openPanel(page.get(), QStringLiteral("addCustomerDialog")));
        QCOMPARE(bed.serverRows(QStringLiteral("customers")).size(), before);
        QVERIFY(!page->cart().customer());
        saveScreenshot(page.get(), QStringLiteral("stock_out_add_customer_scanned"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("addCustomerDialog")));
        QCOMPARE(bed.serverRows(QStringLiteral("customers")).size(), before);
    }

    // A credit sale: choosing Credit leaves no empty place where the tenders stand under cash,
    // and the amount received, clicked where it shows and typed in, stands whole in view, the
    // totals beside or under it.
    void creditFieldsWholeInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        for (const QSize size : {QSize(1366, 768), QSize(800, 600)})
            for (const char* language : {"en", "my"})
                QTest::newRow(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(language).toLatin1())
                    << size << QString::fromLatin1(language);
    }
    void creditFieldsWholeInView()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        auto page = openCreditSale(size, language);
        if (QTest::currentTestFailed())
            return;
        auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
        auto* customer = page->findChild<QWidget*>(QStringLiteral("customerField"));
        // Nothing stands between the payment type and the customer but the usual spacing, once
        // the layout has settled (later on a busy machine).
        const auto gap = [&] {
            return customer->mapTo(page.get(), QPoint(0, 0)).y() - type->mapTo(page.get(), QPoint(0, type->height())).y();
        };
        QTRY_VERIFY2(gap() < 40, qPrintable(QStringLiteral("%1 px between the payment type and the customer").arg(gap())));

        auto* amount = page->findChild<QLineEdit*>(QStringLiteral("amountPaid"));
        QScrollArea* scroll =
            page->findChild<QScrollArea*>(page->isSplitLayout() ? QStringLiteral("cartScroll") : QStringLiteral("stackScroll"));
        // The cashier brings the field's top into sight if it is not, and clicks it.
        if (amount->visibleRegion().isEmpty())
            scroll->verticalScrollBar()->setValue(amount->mapTo(scroll->widget(), QPoint(0, 0)).y() - scroll->viewport()->height() + 20);
        QTRY_VERIFY(!amount->visibleRegion().isEmpty());
        const QRegion shown = amount->visibleRegion();
        QTest::mouseClick(amount, Qt::LeftButton, {}, shown.boundingRect().center());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(amount));
        QTest::keyClicks(amount, QStringLiteral("300"));
        QTRY_COMPARE(amount->visibleRegion().boundingRect(), amount->rect());
        saveScreenshot(page.get(), QStringLiteral("stock_out_credit_amount_%1_%2x%3").arg(language).arg(size.width()).arg(size.height()));
        QCOMPARE(page->cart().amountPaidNow(), qint64(300));
        QVERIFY(page->rect().contains(QRect(amount->mapTo(page.get(), QPoint(0, 0)), amount->size())));
        QCOMPARE(amount->visibleRegion().boundingRect(), amount->rect());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("tender_CASH"))->isVisible());
        PageDriving::setLanguage(QStringLiteral("en"));
        page->cart().resetSale();
    }

    // A scanner's code, told from typing by the times the system stamped on its keys, goes whole
    // to the search box and is added, wherever the keyboard is on the screen or in its dialogs:
    // the field it passed keeps what it held and its Enter takes nothing. The same keys typed by
    // a person do what they always did.
    void aScanGoesToTheSearchBoxWherever_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("scanned");
        for (const char* place : {"Edit Price", "Discount", "Quantity", "Add Customer", "payment list"}) {
            QTest::newRow(QByteArray(place) + ", a scan") << QString::fromLatin1(place) << true;
            QTest::newRow(QByteArray(place) + ", by hand") << QString::fromLatin1(place) << false;
        }
    }
    void aScanGoesToTheSearchBoxWherever()
    {
        QFETCH(QString, place);
        QFETCH(bool, scanned);
        auto page = openPageWithSugar();
        const qsizetype customersBefore = bed.serverRows(QStringLiteral("customers")).size();
        auto* type = page->findChild<QComboBox*>(QStringLiteral("paymentType"));
        QLineEdit* field = nullptr;  // where the keys go
        QString held;                // what it holds before them
        if (place == u"Edit Price") {
            clickFirstLine(page.get(), CartLineDelegate::Part::Price);
            QTRY_VERIFY((field = qobject_cast<QLineEdit*>(openPanel(page.get(), QStringLiteral("priceEdit")))) != nullptr);
            held = QStringLiteral("1000");
        } else if (place == u"Discount") {
            field = page->findChild<QLineEdit*>(QStringLiteral("discount"));
            QTest::mouseClick(field, Qt::LeftButton);
            held = QStringLiteral("100");
        } else if (place == u"Quantity") {
            page->selectItem(itemId(1));  // Tea
            QTRY_VERIFY(page->selectedItem());
            field = page->findChild<QLineEdit*>(QStringLiteral("qty"));
            QTest::mouseClick(field, Qt::LeftButton);
            held = QStringLiteral("3");
        } else if (place == u"Add Customer") {
            QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("addCustomer")), Qt::LeftButton);
            QTRY_VERIFY((field = qobject_cast<QLineEdit*>(openPanel(page.get(), QStringLiteral("customerName")))) != nullptr);
            held = QStringLiteral("Ma Test ");
        } else {
            // The list open, the pointer over Credit.
            type->setFocus(Qt::TabFocusReason);
            type->showPopup();
            QTRY_VERIFY(type->view()->isVisible());
            type->view()->setCurrentIndex(type->model()->index(1, 0));
        }
        if (field) {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            if (place == u"Edit Price")  // the price stands selected as the dialog opens
                QTRY_COMPARE(field->selectedText(), held);
            else
                TimedKeys::typeByHand(held, false);
            QCOMPARE(field->text(), held);
        }
        const QString selectedBefore = field ? field->selectedText() : QString();
        if (scanned)
            TimedKeys::scan(QStringLiteral("8850003"));  // Coffee, 2,000
        else
            TimedKeys::typeByHand(place == u"Edit Price" ? QStringLiteral("50") : QStringLiteral("7"));
        QTest::qWait(100);
        saveScreenshot(page.get(), QStringLiteral("stock_out_scan_into_%1_%2")
                                       .arg(place.toLower().replace(u' ', u'_'), scanned ? u"scanned" : u"typed"));

        const SaleCart& cart = page->cart();
        if (scanned) {
            QCOMPARE(cart.lineCount(), 2);
            QCOMPARE(cart.lines().at(1).item.value("id").toString(), itemId(3));
            QVERIFY(page->searchBox()->text().isEmpty());
            QCOMPARE(cart.lines().at(0).salePrice, 1000.0);
            QCOMPARE(cart.paymentType(), QStringLiteral("CASH"));
            if (field) {
                QCOMPARE(field->text(), held);
                QCOMPARE(field->selectedText(), selectedBefore);
            }
            if (place == u"Discount") {
                QCOMPARE(cart.discountAmount(), qint64(100));
                QCOMPARE(cart.finalTotal(), qint64(2900));
            }
            if (place == u"Quantity") {
                QVERIFY(page->selectedItem());
                QCOMPARE(page->selectedItem()->value("id").toString(), itemId(1));
            }
            // A dialog or the open list keeps the keyboard; a field of the screen hands it to the search box.
            if (place == u"Edit Price" || place == u"Add Customer")
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            else if (place == u"payment list")
                QVERIFY(type->view()->isVisible());
            else
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        } else if (place == u"Edit Price") {
            QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("editPriceDialog")));
            QCOMPARE(cart.lineCount(), 1);
            QCOMPARE(cart.lines().at(0).salePrice, 50.0);
        } else if (place == u"Discount") {
            QCOMPARE(cart.discountText(), QStringLiteral("1007"));  // more than the sale: all of it
            QCOMPARE(cart.discountAmount(), qint64(1000));
        } else if (place == u"Quantity") {
            QTRY_COMPARE(cart.lineCount(), 2);
            QCOMPARE(cart.lines().at(1).item.value("id").toString(), itemId(1));
            QCOMPARE(cart.lines().at(1).qty, 37.0);
        } else if (place == u"Add Customer") {
            QTRY_VERIFY_WITH_TIMEOUT(cart.customer().has_value(), 10000);
            QCOMPARE(cart.customer()->value("name").toString(), QStringLiteral("Ma Test 7"));
            QCOMPARE(bed.serverRows(QStringLiteral("customers")).size(), customersBefore + 1);
        } else {
            QTRY_COMPARE(cart.paymentType(), QStringLiteral("CREDIT"));
        }
        if (scanned)
            QCOMPARE(bed.serverRows(QStringLiteral("customers")).size(), customersBefore);
        // Whatever is still open goes with Esc.
        for (int i = 0; i < 3 && (PageDriving::openOverlay(page.get()) || QApplication::activePopupWidget()); ++i) {
            QTest::keyClick(TimedKeys::target(), Qt::Key_Escape);
            QTest::qWait(300);
        }
        page->cart().resetSale();
    }

    // A person typing at 30 ms a key, or holding a key down, is no scanner: the keys are the
    // field's and Enter does what it does there.
    void aQuickTypistOrAHeldKeyIsNoScanner_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("keys");  // "9*7": 9 held down and repeated 7 times
        QTest::addColumn<int>("gapMs");
        QTest::newRow("Edit Price, 3900 at 30 ms") << "Edit Price" << "3900" << 30;
        QTest::newRow("Discount, 4567 at 30 ms") << "Discount" << "4567" << 30;
        QTest::newRow("Discount, 1234567 at 30 ms") << "Discount" << "1234567" << 30;
        QTest::newRow("Discount, 9 held down") << "Discount" << "9*7" << 30;
        QTest::newRow("Discount, 9 held down, repeating fast") << "Discount" << "9*7" << 10;
    }
    void aQuickTypistOrAHeldKeyIsNoScanner()
    {
        QFETCH(QString, place);
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        auto page = openPageWithSugar();
        QLineEdit* field = nullptr;
        if (place == u"Edit Price") {
            clickFirstLine(page.get(), CartLineDelegate::Part::Price);
            QTRY_VERIFY((field = qobject_cast<QLineEdit*>(openPanel(page.get(), QStringLiteral("priceEdit")))) != nullptr);
            QTRY_COMPARE(field->selectedText(), QStringLiteral("1000"));
        } else {
            field = page->findChild<QLineEdit*>(QStringLiteral("discount"));
            QTest::mouseClick(field, Qt::LeftButton);
        }
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QString typed = keys;
        if (keys.contains(u'*')) {
            const int times = keys.section(u'*', 1).toInt();
            TimedKeys::hold(keys.at(0), times, gapMs);
            typed = QString(times + 1, keys.at(0));
        } else {
            TimedKeys::type(keys, gapMs);
        }
        QTest::qWait(100);
        QVERIFY(PageDriving::barText(page.get()) != QStringLiteral("No item found for this barcode."));
        QCOMPARE(page->cart().lineCount(), 1);
        if (place == u"Edit Price") {
            QTRY_VERIFY(!openPanel(page.get(), QStringLiteral("editPriceDialog")));
            QCOMPARE(page->cart().lines().at(0).salePrice, typed.toDouble());
        } else {
            QCOMPARE(field->text(), typed);
            QCOMPARE(page->cart().discountText(), typed);
        }
        page->cart().resetSale();
    }

    // The due date's picker takes no scan: the code goes into the cart, the picker stays open on
    // the day chosen, and its OK sets that day.
    void theDueDatePickerTakesNoScan()
    {
        auto page = openCreditSale(QSize(1366, 768), QStringLiteral("en"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(page->cart().lineCount(), 2);
        auto* due = page->findChild<QPushButton*>(QStringLiteral("dueDate"));
        QTRY_VERIFY(due->isVisible());
        QTest::mouseClick(due, Qt::LeftButton);
        QPointer<DatePickerDialog> picker;
        QTRY_VERIFY((picker = page->findChild<DatePickerDialog*>()) != nullptr);
        QTest::qWait(300);
        const QDate chosen = QDate::currentDate().addDays(9);
        picker->calendar()->setSelectedDate(chosen);
        auto* grid = picker->calendar()->findChild<QAbstractItemView*>();
        QVERIFY(grid);
        grid->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        const std::optional<QDateTime> dueBefore = page->cart().dueDateOverride();
        TimedKeys::scan(QStringLiteral("8850003"));  // Coffee
        QTest::qWait(1800);  // past the calendar's own wait for a typed date
        saveScreenshot(page.get(), QStringLiteral("stock_out_scan_at_due_date_picker"));
        QVERIFY(picker);
        QVERIFY(PageDriving::openOverlay(page.get()));
        QCOMPARE(picker->calendar()->selectedDate(), chosen);
        QCOMPARE(page->cart().dueDateOverride(), dueBefore);
        QCOMPARE(page->cart().lineCount(), 2);
        QCOMPARE(page->cart().lines().at(1).item.value("id").toString(), itemId(3));
        QCOMPARE(page->cart().lines().at(1).qty, 2.0);
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTRY_VERIFY(page->cart().dueDateOverride().has_value());
        QCOMPARE(page->cart().dueDateOverride()->date(), chosen);
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        page->cart().resetSale();
    }

    // A scan while "Replace Current Cart?" is open waits for the answer and says so: the question
    // keeps its count, and the code goes into the cart the answer leaves, the resumed one after
    // Resume, the current one after Cancel.
    void aScanWaitsForReplaceCurrentCart_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QString>("language");
        QTest::newRow("Resume, en") << true << QStringLiteral("en");
        QTest::newRow("Cancel, my") << false << QStringLiteral("my");
    }
    void aScanWaitsForReplaceCurrentCart()
    {
        QFETCH(bool, resume);
        QFETCH(QString, language);
        auto page = openPageWithSugar();
        PageDriving::setLanguage(language);
        page->findChild<QPushButton*>(QStringLiteral("hold"))->click();
        QTRY_COMPARE(page->heldCarts().size(), 1);
        QTRY_VERIFY(page->cart().isEmpty());
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        scan(page.get(), QStringLiteral("8850003"));  // Coffee, the next customer's
        QCOMPARE(page->cart().lineCount(), 1);
        QCoro::Task<> resuming = page->resumeHeldCart(0);
        ConfirmDialog* question = nullptr;
        QTRY_VERIFY((question = page->findChild<ConfirmDialog*>()) != nullptr);
        QTest::qWait(300);
        const QString asked = question->messageLabel()->text();
        TimedKeys::scan(QStringLiteral("8850001"));  // Tea
        QTest::qWait(100);
        QCOMPARE(PageDriving::barText(page.get()), AppScanner::kScanWaits.text());
        saveScreenshot(page.get(), QStringLiteral("stock_out_scan_waits_for_question_%1").arg(language));
        QCOMPARE(page->cart().lineCount(), 1);
        QCOMPARE(question->messageLabel()->text(), asked);
        QCOMPARE(page->findChild<ConfirmDialog*>(), question);
        QTest::mouseClick(resume ? question->confirmButton() : question->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(resuming.isReady());
        QTRY_COMPARE(page->cart().lineCount(), 2);
        QCOMPARE(page->cart().lines().at(0).item.value("id").toString(), resume ? itemId(2) : itemId(3));
        QCOMPARE(page->cart().lines().at(1).item.value("id").toString(), itemId(1));
        QTest::qWait(200);
        QCOMPARE(page->cart().lineCount(), 2);
        QCOMPARE(page->heldCarts().size(), resume ? 0 : 1);
        PageDriving::setLanguage(QStringLiteral("en"));
        page->cart().resetSale();
        while (!page->heldCarts().isEmpty())
            runTask(page->resumeHeldCart(0));
        page->cart().resetSale();
    }

    // After a failed checkout, a scan made while it ran is the next customer's: the cart kept for
    // another try is the first sale as it was, the screen says the scan waits, and the scan
    // starts the next sale once this one is done. A refusal and a debt past its limit alike.
    void aScanDuringAFailedCheckoutWaitsForTheNextSale_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QStringLiteral("refused by the server");
        QTest::newRow("debt past its limit") << QStringLiteral("DEBT_EXCEEDED");
    }
    void aScanDuringAFailedCheckoutWaitsForTheNextSale()
    {
        QFETCH(QString, message);
        auto page = openPage();
        page->cart().resetSale();
        page->searchBox()->clear();
        scan(page.get(), QStringLiteral("8850002"));  // Sugar, 1,000
        DevBackend::Fault refused;
        refused.delayMs = 1500;
        refused.status = 400;
        refused.code = QStringLiteral("P0001");
        refused.message = message;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), refused);
        const qsizetype receiptsBefore = bed.serverRows(QStringLiteral("sales_receipts")).size();
        page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
        QTRY_VERIFY(page->isProcessing());
        scan(page.get(), QStringLiteral("8850003"));  // Coffee, the next customer's
        QTRY_VERIFY_WITH_TIMEOUT(!page->isProcessing(), 10000);
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Sale could not be completed: ")));
        QVERIFY2(PageDriving::barText(page.get()).contains(QStringLiteral("1 scan(s) wait for the next sale")),
                 qPrintable(PageDriving::barText(page.get())));
        QTest::qWait(300);
        saveScreenshot(page.get(), QStringLiteral("stock_out_scan_waits_after_failed_checkout"));
        QCOMPARE(page->cart().lineCount(), 1);
        QCOMPARE(page->cart().lines().at(0).item.value("id").toString(), itemId(2));
        QCOMPARE(page->cart().finalTotal(), qint64(1000));
        QCOMPARE(bed.serverRows(QStringLiteral("sales_receipts")).size(), receiptsBefore);

        // Another try sells the first sale alone; the kept scan then starts the next.
        checkoutThroughDialogs(page.get(), false);
        const QJsonArray receipts = bed.serverRows(QStringLiteral("sales_receipts"));
        QCOMPARE(receipts.size(), receiptsBefore + 1);
        const QJsonArray lines = receipts.last().toObject().value("lines").toArray();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.at(0).toObject().value("name").toString().startsWith(QStringLiteral("Sugar")));
        QCOMPARE(num(receipts.last().toObject().value("total")), 1000.0);
        QTRY_COMPARE(page->cart().lineCount(), 1);
        QCOMPARE(page->cart().lines().at(0).item.value("id").toString(), itemId(3));
        page->cart().resetSale();
        page->searchBox()->clear();
    }

    // A scan kept while a checkout runs is checked against the stock less that sale, even before
    // the items are read again: once the sale has taken the last pieces, the kept scan of the
    // same item is refused rather than sold below zero.
    void aKeptScanCannotSellWhatTheSaleSoldOut()
    {
        auto page = openPage();
        page->cart().resetSale();
        page->searchBox()->clear();
        const int at = page->catalogue().indexOfId(itemId(1));
        QVERIFY(at >= 0);
        const Row tea = page->catalogue().at(at);
        const double onHand = tea.value("current_qty").toDouble();
        QVERIFY(onHand >= 1);
        QVERIFY(page->cart().addLine(tea, onHand, 500, QString()).ok());
        // The items are read again slowly, as in a big shop.
        DevBackend::Fault slowItems;
        slowItems.delayMs = 4000;
        slowItems.count = 10;
        bed.backend().injectFault(QStringLiteral("/rest/v1/items"), slowItems);
        const Db::LocalRunner inner = localQueryRunner();
        Db::setLocalRunner([inner](const QuerySpec& spec) {
            if (spec.table == u"items")
                QThread::msleep(2000);
            return inner(spec);
        });
        DevBackend::Fault slow;
        slow.delayMs = 800;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/checkout_v1"), slow);
        QSignalSpy finished(page.get(), &StockOutPage::checkoutFinished);
        page->findChild<QPushButton*>(QStringLiteral("checkout"))->click();
        QTRY_VERIFY(page->isProcessing());
        scan(page.get(), QStringLiteral("8850001"));  // Tea again, 20 ms later at the counter
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(openPanel(page.get(), QStringLiteral("doneButton")), 15000);
        QCOMPARE(page->cart().lineCount(), 0);
        QVERIFY(clickInPanel(page.get(), QStringLiteral("doneButton")));
        QTest::qWait(200);
        QCOMPARE(page->cart().lineCount(), 0);
        QCOMPARE(serverOnHand(itemId(1)), 0.0);
        bed.backend().clearFaults();
        Db::setLocalRunner(localQueryRunner());
        // The stock back for what follows.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", itemId(1)}, {"direction", "IN"}, {"qty", onHand}, {"reason", "PURCHASE"}}});
        syncAll();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 15000);
        page->cart().resetSale();
        page->searchBox()->clear();
    }

    // After an action that takes its own control away (Hold, Clear, the last line removed), the
    // search box has the keyboard, and the next scan goes into the new sale.
    void keyboardBackInTheSearchBoxAfter_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Hold") << QStringLiteral("hold");
        QTest::newRow("Clear") << QStringLiteral("clearCart");
        QTest::newRow("the last line removed") << QStringLiteral("remove");
    }
    void keyboardBackInTheSearchBoxAfter()
    {
        QFETCH(QString, action);
        auto page = openPageWithSugar();
        if (action == u"remove") {
            clickFirstLine(page.get(), CartLineDelegate::Part::Remove);
        } else {
            auto* button = page->findChild<QPushButton*>(action);
            QTest::mouseClick(button, Qt::LeftButton);
            if (action == u"clearCart") {
                QTRY_VERIFY(openPanel(page.get(), QStringLiteral("confirmButton")));
                QTest::qWait(300);
                QTest::mouseClick(openPanel(page.get(), QStringLiteral("confirmButton")), Qt::LeftButton);
            }
        }
        QTRY_VERIFY(page->cart().isEmpty());
        QTRY_VERIFY(!PageDriving::openOverlay(page.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->searchBox()));
        TimedKeys::scan(QStringLiteral("8850003"));  // Coffee
        QCOMPARE(page->cart().lineCount(), 1);
        QCOMPARE(page->cart().lines().at(0).item.value("id").toString(), itemId(3));
        page->cart().resetSale();
    }

    // On Credit the payment pane is never covered. Side by side (1366x768), once Credit and the
    // customer are chosen, the pane stands whole in the cart's column without the cashier
    // scrolling, with the keyboard in the search box; while the amount received is typed (the
    // tenders come in above it) nothing of it sits under the totals card. One above the other
    // (800x600), each field scrolled to stands whole in view, clear of the totals. The totals
    // card shows what is paid now and the balance under credit, so it has no empty band.
    void paymentPaneUncovered_data() { creditFieldsWholeInView_data(); }
    void paymentPaneUncovered()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        auto page = openCreditSale(size, language);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(page->window()->findChildren<ModalOverlay*>().isEmpty());
        QScrollArea* scroll =
            page->findChild<QScrollArea*>(page->isSplitLayout() ? QStringLiteral("cartScroll") : QStringLiteral("stackScroll"));
        QWidget* totals = page->findChild<QWidget*>(QStringLiteral("totalsCard"));
        auto* amount = page->findChild<QLineEdit*>(QStringLiteral("amountPaid"));
        const QStringList fields{"paymentType", "customerField", "amountPaid", "dueDate", "discount"};
        const auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); };
        const auto uncovered = [&](const QString& name) {
            QWidget* w = page->findChild<QWidget*>(name);
            const QRect view = rectIn(scroll->viewport());
            return w && w->isVisible() && view.contains(rectIn(w)) && !rectIn(w).intersects(rectIn(totals));
        };
        const auto allUncovered = [&] {
            return std::all_of(fields.begin(), fields.end(), [&](const QString& f) { return uncovered(f); });
        };
        // Typing, the amount is held where it was while the tenders come in above it: what is
        // above may leave by the top, but nothing stands under the totals card or below the column.
        const auto clearOfTotals = [&] {
            const QRect view = rectIn(scroll->viewport());
            return std::all_of(fields.begin(), fields.end(), [&](const QString& f) {
                QWidget* w = page->findChild<QWidget*>(f);
                return rectIn(w).bottom() <= view.bottom() && !rectIn(w).intersects(rectIn(totals));
            }) && uncovered(QStringLiteral("amountPaid")) && uncovered(QStringLiteral("dueDate")) &&
                   uncovered(QStringLiteral("discount"));
        };
        const QString shot = QStringLiteral("stock_out_payment_pane_%1_%2x%3_").arg(language).arg(size.width()).arg(size.height());
        // The totals card: the amount paid now and the balance stand in it under credit.
        QTRY_VERIFY(page->findChild<QLabel*>(QStringLiteral("paidRow"))->isVisible());
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("balanceRow"))->text().contains(QStringLiteral("3,000")));
        if (page->isSplitLayout()) {
            page->findChild<QLineEdit*>(QStringLiteral("search"))->setFocus();
            QTRY_VERIFY2(allUncovered(), "the payment pane is not whole in view with the keyboard in the search box");
            saveScreenshot(page.get(), shot + QStringLiteral("search"));
            QTest::mouseClick(amount, Qt::LeftButton);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(amount));
            QTest::keyClicks(amount, QStringLiteral("300"));
            QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("tender_CASH"))->isVisible());
            QTRY_VERIFY2(clearOfTotals(), "the payment pane is covered while the amount is typed");
            saveScreenshot(page.get(), shot + QStringLiteral("typing"));
        } else {
            for (const QString& f : fields) {
                QWidget* w = page->findChild<QWidget*>(f);
                scroll->verticalScrollBar()->setValue(w->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8);
                QTRY_VERIFY2(uncovered(f), qPrintable(f));
            }
            saveScreenshot(page.get(), shot + QStringLiteral("scrolled"));
        }
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("balanceRow"))->isVisible(), true);
        PageDriving::setLanguage(QStringLiteral("en"));
        page->cart().resetSale();
    }

    // A very long item name is cut short in the bar that says it was added: the bar stays a
    // line or two at the bottom of the window.
    void longNameInTheAddedBar()
    {
        const QString longName = QStringLiteral("Very long name ").repeated(334).trimmed();  // 5,000 characters
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", itemId(5)}, {"name_mm", longName}, {"barcode", "8850005"},
                                                        {"sale_price", 100}, {"category", "Misc"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", itemId(5)}, {"direction", "IN"}, {"qty", 10}, {"reason", "PURCHASE"}}});
        syncAll();
        auto page = openPage();
        page->cart().resetSale();
        QTRY_VERIFY(page->catalogue().indexOfId(itemId(5)) >= 0);
        qDeleteAll(page->window()->findChildren<TransientBar*>());
        scan(page.get(), QStringLiteral("8850005"));
        QCOMPARE(page->cart().lineCount(), 1);
        TransientBar* bar = nullptr;
        QTRY_VERIFY((bar = page->window()->findChild<TransientBar*>()) != nullptr);
        QTest::qWait(100);
        saveScreenshot(page.get(), QStringLiteral("stock_out_long_name_bar"));
        QVERIFY2(bar->height() < page->height() / 6, qPrintable(QString::number(bar->height())));
        QVERIFY(bar->text().endsWith(QStringLiteral("\u2026 to cart")));
        page->cart().resetSale();
    }

    // The best sellers' row shows its chips whole above its own scroll bar, at the large text
    // size and in Myanmar too.
    void quickPickRowClearOfItsScrollBar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("fontSize");
        QTest::newRow("en, medium") << "en" << int(AppFontSize::medium);
        QTest::newRow("my, medium") << "my" << int(AppFontSize::medium);
        QTest::newRow("en, large") << "en" << int(AppFontSize::large);
    }
    void quickPickRowClearOfItsScrollBar()
    {
        QFETCH(QString, language);
        QFETCH(int, fontSize);
        // Eight best sellers with long names: more than the row holds.
        QJsonArray items;
        QJsonArray sales;
        for (int n = 0; n < 8; ++n) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            items.append(QJsonObject{{"id", id}, {"name_mm", QStringLiteral("Best seller number %1 with a long name").arg(n)},
                                     {"sale_price", 100}, {"category", "Misc"}});
            sales.append(QJsonObject{{"item_id", id}, {"direction", "OUT"}, {"qty", 50 - n}, {"reason", "SALE"}});
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), sales);
        syncAll();
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize(fontSize));
        PageDriving::setLanguage(language);
        auto page = openPage();
        auto* row = page->findChild<QScrollArea*>(QStringLiteral("frequentRow"));
        QVERIFY(row);
        QTRY_VERIFY(row->isVisible() && page->findChild<QPushButton*>(QStringLiteral("frequent_0")));
        QTRY_VERIFY(row->horizontalScrollBar()->isVisible());
        QTest::qWait(50);
        saveScreenshot(page.get(), QStringLiteral("stock_out_quick_pick_%1_%2").arg(language).arg(fontSize));
        for (QPushButton* chip : row->widget()->findChildren<QPushButton*>()) {
            const QRect inView(chip->mapTo(row->viewport(), QPoint(0, 0)), chip->size());
            QVERIFY2(inView.top() >= 0 && inView.bottom() <= row->viewport()->rect().bottom(),
                     qPrintable(QStringLiteral("%1: %2 px high, %3 px of row").arg(chip->text()).arg(chip->height())
                                    .arg(row->viewport()->height())));
            QVERIFY2(chip->height() >= chip->sizeHint().height(), qPrintable(chip->text()));
        }
        PageDriving::setLanguage(QStringLiteral("en"));
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }

    // A cash sale of three lines side by side, with nothing scrolled: every payment button (the
    // payment type, each tender, CHECKOUT) stands whole in view, inside its own pane's view and
    // clear of the totals card and the bar under it, at each text size, in Myanmar above all (its
    // lines are taller); the tenders of one row are equally high. The page at the room the shell
    // gives it in a 1366x768 window.
    void paymentButtonsWholeOnCash_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<QSize>("size");
        const QSize shell(1278, 706);  // the window less the navigation rail and the top bar
        QTest::newRow("my, medium") << "my" << int(AppFontSize::medium) << shell;
        QTest::newRow("my, large") << "my" << int(AppFontSize::large) << shell;
        QTest::newRow("my, small") << "my" << int(AppFontSize::small) << shell;
        QTest::newRow("en, large") << "en" << int(AppFontSize::large) << shell;
        QTest::newRow("my, medium, banner") << "my" << int(AppFontSize::medium) << QSize(1278, 632);
    }
    void paymentButtonsWholeOnCash()
    {
        QFETCH(QString, language);
        QFETCH(int, fontSize);
        QFETCH(QSize, size);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize(fontSize));
        const auto mediumAgain =
            qScopeGuard([] { AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium); });
        PageDriving::setLanguage(language);
        auto page = openPage(size);
        page->cart().resetSale();
        for (const char* code : {"8850001", "8850002", "8850003"})
            scan(page.get(), QLatin1String(code));
        QCOMPARE(page->cart().lineCount(), 3);
        QCOMPARE(page->cart().paymentType(), QStringLiteral("CASH"));
        QTest::qWait(150);
        saveScreenshot(page.get(), QStringLiteral("stock_out_cash_buttons_%1_%2_%3x%4")
                                       .arg(language).arg(fontSize).arg(size.width()).arg(size.height()));
        const auto rectIn = [&page](const QWidget* w) { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); };
        // The view of the scroll w stands in, if any.
        const auto paneView = [&page](QWidget* w) -> QWidget* {
            for (QWidget* p = w->parentWidget(); p && p != page.get(); p = p->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(p->parentWidget()); scroll && p == scroll->viewport())
                    return p;
            return nullptr;
        };
        QList<QWidget*> buttons{page->findChild<QWidget*>(QStringLiteral("paymentType"))};
        for (const PaymentTender& tender : PaymentTender::values())
            buttons << page->findChild<QWidget*>(QStringLiteral("tender_") + tender.wire());
        buttons << page->findChild<QWidget*>(QStringLiteral("checkout"));
        QWidget* totals = page->findChild<QWidget*>(QStringLiteral("totalsCard"));
        QWidget* sticky = page->stickyBar();
        QStringList faults;
        for (QWidget* b : buttons) {
            QVERIFY(b);
            const QString name = b->objectName();
            const QRect at = rectIn(b);
            if (!b->isVisible()) {
                faults << name + QStringLiteral(" is hidden");
                continue;
            }
            if (b->visibleRegion().boundingRect() != b->rect())
                faults << QStringLiteral("%1 shows %2 of %3").arg(name, QString::number(b->visibleRegion().boundingRect().height()),
                                                               QString::number(b->height()));
            if (QWidget* view = paneView(b); view && !rectIn(view).contains(at))
                faults << name + QStringLiteral(" reaches outside its pane's view");
            if (!page->rect().contains(at))
                faults << name + QStringLiteral(" reaches outside the page");
            if (name != u"checkout" && at.intersects(rectIn(totals)))
                faults << name + QStringLiteral(" lies under the totals card");
            if (sticky->isVisible() && at.intersects(rectIn(sticky)))
                faults << name + QStringLiteral(" lies under the bar");
        }
        QMap<int, int> rowHeight;  // by the top of the row
        for (const PaymentTender& tender : PaymentTender::values()) {
            const QRect at = rectIn(page->findChild<QWidget*>(QStringLiteral("tender_") + tender.wire()));
            rowHeight[at.top()] = qMax(rowHeight.value(at.top()), at.height());
        }
        for (const PaymentTender& tender : PaymentTender::values()) {
            const QRect at = rectIn(page->findChild<QWidget*>(QStringLiteral("tender_") + tender.wire()));
            if (at.height() != rowHeight.value(at.top()))
                faults << QStringLiteral("tender_%1 is %2 px high in a row of %3").arg(tender.wire()).arg(at.height()).arg(rowHeight.value(at.top()));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        page->cart().resetSale();
    }

    // The pick pane is never wider than its view: with a long day's takings in Myanmar, its
    // right edge (the Wholesale chip, the scan button, the search box, ADD TO CART) stays in sight.
    void pickPaneWithinItsView_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        // The window less the navigation rail, and less the offline banner too.
        QTest::newRow("my") << "my" << QSize(1278, 768);
        QTest::newRow("my, banner") << "my" << QSize(1278, 694);
        QTest::newRow("en") << "en" << QSize(1278, 768);
    }
    void pickPaneWithinItsView()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        QJsonArray receipts;
        for (int n = 0; n < 3; ++n)
            receipts.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                        {"receipt_no", QStringLiteral("R-FIT-%1").arg(n)}, {"total", 405427752165078.0},
                                        {"created_at", now}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"), receipts);
        syncAll();
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        PageDriving::setLanguage(language);
        auto page = openPage(size);
        QVERIFY(page->isSplitLayout());
        auto* today = page->findChild<QLabel*>(QStringLiteral("today"));
        QTRY_VERIFY(today && today->isVisible());
        auto* pickScroll = page->findChild<QScrollArea*>(QStringLiteral("pickScroll"));
        QVERIFY(pickScroll && pickScroll->widget());
        QTest::qWait(50);
        saveScreenshot(page.get(), QStringLiteral("stock_out_pick_fit_%1_%2").arg(language).arg(size.height()));
        QVERIFY2(pickScroll->widget()->width() <= pickScroll->viewport()->width(),
                 qPrintable(QStringLiteral("the pane is %1 px wide in a view of %2").arg(pickScroll->widget()->width())
                                .arg(pickScroll->viewport()->width())));
        for (const char* name : {"wholesaleChip", "search", "addToCart"}) {
            QWidget* w = pickScroll->widget()->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(w, name);
            const QRect inView(w->mapTo(pickScroll->viewport(), QPoint(0, 0)), w->size());
            QVERIFY2(inView.right() < pickScroll->viewport()->width(), name);
        }
        PageDriving::setLanguage(QStringLiteral("en"));
    }
};

TOLVANE_TEST_MAIN(TstStockOutPage)
#include "tst_stock_out_page.moc"
