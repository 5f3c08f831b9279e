// The day close against the stand-in backend: the variance rules; a drawer opened from the page,
// cash, KBZPay and part-paid credit sales, an expense and a supplier payment made, then closed,
// with the page's expected cash equal to the backend's; an offline open and close whose figures
// the backend's replace after the sync; and a burst of data changes around an open that never
// lets an older load show "No drawer open" again. Screenshots of each state.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/sync_engine.h"
#include "features/sale/day_close_page.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "shop/shifts/drawer_variance.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>
#include <QToolButton>

#include <cmath>
#include <limits>

class TstDayClose : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    QJsonValue m_customer;
    QJsonValue m_supplier;

    OfflineWrites::CheckoutInput sale(const QString& no, const QString& type, const QString& tender, double total,
                                      double paid)
    {
        OfflineWrites::CheckoutInput in;
        in.receiptNo = no;
        in.paymentType = type;
        in.tender = tender;
        in.createdAt = QDateTime::currentDateTime();
        CheckoutLine line;
        line.itemId = bed.itemId(1);
        line.name = QStringLiteral("လက်ဖက်ရည်");
        line.qty = total / 500;
        line.salePrice = 500;
        line.lineTotal = total;
        in.lines = {line};
        in.subtotal = in.total = total;
        in.amountPaid = paid;
        if (type == u"CREDIT") {
            in.customerId = m_customer;
            in.customerName = QStringLiteral("Daw Hla");
        }
        return in;
    }

    std::unique_ptr<DayClosePage> shownPage()
    {
        auto page = std::make_unique<DayClosePage>();
        QSignalSpy loaded(page.get(), &DayClosePage::loadFinished);
        page = PageDriving::shown(std::move(page));
        if (!QTest::qWaitFor([&] { return loaded.size() >= 1; }, 20000))
            qWarning("the day close did not load");
        return page;
    }

    // Clicks the close button and confirms in the dialog.
    static void closeAndConfirm(DayClosePage* page)
    {
        QSignalSpy done(page, &DayClosePage::actionFinished);
        page->closeButton()->click();
        ConfirmDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = page->findChild<ConfirmDialog*>()) != nullptr; }, 5000));
        QTest::qWait(250);
        dialog->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return done.size() == 1; }, 20000));
    }

    QJsonObject serverShift(const QString& id)
    {
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("shift_sessions")))
            if (v.toObject().value(QStringLiteral("id")).toString() == id)
                return v.toObject();
        return {};
    }

private slots:
    void initTestCase()
    {
        setPageShotsTheme(false);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "လက်ဖက်ရည်"}, {"sale_price", 500}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 5000}, {"reason", "PURCHASE"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"), QJsonArray{QJsonObject{{"name", "Daw Hla"}, {"debt", 0}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"), QJsonArray{QJsonObject{{"name", "U Ba"}, {"debt", 20000}}});
        m_customer = bed.serverRows(QStringLiteral("customers")).first().toObject().value(QStringLiteral("id"));
        m_supplier = bed.serverRows(QStringLiteral("suppliers")).first().toObject().value(QStringLiteral("id"));
        OfflineWritesBed::goOnline();
    }

    void cleanup()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.backend().clearFaults();
    }

    void varianceIsJudgedToTheKyat_data()
    {
        QTest::addColumn<double>("variance");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("historyMy");
        QTest::newRow("exact") << 0.0 << int(DrawerVariance::Status::balanced) << QStringLiteral("Balanced") << QStringLiteral("Balanced")
                               << QStringLiteral("ကိုက်ညီ");
        QTest::newRow("half over") << 0.5 << int(DrawerVariance::Status::balanced) << QStringLiteral("Balanced")
                                   << QStringLiteral("Balanced") << QStringLiteral("ကိုက်ညီ");
        QTest::newRow("half short") << -0.5 << int(DrawerVariance::Status::balanced) << QStringLiteral("Balanced")
                                    << QStringLiteral("Balanced") << QStringLiteral("ကိုက်ညီ");
        QTest::newRow("one over") << 1.0 << int(DrawerVariance::Status::over) << QStringLiteral("1 MMK more than expected")
                                  << QStringLiteral("1 MMK over") << QStringLiteral("1 MMK ပို");
        QTest::newRow("one short") << -1.0 << int(DrawerVariance::Status::shortOf) << QStringLiteral("1 MMK short")
                                   << QStringLiteral("1 MMK short") << QStringLiteral("1 MMK လို");
        QTest::newRow("big short") << -2500.0 << int(DrawerVariance::Status::shortOf) << QStringLiteral("2,500 MMK short")
                                   << QStringLiteral("2,500 MMK short") << QStringLiteral("2,500 MMK လို");
        QTest::newRow("200 over") << 200.0 << int(DrawerVariance::Status::over) << QStringLiteral("200 MMK more than expected")
                                  << QStringLiteral("200 MMK over") << QStringLiteral("200 MMK ပို");
    }

    void varianceIsJudgedToTheKyat()
    {
        QFETCH(double, variance);
        QFETCH(int, status);
        QFETCH(QString, banner);
        QCOMPARE(int(DrawerVariance::judge(variance)), status);
        QFETCH(QString, history);
        QFETCH(QString, historyMy);
        QCOMPARE(DrawerVariance::bannerText(variance).en, banner);
        // A past close says in words whether the drawer was over or short, not by colour alone.
        QCOMPARE(DrawerVariance::historyText(variance).en, history);
        QCOMPARE(DrawerVariance::historyText(variance).my, historyMy);
    }

    void expectedCashIsWholeKyat()
    {
        CashBreakdown b;
        b.openingFloat = 5000;
        b.cashSales = 1200.4;
        b.creditCollected = 300.5;
        b.expenses = 100;
        b.supplierPaid = 50.5;
        // 5000 + 1200 + 301 - 100 - 51
        QCOMPARE(b.expectedKyat(), qint64(6350));
    }

    // Figures a double holds but whole kyat cannot: a failure, never a clamped or wrapped number.
    void expectedCashBeyondWholeKyatFails_data()
    {
        QTest::addColumn<double>("cashSales");
        QTest::addColumn<double>("expenses");
        QTest::addColumn<bool>("fails");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("two totals of 1e308 summed") << 1e308 + 1e308 << 0.0 << true;
        QTest::newRow("1e308") << 1e308 << 0.0 << true;
        QTest::newRow("minus infinity") << 0.0 << inf << true;
        QTest::newRow("not a number") << std::nan("") << 0.0 << true;
        QTest::newRow("past 2^53") << 9007199254740994.0 << 0.0 << true;
        QTest::newRow("exactly 2^53") << 9007199254740992.0 << 0.0 << false;
        QTest::newRow("expenses of 10^15") << 0.0 << 1e15 << false;
    }
    void expectedCashBeyondWholeKyatFails()
    {
        QFETCH(double, cashSales);
        QFETCH(double, expenses);
        QFETCH(bool, fails);
        CashBreakdown b;
        b.openingFloat = fails ? 1000 : 0;
        b.cashSales = cashSales;
        b.expenses = expenses;
        qint64 expected = 0;
        const std::exception_ptr failure = failureOf([&] { expected = b.expectedKyat(); });
        QCOMPARE(static_cast<bool>(failure), fails);
        if (fails)
            QVERIFY(failureText(failure).contains(QStringLiteral("too large to count")));
        else
            QCOMPARE(expected, qint64(cashSales) - qint64(expenses));
    }

    void shiftRefusalsAreWorded()
    {
        const auto refusal = [](const char* text) {
            return failureOf([&] { throw std::runtime_error(text); });
        };
        QVERIFY(DayClosePage::readableShiftError(refusal("SHIFT_ALREADY_OPEN: shift x is still open"))
                    .startsWith(QLatin1String("A drawer is already open")));
        QVERIFY(DayClosePage::readableShiftError(refusal("SHIFT_NOT_OPEN: shift x is not open"))
                    .startsWith(QLatin1String("That shift is not open any more")));
    }

    // Opened with a float typed in Myanmar digits, a day of trade, counted and closed: the page's
    // expected cash is the backend's.
    void openTradeAndClose()
    {
        auto page = shownPage();
        QVERIFY(!page->current());
        QVERIFY(page->openCard()->isVisible());
        QVERIFY(!page->shiftCards()->isVisible());
        QVERIFY(page->historyBox()->findChild<QWidget*>(QStringLiteral("historyEmpty")));
        savePageShots(page.get(), QStringLiteral("day_close_no_drawer"));

        PageDriving::typeText(page->floatField(), QStringLiteral("၅,၀၀၀"));
        PageDriving::typeText(page->noteField(), QStringLiteral("  morning  "));
        QSignalSpy done(page.get(), &DayClosePage::actionFinished);
        page->openButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return done.size() == 1; }, 20000));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Drawer opened."));
        QVERIFY(page->current());
        QCOMPARE(page->current()->openingFloat, 5000.0);
        QVERIFY(page->floatField()->text().isEmpty());
        QVERIFY(page->shiftCards()->isVisible());
        const QString shiftId = page->current()->id;
        QCOMPARE(serverShift(shiftId).value(QStringLiteral("open_note")).toString(), QStringLiteral("morning"));

        // Cash 12,000; KBZPay 3,000 (not in the drawer); credit 8,000 with 3,000 paid in cash;
        // an expense of 500 and 1,000 paid to a supplier, both in cash.
        QVERIFY(!runTask(OfflineWrites::checkout(sale("D-1", "CASH", "CASH", 12000, 0))).queued);
        QVERIFY(!runTask(OfflineWrites::checkout(sale("D-2", "CASH", "KBZPAY", 3000, 0))).queued);
        QVERIFY(!runTask(OfflineWrites::checkout(sale("D-3", "CREDIT", "CASH", 8000, 3000))).queued);
        QVERIFY(!runTask(OfflineWrites::addExpense(QStringLiteral("Tea"), 500, QStringLiteral("Food"), std::nullopt,
                                                   QDateTime::currentDateTime()))
                     .queued);
        QVERIFY(!runTask(OfflineWrites::recordSupplierCreditTxn(false, m_supplier, QStringLiteral("part"), 1000)).queued);

        QSignalSpy loaded(page.get(), &DayClosePage::loadFinished);
        page->refreshButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return loaded.size() == 1; }, 20000));
        QCOMPARE(page->breakdown().cashSales, 12000.0);
        QCOMPARE(page->breakdown().creditCollected, 3000.0);
        QCOMPARE(page->breakdown().expenses, 500.0);
        QCOMPARE(page->breakdown().supplierPaid, 1000.0);
        QCOMPARE(page->expectedCash(), qint64(18500));
        auto* expectedLabel = page->findChild<QLabel*>(QStringLiteral("expectedCash"));
        QCOMPARE(expectedLabel->text(), QStringLiteral("18,500 MMK"));

        // The close button waits for a count; spaces are no count.
        PageDriving::typeText(page->countedField(), QStringLiteral("   "));
        QVERIFY(!page->closeButton()->isEnabled());
        QVERIFY(!page->varianceBanner()->isVisible());
        // The banner's place is kept: typing the count never moves the button under the pointer.
        const auto onPage = [&page](QWidget* w) { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); };
        QTest::qWait(50);
        const QRect closeAt = onPage(page->closeButton());
        for (const char* typed : {"1", "18499", "1,000,000,000", "   "}) {
            PageDriving::typeText(page->countedField(), QString::fromLatin1(typed));
            QTest::qWait(50);
            QCOMPARE(onPage(page->closeButton()), closeAt);
        }
        savePageShots(page.get(), QStringLiteral("day_close_open"));
        const struct {
            const char* typed;
            const char* banner;
            const char* shot;
        } counts[] = {{"18500.5", "Balanced", "balanced"},
                      {"19,000", "500 MMK more than expected", "over"},
                      {"18499", "1 MMK short", "short"}};
        for (const auto& c : counts) {
            PageDriving::typeText(page->countedField(), QString::fromLatin1(c.typed));
            QVERIFY(page->varianceBanner()->isVisible());
            QCOMPARE(page->varianceLabel()->text(), QString::fromLatin1(c.banner));
            savePageShots(page.get(), QStringLiteral("day_close_variance_") + QLatin1String(c.shot));
        }

        const qint64 expected = page->expectedCash();
        closeAndConfirm(page.get());
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Drawer closed."));
        const QJsonObject closed = serverShift(shiftId);
        QVERIFY(!closed.value(QStringLiteral("closed_at")).isNull());
        QCOMPARE(std::llround(closed.value(QStringLiteral("expected_cash")).toDouble()), expected);
        QCOMPARE(closed.value(QStringLiteral("counted_cash")).toDouble(), 18499.0);
        QVERIFY(!page->current());
        QVERIFY(page->openCard()->isVisible());
        QCOMPARE(page->recent().size(), 1);
        QCOMPARE(page->historyBox()->findChildren<QWidget*>(QStringLiteral("historyCard")).size(), 1);
        savePageShots(page.get(), QStringLiteral("day_close_past_closes"));

        // A negative float is ignored without a word.
        PageDriving::typeText(page->floatField(), QStringLiteral("-5"));
        const int opens = bed.callsOf(QStringLiteral("open_shift_v1")).size();
        page->openButton()->click();
        QTest::qWait(200);
        QCOMPARE(bed.callsOf(QStringLiteral("open_shift_v1")).size(), opens);
        QVERIFY(!page->current());
    }

    // Opened and closed offline: the page shows its own figures at once, and after the sync the
    // backend's replace them.
    void offlineOpenAndCloseTakeTheServerFigures()
    {
        OfflineWritesBed::goOffline();
        auto page = shownPage();
        QSignalSpy done(page.get(), &DayClosePage::actionFinished);
        PageDriving::typeText(page->floatField(), QString());
        page->openButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return done.size() == 1; }, 20000));
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("Drawer opened. It will reach the server when you are back online."));
        QVERIFY(page->current());
        QCOMPARE(page->current()->openingFloat, 0.0);
        const QString shiftId = page->current()->id;

        // Another till's cash sale that this device has not pulled yet.
        QTest::qWait(20);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"),
                                 QJsonArray{QJsonObject{{"receipt_no", "OTHER-1"}, {"payment_type", "CASH"}, {"total", 700},
                                                        {"created_at", IsoTime::format(QDateTime::currentDateTime())}}});
        QTest::qWait(20);
        PageDriving::typeText(page->countedField(), QStringLiteral("0"));
        closeAndConfirm(page.get());
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("Drawer closed. The final figure is confirmed by the server when you are back online."));
        QVERIFY(!page->current());
        QCOMPARE(page->recent().first().id, shiftId);
        QCOMPARE(page->recent().first().expectedCash.value_or(-1), 0.0);

        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("shift_sessions")});
        OfflineWritesBed::goOffline();
        QSignalSpy loaded(page.get(), &DayClosePage::loadFinished);
        page->refreshButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return loaded.size() == 1; }, 20000));
        const ShiftSession mine = page->recent().first();
        QCOMPARE(mine.id, shiftId);
        QCOMPARE(mine.expectedCash.value_or(-1), 700.0);
        QCOMPARE(mine.variance.value_or(0), -700.0);
        QCOMPARE(serverShift(shiftId).value(QStringLiteral("expected_cash")).toDouble(), 700.0);
        OfflineWritesBed::goOnline();
    }

    // Closed offline with 56,700 counted while another till's 2,000 cash sale, made inside the
    // shift, had not reached the server: the server's first figure is 54,700 and "2,000 MMK over".
    // When that sale arrives after the close, the closed shift's expected cash and variance are
    // worked out again, and after the next sync the past close shows the drawer balanced.
    void lateSaleInsideAClosedShiftUpdatesItsFigures()
    {
        OfflineWritesBed::goOffline();
        auto page = shownPage();
        QSignalSpy done(page.get(), &DayClosePage::actionFinished);
        PageDriving::typeText(page->floatField(), QStringLiteral("50000"));
        page->openButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return done.size() == 1; }, 20000));
        QVERIFY(page->current());
        const QString shiftId = page->current()->id;

        // This till sells 4,700 in cash; the other till, offline too, sells 2,000 in cash.
        QTest::qWait(20);
        QVERIFY(runTask(OfflineWrites::checkout(sale("L-1", "CASH", "CASH", 4700, 0))).queued);
        OfflineWrites::CheckoutInput other = sale("T2-1", "CASH", "CASH", 2000, 0);
        const QJsonObject otherPayload = OfflineWrites::_checkoutPayload(other, std::nullopt);
        QTest::qWait(20);

        PageDriving::typeText(page->countedField(), QStringLiteral("56700"));
        closeAndConfirm(page.get());
        QVERIFY(!page->current());

        // This device syncs first: the server counts what it has, 54,700.
        OfflineWritesBed::goOnline();
        bed.sync({QStringLiteral("shift_sessions")});
        QCOMPARE(serverShift(shiftId).value(QStringLiteral("expected_cash")).toDouble(), 54700.0);
        QCOMPARE(serverShift(shiftId).value(QStringLiteral("variance")).toDouble(), 2000.0);

        // The other till's sale arrives after the close, dated inside the shift.
        BackendClient otherTill(bed.backend().url(), bed.backend().key());
        otherTill.setAccessToken(bed.backend().accessTokenFor(bed.userId()));
        runTask(otherTill.rpc(QStringLiteral("checkout_v1"),
                              QJsonObject{{"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                          {"p_payload", otherPayload}}));
        const QJsonObject server = serverShift(shiftId);
        QCOMPARE(server.value(QStringLiteral("expected_cash")).toDouble(), 56700.0);
        QCOMPARE(server.value(QStringLiteral("variance")).toDouble(), 0.0);
        QCOMPARE(server.value(QStringLiteral("counted_cash")).toDouble(), 56700.0);
        QCOMPARE(server.value(QStringLiteral("breakdown")).toObject().value(QStringLiteral("cash_sales")).toDouble(), 6700.0);

        // The next sync brings the new figures, and the past close reads balanced.
        bed.sync({QStringLiteral("shift_sessions")});
        OfflineWritesBed::goOffline();
        QSignalSpy loaded(page.get(), &DayClosePage::loadFinished);
        page->refreshButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return loaded.size() >= 1; }, 20000));
        QCOMPARE(page->recent().first().id, shiftId);
        QCOMPARE(page->recent().first().expectedCash.value_or(-1), 56700.0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the cards of the load before
        const QLabel* subtitle = page->historyBox()->findChild<QLabel*>(QStringLiteral("historySubtitle"));
        const QLabel* variance = page->historyBox()->findChild<QLabel*>(QStringLiteral("historyVariance"));
        QVERIFY(subtitle && variance);
        QCOMPARE(subtitle->text(), QStringLiteral("Counted 56,700 MMK · Expected 56,700 MMK"));
        QCOMPARE(variance->text(), QStringLiteral("Balanced"));
        savePageShots(page.get(), QStringLiteral("day_close_late_sale_balanced"));
        OfflineWritesBed::goOnline();
    }

    // Data changes around an open: a load that read "no shift" before the open and answers after
    // it never shows the open card again, and only one shift is opened.
    void burstOfChangesNeverOffersASecondOpen()
    {
        OfflineWritesBed::goOnline();
        auto page = shownPage();
        QVERIFY(!page->current());
        const int opens = bed.callsOf(QStringLiteral("open_shift_v1")).size();

        // The next read of the shifts answers late with what it read before the open.
        DevBackend::Fault slow;
        slow.delayMs = 1500;
        bed.backend().injectFault(QStringLiteral("/rest/v1/shift_sessions"), slow);
        for (int i = 0; i < 5; ++i) {
            SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
            QTest::qWait(50);
        }
        // The debounce lets one load start, 400 ms after the last change.
        QTest::qWait(DayClosePage::kReloadDebounceMs + 150);
        QSignalSpy done(page.get(), &DayClosePage::actionFinished);
        PageDriving::typeText(page->floatField(), QStringLiteral("1000"));
        page->openButton()->click();
        for (int i = 0; i < 3; ++i) {
            SyncEngine::dataChanged().set(SyncEngine::dataChanged().value() + 1);
            QTest::qWait(30);
        }
        QVERIFY(QTest::qWaitFor([&] { return done.size() == 1; }, 20000));
        QVERIFY(page->current());
        // Long enough for the slow answer and any debounced reload to land.
        QTest::qWait(2200);
        QVERIFY(page->current());
        QVERIFY(!page->openCard()->isVisible());
        QCOMPARE(page->current()->openingFloat, 1000.0);
        QCOMPARE(bed.callsOf(QStringLiteral("open_shift_v1")).size(), opens + 1);
        int open = 0;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("shift_sessions")))
            open += v.toObject().value(QStringLiteral("closed_at")).isNull();
        QCOMPARE(open, 1);
    }

    // The reload after an open answers late: until it has landed the page stays busy, so the
    // drawer is never offered for a second open in between.
    void openIsNotOfferedAgainBeforeItsReloadLands()
    {
        bed.freshShop();
        OfflineWritesBed::goOnline();
        auto page = shownPage();
        QVERIFY(!page->current());
        DevBackend::Fault slow;
        slow.delayMs = 1500;
        bed.backend().injectFault(QStringLiteral("/rest/v1/shift_sessions"), slow);
        bool offeredAgain = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, page.get(), [&] {
            offeredAgain = offeredAgain || (page->openCard()->isVisible() && page->openButton()->isEnabled());
        });
        QSignalSpy done(page.get(), &DayClosePage::actionFinished);
        PageDriving::typeText(page->floatField(), QStringLiteral("500"));
        page->openButton()->click();
        watch.start();
        QVERIFY(QTest::qWaitFor([&] { return done.size() == 1; }, 20000));
        QVERIFY(page->current());
        QTest::qWait(DayClosePage::kReloadDebounceMs + 200);
        watch.stop();
        QVERIFY(!offeredAgain);
        QVERIFY(!page->openCard()->isVisible());
        QCOMPARE(page->current()->openingFloat, 500.0);
    }

    // An open drawer whose two cash receipts total 1e308 each (stored by a backend that let them
    // in): the page shows the failure in place of the expected cash and will not close on it;
    // a past close with such figures shows the failure too.
    void absurdTotalsShowAsFailure()
    {
        bed.freshShop();
        OfflineWritesBed::goOnline();
        const QString now = IsoTime::format(QDateTime::currentDateTime());
        const QString hourAgo = IsoTime::format(QDateTime::currentDateTime().addSecs(-3600));
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("shift_sessions"),
            QJsonArray{QJsonObject{{"id", "0b5e1c52-1d3a-4f0e-9a51-6a8f4f3d2c01"}, {"opened_at", IsoTime::format(QDateTime::currentDateTime().addDays(-1))},
                                   {"opening_float", 0}, {"closed_at", hourAgo}, {"counted_cash", 5000},
                                   {"expected_cash", 1e308}, {"variance", -1e308}},
                       QJsonObject{{"id", "0b5e1c52-1d3a-4f0e-9a51-6a8f4f3d2c02"}, {"opened_at", hourAgo}, {"opening_float", 1000}, {"closed_at", QJsonValue::Null}}});
        QJsonArray receipts;
        for (const char* no : {"X-1", "X-2"})
            receipts.append(QJsonObject{{"receipt_no", no}, {"payment_type", "CASH"}, {"tender", "CASH"}, {"total", 1e308},
                                        {"created_at", now}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"), receipts);

        auto page = shownPage();
        QVERIFY(page->current());
        QVERIFY(page->figuresFailed());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("expectedCash"))->text(), QStringLiteral("Too large to count"));
        QVERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("This shift's figures are too large to count in kyat")));
        QStringList amounts;
        for (QLabel* l : page->findChildren<QLabel*>(QStringLiteral("amount")))
            amounts << l->text();
        QVERIFY(amounts.contains(QStringLiteral("Too large to count")));  // the cash sales row
        for (const QString& a : amounts)
            QVERIFY2(!a.contains(QStringLiteral("inf")) && !a.contains(QStringLiteral("9,223,372")), qPrintable(a));
        PageDriving::typeText(page->countedField(), QStringLiteral("5000"));
        QVERIFY(!page->closeButton()->isEnabled());
        QCOMPARE(page->varianceLabel()->text(), QStringLiteral("Too large to count"));
        const QLabel* history = page->historyBox()->findChild<QLabel*>(QStringLiteral("historySubtitle"));
        QVERIFY(history);
        QCOMPARE(history->text(), QStringLiteral("Counted 5,000 MMK · Expected Too large to count"));
        savePageShots(page.get(), QStringLiteral("day_close_too_large"));
    }
};

TOLVANE_TEST_MAIN(TstDayClose)
#include "tst_day_close.moc"
