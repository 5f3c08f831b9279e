// The start-up path with the app's own services against the stand-in: splash, gate and home
// shell for an admin of a shop, the create-or-join route for a new member, a deactivated
// member, and the sign-out clean-up (local copy emptied, per-member caches gone, outbox kept),
// from the app bar after its question and from the settings menu's guarded Logout. With the app
// lock on, the app opens locked and a lockout outlives a restart; a member removed on another
// device leaves the shop while the app runs.

#include "dev_backend.h"
#include "dev_store.h"

#include "app/app_wiring.h"
#include "app/auth_gate.h"
#include "app/main_window.h"
#include "core/services/pin_lock_service.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "core/services/stock_out_cart_count.h"
#include "core/services/terms_notice_service.h"
#include "data/connectivity_service.h"
#include "data/created_write.h"
#include "data/failure_words.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sqlite_db.h"
#include "data/sync_engine.h"
#include "features/account/account_profile_page.h"
#include "features/home/home_page.h"
#include "features/lock/lock_screen_page.h"
#include "features/sale/stock_out_page.h"
#include "features/stock/stock_in_page.h"
#include "features/settings/settings_page.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/signed_out_sessions.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "shop/lock/app_lock_state.h"
#include "shop/sales/sale_cart.h"
#include "support/page_driving.h"
#include "support/stand_in_session.h"
#include "support/test_support.h"
#include "support/timed_keys.h"
#include "widgets/app_scanner.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_stack.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>

#include <memory>

class TstAppStart : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    StandInSession m_standIn;
    QString m_admin, m_idle, m_newcomer, m_shop, m_secondOwner, m_secondShop;

    void signIn(const QString& email)
    {
        runTask(m_standIn.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
    }

    // A function called as the user on their own device.
    QJsonValue callAs(const QString& userId, const QString& function, const QJsonObject& args = {})
    {
        BackendClient device(m_standIn.backend().url(), m_standIn.backend().key());
        device.setAccessToken(m_standIn.backend().accessTokenFor(userId));
        return runTask(device.rpc(function, args));
    }

    // A new staff member of the shop; answers (user id, e-mail).
    std::pair<QString, QString> newStaff(const QString& shop)
    {
        const QString email = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@example.com");
        const QString user = m_standIn.backend().createUser(email, QStringLiteral("secret-pass"));
        m_standIn.backend().addMember(shop, user);
        return {user, email};
    }

    // Every queued write on the device, whatever the scope, as "shop status".
    static QStringList outboxRows()
    {
        QStringList out;
        SqliteStatement rows = LocalDb::instance()._database().prepare(
            QStringLiteral("SELECT COALESCE(shop_id, ''), status FROM _outbox ORDER BY seq"));
        while (rows.step())
            out << rows.columnText(0) + QLatin1Char(' ') + rows.columnText(1);
        return out;
    }

    static void emptyOutbox() { LocalDb::instance()._database().exec(QStringLiteral("DELETE FROM _outbox")); }

    QStringList serverValues(const QString& table, const QString& shop, const QString& column)
    {
        QStringList out;
        for (const QJsonValue& row : m_standIn.backend().rows(table, shop))
            out << row[column].toString();
        return out;
    }

    // Opens a question of the page and forgets it.
    static QCoro::Task<> askAside(QWidget* page, ConfirmDialog::Question question)
    {
        QCoro::Task<bool> asked = ConfirmDialog::ask(page, question);
        co_await std::move(asked);
    }

    // The member comes back to the app after it left the front.
    static void resumeApp()
    {
        for (const Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationActive})
            QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, state));
    }

    // Joins the shop with a fresh invitation code of its admin, as the join page does.
    void joinWithInvite(MainWindow& window, const QString& admin)
    {
        const QString code = callAs(admin, QStringLiteral("get_or_create_shop_invite")).toString();
        QVERIFY(!code.isEmpty());
        runTask(ShopService::joinShopWithInvite(code));
        window.gate()->shopChosen();
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_dir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        QVERIFY2(m_standIn.start(), qPrintable(m_standIn.backend().errorText()));
        m_admin = m_standIn.backend().createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"));
        m_idle = m_standIn.backend().createUser(QStringLiteral("idle@example.com"), QStringLiteral("secret-pass"));
        m_newcomer = m_standIn.backend().createUser(QStringLiteral("new@example.com"), QStringLiteral("secret-pass"));
        m_shop = m_standIn.backend().createShop(QStringLiteral("Corner Shop"), m_admin);
        m_standIn.backend().addMember(m_shop, m_idle);
        m_secondOwner = m_standIn.backend().createUser(QStringLiteral("second@example.com"), QStringLiteral("secret-pass"));
        m_secondShop = m_standIn.backend().createShop(QStringLiteral("Second Shop"), m_secondOwner);
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        ConnectivityService::reportSuccess();
        AppWiring::install();
    }

    // A case that failed half-way leaves no "Work offline" behind for the next, and a case that
    // cut the server off leaves it reachable: the next case's first reads (the shop's profile at
    // home) would otherwise go to a local copy that case emptied.
    void cleanup()
    {
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
    }

    void cleanupTestCase()
    {
        AuthClient::setShared(nullptr);
        BackendClient::setShared(nullptr);
    }

    // The first window fits the screen: a 1366x768 laptop with a 40-pixel task bar leaves 728
    // pixels, the title bar takes its share, and a large screen gets the preferred size.
    void firstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("client");
        QTest::newRow("1366x768 laptop") << QSize(1366, 728) << QSize(1200, 688);
        QTest::newRow("1280x720") << QSize(1280, 680) << QSize(1200, 640);
        QTest::newRow("full HD") << QSize(1920, 1040) << QSize(1200, 800);
        QTest::newRow("narrow") << QSize(1024, 728) << QSize(1024, 688);
    }
    void firstWindowFitsTheScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, client);
        const QSize size = MainWindow::firstSize(available);
        QCOMPARE(size, client);
        QVERIFY(size.height() + MainWindow::kTitleBarAllowance <= available.height());
    }

    // The home shell of a signed-in admin, reached through the splash and the gate.
    HomePage* reachHome(MainWindow& window)
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
        QTest::qWait(0);
        for (int i = 0; i < 100 && !(window.gate() && window.gate()->route() == AuthGate::Route::Home); ++i)
            QTest::qWait(50);
        return window.gate() ? qobject_cast<HomePage*>(window.gate()->currentPage()) : nullptr;
    }

    // Until the stand-in has received no request for quietMs in a row (at most 20 s).
    void waitForQuietServer(int quietMs)
    {
        QElapsedTimer all;
        all.start();
        qsizetype seen = m_standIn.backend().requests().size();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < quietMs && all.elapsed() < 20000) {
            QTest::qWait(50);
            const qsizetype now = m_standIn.backend().requests().size();
            if (now != seen) {
                seen = now;
                quiet.restart();
            }
        }
    }

    SettingsPage* enterMore(HomePage* home)
    {
        home->selectTab(int(home->tabs().indexOf(HomeTab::more)));
        return qobject_cast<SettingsPage*>(home->tabPage(HomeTab::more));
    }

    void queueWrites(int pending, int failed)
    {
        for (int i = 0; i < pending + failed; ++i) {
            const QString op = Outbox::newOpId();
            Outbox::enqueue(OutboxKind::expense, {}, false, op, QJsonObject{{"p_amount", 500}}, m_shop);
            if (i >= pending)
                Outbox::markFailed(op, QStringLiteral("refused"));
        }
        Outbox::refreshCounts();
    }

    void adminReachesHomeAndSignOutCleansUp()
    {
        signIn(QStringLiteral("owner@example.com"));
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        HomePage* home = reachHome(window);
        QVERIFY(home);
        QVERIFY(home->preloaded());  // an admin's dashboard figures were computed on the splash
        QTRY_COMPARE(home->tabs().size(), 7);
        QTRY_COMPARE(ShopProfileService::notifier().value().shopName, QStringLiteral("Corner Shop"));
        QVERIFY(Preferences::store().value(ShopService::kHasShopPrefix + m_admin).toBool());
        QVERIFY(runTask(RoleService::cachedAccess(m_admin)));
        saveScreenshot(&window, QStringLiteral("app_home_admin"));

        // More opens the member's account page above the shell; its back arrow returns.
        SettingsPage* menu = enterMore(home);
        QVERIFY(menu);
        QTest::mouseClick(menu->card(QStringLiteral("myAccount")), Qt::LeftButton);
        auto* account = qobject_cast<AccountProfilePage*>(home->pages()->topPage());
        QVERIFY(account);
        QTRY_VERIFY(!account->isLoading());
        QCOMPARE(account->roleChip()->text(), QStringLiteral("Admin"));
        QCOMPARE(account->emailLabel()->text(), QStringLiteral("owner@example.com"));
        QTest::mouseClick(account->backButton(), Qt::LeftButton);
        QTRY_COMPARE(home->pages()->depth(), 1);

        // Something of the member's in the local copy, a queued change that must survive and a
        // line in the cart: the app bar's sign-out asks first, naming the waiting write.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        LocalDb::instance().upsertRows(QStringLiteral("customers"), {Row{{"id", "c-1"}, {"name", "Daw Mya"}}});
        queueWrites(1, 0);
        stockOutCartCountNotifier().set(1);
        const int queued = Outbox::pendingCount().value();
        QVERIFY(queued > 0);

        QTest::mouseClick(home->signOutButton(), Qt::LeftButton);
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openConfirmation(&window)));
        QVERIFY(dialog->messageLabel()->text().startsWith(QStringLiteral("1 write has not reached the server")));
        QCOMPARE(window.gate()->route(), AuthGate::Route::Home);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
        QTRY_VERIFY(!Preferences::store().contains(ShopService::kHasShopPrefix + m_admin));
        QTRY_VERIFY(!runTask(RoleService::cachedAccess(m_admin)));
        QTRY_VERIFY(!LocalDb::instance().readRow(QStringLiteral("customers"), QStringLiteral("c-1")));
        QCOMPARE(Outbox::pendingCount().value(), queued);
        stockOutCartCountNotifier().set(0);
    }

    static ConfirmDialog* openConfirmation(QWidget* window)
    {
        for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>()) {
            if (!overlay->isClosing())
                if (auto* dialog = overlay->findChild<ConfirmDialog*>())
                    return dialog;
        }
        return nullptr;
    }

    // A sign-out the disk had no room to write in full (the secure store could not forget the
    // session, or the preferences could not be written) is told on the sign-in page in the
    // disk-full words, whether the sign-out found that out before the page opened or after.
    void signOutNotSavedIsTold_data()
    {
        QTest::addColumn<bool>("knownBeforeThePage");
        QTest::newRow("the secure store, before the page") << true;
        QTest::newRow("the preferences, after the page") << false;
    }
    void signOutNotSavedIsTold()
    {
        QFETCH(bool, knownBeforeThePage);
        signIn(QStringLiteral("owner@example.com"));
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        QVERIFY(reachHome(window));
        if (knownBeforeThePage)
            SignedOutSessions::notSavedForWantOfSpace().set(true);  // as the sign-out sets it on a full disk
        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
        if (!knownBeforeThePage)
            SignedOutSessions::notSavedForWantOfSpace().set(true);
        TransientBar* bar = nullptr;
        QTRY_VERIFY((bar = window.findChild<TransientBar*>()));
        QVERIFY2(bar->text().endsWith(FailureWords::diskFull().en), qPrintable(bar->text()));
        QCOMPARE(bar->kind(), TransientBar::Kind::Failure);
        QVERIFY(!SignedOutSessions::notSavedForWantOfSpace().value());
    }

    // The menu's Logout asks about the cart line, then about the three unsent writes (two
    // pending, one failed); the writes stay on the device after the sign-out.
    void menuLogoutAsksTwiceAndKeepsTheWrites()
    {
        signIn(QStringLiteral("owner@example.com"));
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        HomePage* home = reachHome(window);
        QVERIFY(home);
        for (const OutboxOp& op : Outbox::all())
            Outbox::remove(op.id);
        queueWrites(2, 1);
        QCOMPARE(Outbox::pendingCount().value() + Outbox::failedCount().value(), 3);
        stockOutCartCountNotifier().set(1);
        SettingsPage* menu = enterMore(home);
        QTest::mouseClick(menu->card(QStringLiteral("logout")), Qt::LeftButton);
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openConfirmation(&window)));
        QVERIFY(dialog->messageLabel()->text().startsWith(QStringLiteral("You have 1 item(s)")));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY((dialog = openConfirmation(&window)) && dialog->messageLabel()->text().startsWith(u"3 writes"));
        QCOMPARE(window.gate()->route(), AuthGate::Route::Home);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
        QCOMPARE(Outbox::pendingCount().value() + Outbox::failedCount().value(), 3);
        stockOutCartCountNotifier().set(0);
    }

    // Signed out with "Work offline" on and a write waiting, then in again with the switch still
    // on: the shop's profile cannot be read from the emptied local copy, yet the device keeps its
    // shop, the write still counts as waiting, and turning the switch off sends it and pulls the
    // shop's data, without a restart.
    void workOfflineAcrossSignOutSyncsOnceTurnedOff()
    {
        Db::setLocalRunner(localQueryRunner());
        m_standIn.backend().insertRows(m_shop, QStringLiteral("items"), QJsonArray{QJsonObject{{"name_mm", "Green tea"}}});
        signIn(QStringLiteral("owner@example.com"));
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        SyncEngine::start();
        QVERIFY(reachHome(window));
        QTRY_VERIFY_WITH_TIMEOUT(SyncEngine::status().value().lastSyncedAt.has_value(), 10000);
        for (const OutboxOp& op : Outbox::all())
            Outbox::remove(op.id);

        ConnectivityService::setWorkOffline(true);
        Outbox::enqueue(OutboxKind::expense, {}, false, Outbox::newOpId(),
                        QJsonObject{{"p_title", "Held offline"}, {"p_amount", 500}}, m_shop);
        HomePage* home = qobject_cast<HomePage*>(window.gate()->currentPage());
        QTest::mouseClick(home->signOutButton(), Qt::LeftButton);
        ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openConfirmation(&window)));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);

        signIn(QStringLiteral("owner@example.com"));
        QVERIFY(reachHome(window));
        QTest::qWait(500);  // the home shell reads the profile (from the emptied copy)
        QCOMPARE(LocalDb::instance().getMeta(QStringLiteral("shop_id")), std::optional<QString>(m_shop));
        QCOMPARE(Outbox::pendingCount().value(), 1);

        ConnectivityService::setWorkOffline(false);
        const auto titles = [this] {
            QStringList out;
            for (const QJsonValue& row : m_standIn.backend().rows(QStringLiteral("expenses"), m_shop))
                out << row[QStringLiteral("title")].toString();
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(titles().contains(QStringLiteral("Held offline")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Outbox::pendingCount().value(), 0, 5000);
        const auto localItems = [] {
            const SqlValue n = LocalDb::instance()._database().scalar(QStringLiteral("SELECT COUNT(*) FROM items"));
            return std::holds_alternative<qint64>(n) ? std::get<qint64>(n) : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(localItems(), qint64(1), 5000);
        SyncEngine::_reset();
        Db::setLocalRunner({});
    }

    // The lock screen the window shows. A page the gate has just replaced may still hold its own
    // lock screen until it is deleted, so the shown one is looked up each time.
    static LockScreenPage* shownLock(QWidget& window)
    {
        for (LockScreenPage* lock : window.findChildren<LockScreenPage*>())
            if (lock->isVisible())
                return lock;
        return nullptr;
    }

    // Types a PIN on the lock screen and waits for its answer.
    static void enterPin(QWidget& window, const QString& pin)
    {
        QPointer<LockScreenPage> lock;
        QTRY_VERIFY((lock = shownLock(window)) && !lock->isLoading() && !lock->isBusy());
        QTest::keyClicks(lock->pinInput(), pin);
        QTest::keyClick(lock->pinInput(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!lock || !lock->isBusy() || !isAppLocked().value(), 30000);
    }

    // With the app lock on, the app opens locked: five wrong PINs start a lockout, and closing and
    // reopening the app shows the lock again, which still refuses the right PIN until the
    // lockout has run out.
    void appOpensLockedAndALockoutOutlivesARestart()
    {
        signIn(QStringLiteral("owner@example.com"));
        // The older hash form of "1234": a wrong PIN costs one SHA-256, not a derivation.
        runTask(SecureStore::shared().write(QStringLiteral("app_lock_pin_salt"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==")));
        runTask(SecureStore::shared().write(QStringLiteral("app_lock_pin_hash"),
                                            QStringLiteral("e956ad67d5622790844ee21067246de1e5701cd87aa800e270af48fc3002c276")));
        {
            MainWindow window(&m_standIn.auth(), AuthGateServices::live());
            QVERIFY(reachHome(window));
            QTRY_VERIFY(isAppLocked().value());
            QTRY_VERIFY(shownLock(window));
            for (int i = 0; i < 5; ++i)
                enterPin(window, QStringLiteral("0000"));
            QVERIFY2(shownLock(window)->message().startsWith(QStringLiteral("Too many wrong attempts")),
                     qPrintable(shownLock(window)->message()));
        }
        isAppLocked().set(false);  // as in a new process

        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        QVERIFY(reachHome(window));
        QTRY_VERIFY(isAppLocked().value());
        QTRY_VERIFY(shownLock(window));
        saveScreenshot(&window, QStringLiteral("app_start_locked"));
        enterPin(window, QStringLiteral("1234"));
        QVERIFY(isAppLocked().value());
        QVERIFY2(shownLock(window)->message().startsWith(QStringLiteral("Too many wrong attempts")),
                 qPrintable(shownLock(window)->message()));

        // The lockout runs out: the right PIN opens the app on the home shell.
        runTask(SecureStore::shared().write(QStringLiteral("app_lock_locked_until"),
                                            QString::number(QDateTime::currentMSecsSinceEpoch() - 1)));
        enterPin(window, QStringLiteral("1234"));
        QTRY_VERIFY(!isAppLocked().value());
        QCOMPARE(window.gate()->route(), AuthGate::Route::Home);
        runTask(PinLockService::clear());
        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
    }

    // A member removed from the shop on another device leaves the shop while the app runs, as a
    // new start would show it (the create-or-join page): at the next request the backend refuses
    // for want of membership, or when the app comes back to the front. The notice says why and
    // counts the writes that stay on the device as the sign-out question counts them.
    void removedMemberLeavesTheShop_data()
    {
        QTest::addColumn<bool>("byRefusal");
        QTest::newRow("a request refused for membership") << true;
        QTest::newRow("back to the front") << false;
    }
    void removedMemberLeavesTheShop()
    {
        QFETCH(bool, byRefusal);
        const QString email = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@example.com");
        const QString cashier = m_standIn.backend().createUser(email, QStringLiteral("secret-pass"));
        m_standIn.backend().addMember(m_shop, cashier);
        signIn(email);
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        QVERIFY(reachHome(window));
        QTRY_VERIFY(Preferences::store().value(ShopService::kHasShopPrefix + cashier).toBool());
        QTRY_COMPARE(ShopProfileService::notifier().value().shopId, std::optional<QString>(m_shop));
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        for (const OutboxOp& op : Outbox::all())
            Outbox::remove(op.id);
        queueWrites(0, 2);  // set aside by the server: no sync sends them by itself
        stockOutCartCountNotifier().set(1);
        // A cycle running still would read the member's standing after the removal below and
        // turn the device itself; the app is to learn of it from the request or the return to
        // the front. A realtime change still due (the sign-in's own rows) would start one too, so
        // the channel is closed first.
        SyncEngine::_closeRealtime();
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 30000);
        // The pages' own first loads go on after the cycle; one answered after the removal would
        // be a refused request too, before the one this test makes. They are let end first.
        waitForQuietServer(500);

        // The owner removes the member on their own device.
        BackendClient ownerDevice(m_standIn.backend().url(), m_standIn.backend().key());
        ownerDevice.setAccessToken(m_standIn.backend().accessTokenFor(m_admin));
        runTask(ownerDevice.rpc(QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", cashier}}));
        QTest::qWait(100);
        QCOMPARE(window.gate()->route(), AuthGate::Route::Home);

        if (byRefusal) {
            bool refused = false;
            try {
                runTask(OfflineWrites::createCustomer(QStringLiteral("U Aung"), std::nullopt, std::nullopt, QStringLiteral("RETAIL")));
            } catch (...) {
                refused = true;
            }
            QVERIFY(refused);
        } else {
            for (const Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationActive})
                QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, state));
        }
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::Onboarding);
        ConfirmDialog* notice = nullptr;
        QTRY_VERIFY((notice = openConfirmation(&window)));
        QVERIFY2(notice->messageLabel()->text().contains(QStringLiteral("no longer a member of the shop")),
                 qPrintable(notice->messageLabel()->text()));
        QVERIFY2(notice->messageLabel()->text().contains(QStringLiteral("2 writes have not reached the server")),
                 qPrintable(notice->messageLabel()->text()));
        QTest::qWait(400);  // the notice's entrance
        saveScreenshot(&window, QStringLiteral("app_left_shop"));
        QCOMPARE(Outbox::unsentCountOf(m_shop), 2);  // still on the device, for this shop
        QCOMPARE(stockOutCartCountNotifier().value(), 0);
        QVERIFY(!Preferences::store().value(ShopService::kHasShopPrefix + cashier).toBool());
        QTest::mouseClick(notice->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!openConfirmation(&window));
        QCOMPARE(window.gate()->route(), AuthGate::Route::Onboarding);
        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
    }

    // With "Work offline" on, the local copy keeps the shop it was last filled for over a
    // sign-out and over a removal. A write of the member who comes next goes under the shop the
    // server named as theirs, counts as waiting there, and reaches that shop once the switch is
    // off; the previous shop never gets it.
    void offlineWritesGoToTheWritersOwnShop_data()
    {
        QTest::addColumn<bool>("removedThenJoined");
        QTest::newRow("another shop's owner signs in after a sign-out") << false;
        QTest::newRow("a removed member joins another shop") << true;
    }
    void offlineWritesGoToTheWritersOwnShop()
    {
        QFETCH(bool, removedThenJoined);
        Db::setLocalRunner(localQueryRunner());
        emptyOutbox();
        const QString customer = QStringLiteral("Customer ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const auto [staff, staffEmail] = newStaff(m_shop);
        signIn(removedThenJoined ? staffEmail : QStringLiteral("owner@example.com"));
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        SyncEngine::start();
        QVERIFY(reachHome(window));
        QTRY_COMPARE_WITH_TIMEOUT(LocalDb::instance().getMeta(QStringLiteral("shop_id")), std::optional<QString>(m_shop), 10000);

        if (removedThenJoined) {
            callAs(m_admin, QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", staff}});
            resumeApp();
            QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Onboarding, 10000);
            ConfirmDialog* notice = nullptr;
            QTRY_VERIFY((notice = openConfirmation(&window)));
            QTest::mouseClick(notice->confirmButton(), Qt::LeftButton);
            QTRY_VERIFY(!openConfirmation(&window));
            ConnectivityService::setWorkOffline(true);
            joinWithInvite(window, m_secondOwner);
        } else {
            ConnectivityService::setWorkOffline(true);
            runTask(m_standIn.auth().signOut(SignOutScope::Local));
            QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
            signIn(QStringLiteral("second@example.com"));
        }
        QVERIFY(reachHome(window));
        // The device turns to the member's own shop, though its profile cannot be read offline.
        QTRY_COMPARE_WITH_TIMEOUT(LocalDb::instance().getMeta(QStringLiteral("shop_id")),
                                  std::optional<QString>(m_secondShop), 10000);

        const CreatedWrite made = runTask(OfflineWrites::createCustomer(customer, std::nullopt, std::nullopt, QStringLiteral("RETAIL")));
        QVERIFY(made.result.queued);
        QCOMPARE(outboxRows(), QStringList{m_secondShop + QStringLiteral(" pending")});
        QCOMPARE(Outbox::pendingCount().value(), 1);
        QCOMPARE(Outbox::outsideScopeCount(), 0);

        ConnectivityService::setWorkOffline(false);
        QTRY_VERIFY_WITH_TIMEOUT(serverValues(QStringLiteral("customers"), m_secondShop, QStringLiteral("name")).contains(customer),
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(outboxRows().isEmpty(), 5000);
        QVERIFY(!serverValues(QStringLiteral("customers"), m_shop, QStringLiteral("name")).contains(customer));

        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
        SyncEngine::_reset();
        Db::setLocalRunner({});
    }

    // Writes made offline by a member who is then removed or suspended are refused for want of
    // membership when they are sent: they stay waiting (the notice of the removal says so and
    // it holds) and go by themselves once the member is back in the shop, with no Retry.
    void writesRefusedForMembershipWaitForTheMember_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("removed, then joins again") << true;
        QTest::newRow("suspended, then let back in") << false;
    }
    void writesRefusedForMembershipWaitForTheMember()
    {
        QFETCH(bool, removed);
        Db::setLocalRunner(localQueryRunner());
        emptyOutbox();
        const auto [staff, staffEmail] = newStaff(m_shop);
        signIn(staffEmail);
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        SyncEngine::start();
        QVERIFY(reachHome(window));
        QTRY_COMPARE_WITH_TIMEOUT(ShopProfileService::notifier().value().shopId, std::optional<QString>(m_shop), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(SyncEngine::_cycleCount() >= 1 && !SyncEngine::isRunning(), 15000);  // the first fill

        ConnectivityService::setWorkOffline(true);
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const QStringList titles{QStringLiteral("Ice ") + tag, QStringLiteral("Fuel ") + tag};
        for (const QString& title : titles)
            QVERIFY(runTask(OfflineWrites::addExpense(title, 1500, QStringLiteral("Other"), std::nullopt,
                                                      QDateTime::currentDateTime()))
                        .queued);
        if (removed)
            callAs(m_admin, QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", staff}});
        else
            callAs(m_admin, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", staff}, {"p_active", false}});

        // Sent (as the sign-out question's "Sync now" sends them with the switch on): the first
        // is refused.
        const int cycles = SyncEngine::_cycleCount();
        runTask(SyncEngine::syncEvenWorkingOffline());
        QCOMPARE(SyncEngine::_cycleCount(), cycles + 1);
        ConnectivityService::setWorkOffline(false);
        const QStringList waiting{m_shop + QStringLiteral(" pending"), m_shop + QStringLiteral(" pending")};
        if (removed) {
            QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Onboarding, 15000);
            ConfirmDialog* notice = nullptr;
            QTRY_VERIFY((notice = openConfirmation(&window)));
            QVERIFY2(notice->messageLabel()->text().contains(QStringLiteral("2 writes have not reached the server yet; the "
                                                                            "writes wait on this device")),
                     qPrintable(notice->messageLabel()->text()));
            QCOMPARE(outboxRows(), waiting);
            QTest::mouseClick(notice->confirmButton(), Qt::LeftButton);
            QTRY_VERIFY(!openConfirmation(&window));
            joinWithInvite(window, m_admin);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Suspended, 15000);
            QCOMPARE(outboxRows(), waiting);
            // Nothing is set aside by a later cycle either.
            runTask(SyncEngine::syncNow());
            QCOMPARE(outboxRows(), waiting);
            callAs(m_admin, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", staff}, {"p_active", true}});
            resumeApp();
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Home, 10000);
        const auto sent = [&] {
            const QStringList onServer = serverValues(QStringLiteral("expenses"), m_shop, QStringLiteral("title"));
            return onServer.contains(titles[0]) && onServer.contains(titles[1]);
        };
        QTRY_VERIFY_WITH_TIMEOUT(sent(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(outboxRows().isEmpty(), 5000);

        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
        SyncEngine::_reset();
        Db::setLocalRunner({});
    }

    // A new member of the shop signed in on a window of the app, its local copy filled once;
    // answers their user id.
    void signInNewStaff(MainWindow& window, QString& staff)
    {
        const auto [user, email] = newStaff(m_shop);
        staff = user;
        signIn(email);
        SyncEngine::start();
        QVERIFY(reachHome(window));
        QTRY_COMPARE_WITH_TIMEOUT(ShopProfileService::notifier().value().shopId, std::optional<QString>(m_shop), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(SyncEngine::_cycleCount() >= 1 && !SyncEngine::isRunning(), 15000);  // the first fill
    }

    // Signs the member out and stops the sync and the local reads a case started.
    void signOutAndStop(MainWindow& window)
    {
        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
        SyncEngine::_reset();
        Db::setLocalRunner({});
    }

    static bool localItemNamed(const QString& name)
    {
        SqliteStatement found = LocalDb::instance()._database().prepare(QStringLiteral("SELECT 1 FROM items WHERE name_mm = ?"));
        found.bind(1, name);
        return found.step();
    }

    // One queued write that the backend refuses while its member stays an active member of the
    // shop (a row-level policy, a table right: the same 403 / 42501 as a removal) is set aside
    // with the server's own words; the writes behind it are sent and the pull runs.
    void aRefusedRowIsSetAsideAndTheRestGoOn_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("row-level policy") << QString() << QStringLiteral("row-level security policy for table \"expenses\"");
        QTest::newRow("table right") << QStringLiteral("permission denied for table expenses")
                                     << QStringLiteral("permission denied for table expenses");
    }
    void aRefusedRowIsSetAsideAndTheRestGoOn()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Db::setLocalRunner(localQueryRunner());
        emptyOutbox();
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        QString staff;
        signInNewStaff(window, staff);
        if (QTest::currentTestFailed())
            return;

        ConnectivityService::setWorkOffline(true);
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const QStringList titles{QStringLiteral("Ice ") + tag, QStringLiteral("Rent ") + tag, QStringLiteral("Fuel ") + tag};
        for (const QString& title : titles)
            QVERIFY(runTask(OfflineWrites::addExpense(title, 1500, QStringLiteral("Other"), std::nullopt,
                                                      QDateTime::currentDateTime()))
                        .queued);
        m_standIn.backend().store().refuseRows(QStringLiteral("expenses"), QStringLiteral("title"), titles[1], message);
        // Another device's change, for the pull to bring.
        const QString item = QStringLiteral("Milk ") + tag;
        m_standIn.backend().insertRows(m_shop, QStringLiteral("items"), QJsonArray{QJsonObject{{"name_mm", item}}});

        ConnectivityService::setWorkOffline(false);
        const auto onServer = [&] { return serverValues(QStringLiteral("expenses"), m_shop, QStringLiteral("title")); };
        QTRY_VERIFY_WITH_TIMEOUT(onServer().contains(titles[2]), 15000);
        QVERIFY(onServer().contains(titles[0]));
        QVERIFY(!onServer().contains(titles[1]));
        QTRY_VERIFY_WITH_TIMEOUT(localItemNamed(item), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(outboxRows(), QStringList{m_shop + QStringLiteral(" failed")}, 5000);
        const OutboxOp refused = Outbox::all().constFirst();
        QCOMPARE(refused.payload.value(QStringLiteral("p_title")).toString(), titles[1]);
        QVERIFY2(refused.lastError && refused.lastError->contains(shown), qPrintable(refused.lastError.value_or(QString())));
        QVERIFY(refused.lastError != SyncEngine::membershipWaitMessage());
        QCOMPARE(window.gate()->route(), AuthGate::Route::Home);

        m_standIn.backend().store().clearRowRefusals();
        signOutAndStop(window);
    }

    // A member with a write waiting is moved to another shop on another device: the next sync
    // sends nothing and pulls nothing into the old shop's copy, the device turns to the member's
    // new shop and says so, and the write stays queued for a member of the shop it was made in.
    void aMemberMovedElsewhereSendsNothingAndTheDeviceTurns()
    {
        Db::setLocalRunner(localQueryRunner());
        emptyOutbox();
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        QString staff;
        signInNewStaff(window, staff);
        if (QTest::currentTestFailed())
            return;

        ConnectivityService::setWorkOffline(true);
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const QString title = QStringLiteral("Ice ") + tag;
        QVERIFY(runTask(OfflineWrites::addExpense(title, 1500, QStringLiteral("Other"), std::nullopt,
                                                  QDateTime::currentDateTime()))
                    .queued);
        const QString item = QStringLiteral("Second shop's rice ") + tag;
        m_standIn.backend().insertRows(m_secondShop, QStringLiteral("items"), QJsonArray{QJsonObject{{"name_mm", item}}});
        // On another device: removed from the first shop, added to the second.
        callAs(m_admin, QStringLiteral("remove_staff"), QJsonObject{{"p_user_id", staff}});
        m_standIn.backend().addMember(m_secondShop, staff);

        ConnectivityService::setWorkOffline(false);
        ConfirmDialog* notice = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((notice = openConfirmation(&window)), 15000);
        QVERIFY2(notice->messageLabel()->text().contains(QStringLiteral("now belongs to another shop")),
                 qPrintable(notice->messageLabel()->text()));
        QVERIFY2(notice->messageLabel()->text().contains(QStringLiteral("1 write has not reached the server")),
                 qPrintable(notice->messageLabel()->text()));
        QCOMPARE(LocalDb::instance().getMeta(QStringLiteral("shop_id")), std::optional<QString>(m_secondShop));
        QCOMPARE(window.gate()->route(), AuthGate::Route::Home);
        QTest::mouseClick(notice->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!openConfirmation(&window));
        QTRY_COMPARE_WITH_TIMEOUT(ShopProfileService::notifier().value().shopId, std::optional<QString>(m_secondShop), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(localItemNamed(item), 10000);  // now the copy is the second shop's
        QTRY_VERIFY_WITH_TIMEOUT(!SyncEngine::isRunning(), 10000);
        QCOMPARE(outboxRows(), QStringList{m_shop + QStringLiteral(" pending")});
        QVERIFY(!serverValues(QStringLiteral("expenses"), m_secondShop, QStringLiteral("title")).contains(title));
        QVERIFY(!serverValues(QStringLiteral("expenses"), m_shop, QStringLiteral("title")).contains(title));

        signOutAndStop(window);
    }

    // A device updated from a version that kept only the member's yes to "has a shop" starts
    // without a network: the shop its copy was filled for by this member's session still takes
    // offline writes. A copy emptied since proves nothing, and the write asks for the network.
    void offlineStartAfterTheUpdateKeepsSelling_data()
    {
        QTest::addColumn<bool>("emptiedSince");
        QTest::newRow("the copy this member's session filled") << false;
        QTest::newRow("the copy emptied since") << true;
    }
    void offlineStartAfterTheUpdateKeepsSelling()
    {
        QFETCH(bool, emptiedSince);
        Db::setLocalRunner(localQueryRunner());
        emptyOutbox();
        QString staff;
        {
            MainWindow window(&m_standIn.auth(), AuthGateServices::live());
            signInNewStaff(window, staff);
            if (QTest::currentTestFailed())
                return;
        }
        SyncEngine::_reset();
        // What the earlier version left: the yes beside the member's id, not the shop.
        Preferences::store().remove(ShopService::kMemberShopPrefix + staff);
        QVERIFY(Preferences::store().value(ShopService::kHasShopPrefix + staff).toBool());
        if (emptiedSince)
            LocalDb::instance().clearMirror();

        DevBackend::Fault down = StandInSession::dropped();
        down.count = 1000000;
        m_standIn.backend().injectFault(QStringLiteral("/rest/v1/"), down);
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        SyncEngine::start();
        QVERIFY(reachHome(window));
        const QString title = QStringLiteral("Offline ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        std::exception_ptr failure;
        try {
            QVERIFY(runTask(OfflineWrites::addExpense(title, 1500, QStringLiteral("Other"), std::nullopt,
                                                      QDateTime::currentDateTime()))
                        .queued);
        } catch (...) {
            failure = std::current_exception();
        }
        if (emptiedSince) {
            QVERIFY(failure);
            QCOMPARE(failureText(failure), Outbox::noShopMessage());
            QVERIFY(Outbox::noShopMessage().contains(QStringLiteral("Connect to the internet once")));
            QVERIFY(outboxRows().isEmpty());
        } else {
            QVERIFY2(!failure, qPrintable(failureText(failure)));
            QCOMPARE(outboxRows(), QStringList{m_shop + QStringLiteral(" pending")});
        }

        m_standIn.backend().clearFaults();
        emptyOutbox();
        signOutAndStop(window);
    }

    // A member suspended on another device whose next request is refused for want of
    // membership sees the suspended page at once: the sale screen and its dialogs go.
    void suspendedMemberLeavesTheShopAtARefusal()
    {
        const auto [staff, staffEmail] = newStaff(m_shop);
        signIn(staffEmail);
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        QVERIFY(reachHome(window));
        QTRY_COMPARE(ShopProfileService::notifier().value().shopId, std::optional<QString>(m_shop));
        // A dialog of the shop is open (as a sale's payment would be).
        ConfirmDialog::Question question;
        question.title = Tx{"Take payment?", "Take payment?"};
        question.message = Tx{"Cash 1500", "Cash 1500"};
        QWidget* shell = window.gate()->currentPage();
        UiGuard::launch(nullptr, QString(), [shell, question] { return askAside(shell, question); });
        QTRY_VERIFY(openConfirmation(&window));

        callAs(m_admin, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", staff}, {"p_active", false}});
        bool refused = false;
        try {
            runTask(OfflineWrites::createCustomer(QStringLiteral("U Hla"), std::nullopt, std::nullopt, QStringLiteral("RETAIL")));
        } catch (...) {
            refused = true;
        }
        QVERIFY(refused);
        QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Suspended, 10000);
        QTRY_VERIFY(!openConfirmation(&window));
        QVERIFY(!window.findChild<HomePage*>() || !window.findChild<HomePage*>()->isVisible());
        QTest::qWait(300);  // the dialog's exit
        saveScreenshot(&window, QStringLiteral("app_suspended_at_refusal"));

        // Let back in on the admin's device: the next return to the front shows the shop again.
        callAs(m_admin, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", staff}, {"p_active", true}});
        resumeApp();
        QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Home, 10000);
        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
    }

    // A staff member suspended and let back in follows the shop's changes again at once, with
    // nothing queued to send: the server closed the till's realtime channel while the member was
    // out of the shop, and the return to the shop opens it again and pulls what changed meanwhile.
    void reactivatedMemberFollowsTheShopAgain()
    {
        Db::setLocalRunner(localQueryRunner());
        emptyOutbox();
        const QString name = QStringLiteral("Tea ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        m_standIn.backend().insertRows(m_shop, QStringLiteral("items"),
                                       QJsonArray{QJsonObject{{"name_mm", name}, {"sale_price", 700}}});
        QString itemId;
        for (const QJsonValue& row : m_standIn.backend().rows(QStringLiteral("items"), m_shop))
            if (row[QStringLiteral("name_mm")].toString() == name)
                itemId = row[QStringLiteral("id")].toVariant().toString();
        QVERIFY(!itemId.isEmpty());
        const auto localPrice = [&itemId] {
            const std::optional<Row> row = LocalDb::instance().readRow(QStringLiteral("items"), itemId);
            return row ? row->value(QStringLiteral("sale_price")).toDouble() : -1.0;
        };
        BackendClient owner(m_standIn.backend().url(), m_standIn.backend().key());
        owner.setAccessToken(m_standIn.backend().accessTokenFor(m_admin));
        const auto setPrice = [&](int price) {
            runTask(owner.restUpdate(QStringLiteral("items"), QJsonObject{{"sale_price", price}},
                                     {{QStringLiteral("id"), QStringLiteral("eq.") + itemId}}));
        };

        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        QString staff;
        signInNewStaff(window, staff);
        QTRY_COMPARE_WITH_TIMEOUT(localPrice(), 700.0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_standIn.backend().realtimeChannelCount() > 0, 10000);
        setPrice(710);  // the channel carries changes
        QTRY_COMPARE_WITH_TIMEOUT(localPrice(), 710.0, 10000);

        // Suspended: the server closes the channel at the next change, and the gate shows the
        // suspended page once the app is back in front.
        callAs(m_admin, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", staff}, {"p_active", false}});
        setPrice(750);
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn.backend().realtimeChannelCount(), 0, 10000);
        resumeApp();
        QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Suspended, 10000);

        // Let back in: the change made meanwhile arrives, and so do the next ones.
        callAs(m_admin, QStringLiteral("set_staff_active"), QJsonObject{{"p_user_id", staff}, {"p_active", true}});
        resumeApp();
        QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Home, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(localPrice(), 750.0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_standIn.backend().realtimeChannelCount() > 0, 10000);
        QVERIFY(Outbox::all().isEmpty());
        setPrice(780);
        QTRY_COMPARE_WITH_TIMEOUT(localPrice(), 780.0, 10000);

        signOutAndStop(window);
    }

    // The app started again over the copy it filled, for the owner (the home shell opens on the
    // dashboard) and for a cashier (on Stock IN): F2 once the shell shows, and a code scanned at
    // once, while the Out tab still reads what it sells (held up here) and no widget has the
    // keyboard yet. The scan is kept, the screen says so, and the item is in the cart once the
    // read has ended, with the cursor in the search box.
    void aScanAtTheStartWaitsForTheItems_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::newRow("the owner") << true;
        QTest::newRow("a cashier") << false;
    }
    void aScanAtTheStartWaitsForTheItems()
    {
        QFETCH(bool, owner);
        Db::setLocalRunner(localQueryRunner());
        emptyOutbox();
        runTask(TermsNoticeService::markAccepted());  // no notice over the shell
        const QString itemId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString code = QStringLiteral("8857%1").arg(QRandomGenerator::global()->bounded(10000000, 99999999));
        m_standIn.backend().insertRows(m_shop, QStringLiteral("items"),
                                       QJsonArray{QJsonObject{{"id", itemId}, {"name_mm", "Soap " + code}, {"barcode", code},
                                                              {"sale_price", 700}}});
        m_standIn.backend().insertRows(m_shop, QStringLiteral("stock_movements"),
                                       QJsonArray{QJsonObject{{"item_id", itemId}, {"direction", "IN"}, {"qty", 20}, {"reason", "PURCHASE"}}});
        {
            // The day before: signed in, the copy filled.
            MainWindow before(&m_standIn.auth(), AuthGateServices::live());
            if (owner) {
                signIn(QStringLiteral("owner@example.com"));
                SyncEngine::start();
                QVERIFY(reachHome(before));
                QTRY_VERIFY_WITH_TIMEOUT(SyncEngine::_cycleCount() >= 1 && !SyncEngine::isRunning(), 15000);
            } else {
                QString staff;
                signInNewStaff(before, staff);
                if (QTest::currentTestFailed())
                    return;
            }
            // The first cycle may have run before the member's shop was known and pulled nothing:
            // the copy is filled by the one that follows.
            QTRY_VERIFY_WITH_TIMEOUT(LocalDb::instance().readRow(QStringLiteral("items"), itemId).has_value(), 20000);
        }

        DevBackend::Fault slow;
        slow.delayMs = 2500;
        slow.count = 100;
        m_standIn.backend().injectFault(QStringLiteral("/rest/v1/suppliers"), slow);
        MainWindow window(&m_standIn.auth(), AuthGateServices::live());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A scan on the splash waits for the page the app opens on.
        QVERIFY(window.splash() && window.splash()->isVisible());
        TimedKeys::scan(code);
        QCOMPARE(PageDriving::barText(&window), AppScanner::kScanWaitsForStart.text());
        // The owner's splash reads the suppliers too (the dashboard's figures), held up as well.
        QTRY_VERIFY_WITH_TIMEOUT(window.gate() && window.gate()->route() == AuthGate::Route::Home, 20000);
        auto* home = qobject_cast<HomePage*>(window.gate()->currentPage());
        QVERIFY(home);
        QCOMPARE(home->currentTab(), owner ? HomeTab::dashboard : HomeTab::stockIn);
        // The owner's dashboard takes no scans and says so; a cashier's Stock IN has the code, and
        // picks its item once the items are read.
        auto* in = qobject_cast<StockInPage*>(home->tabPage(HomeTab::stockIn));
        if (owner) {
            QTRY_COMPARE(PageDriving::barText(&window), AppScanner::kNoScansHere.text());
        } else {
            QVERIFY(in);
            QTRY_VERIFY(in->receipt().itemId == itemId || PageDriving::barText(&window) == AppScanner::kScanWaitsForItems.text());
        }
        TimedKeys::press(Qt::Key_F2, QString(), 300);
        QCOMPARE(home->currentTab(), HomeTab::stockOut);
        auto* out = qobject_cast<StockOutPage*>(home->tabPage(HomeTab::stockOut));
        QVERIFY(out);
        QVERIFY(out->isLoading());
        TimedKeys::scan(code);
        QCOMPARE(PageDriving::barText(&window), QStringLiteral("Scan kept: it is added once the items are read."));
        QVERIFY(out->cart().lines().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!out->isLoading(), 15000);
        QTRY_COMPARE(out->cart().lines().size(), qsizetype(1));
        QCOMPARE(out->cart().lines().first().item.value(QStringLiteral("id")).toString(), itemId);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(out->searchBox()));
        if (!owner)
            QTRY_COMPARE_WITH_TIMEOUT(in->receipt().itemId, itemId, 15000);
        m_standIn.backend().clearFaults();
        out->cart().resetSale();
        emptyOutbox();
        signOutAndStop(window);
    }

    void routesOfOtherMembers_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<AuthGate::Route>("route");
        QTest::newRow("no shop yet") << "new@example.com" << AuthGate::Route::Onboarding;
        QTest::newRow("deactivated") << "idle@example.com" << AuthGate::Route::Suspended;
    }
    void routesOfOtherMembers()
    {
        QFETCH(QString, email);
        QFETCH(AuthGate::Route, route);
        if (route == AuthGate::Route::Suspended) {
            signIn(QStringLiteral("owner@example.com"));
            runTask(ShopService::setStaffActive(m_idle, false));
            runTask(m_standIn.auth().signOut(SignOutScope::Local));
        }
        signIn(email);
        AuthGate gate(&m_standIn.auth(), AuthGateServices::live(), std::nullopt);
        gate.show();
        QTRY_COMPARE_WITH_TIMEOUT(gate.route(), route, 5000);
        runTask(m_standIn.auth().signOut(SignOutScope::Local));
        QCOMPARE(gate.route(), AuthGate::Route::SignIn);
    }
};

TOLVANE_TEST_MAIN(TstAppStart)
#include "tst_app_start.moc"
