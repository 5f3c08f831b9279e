// The start-up path with the app's own services against the stand-in: splash, gate and home
// shell for an admin of a shop, the create-or-join route for a new member, a deactivated
// member, and the sign-out clean-up (local copy emptied, per-member caches gone, outbox kept).

#include "dev_backend.h"

#include "app/app_wiring.h"
#include "app/auth_gate.h"
#include "app/main_window.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "features/account/account_profile_page.h"
#include "features/home/home_page.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "platform/secure/secure_store.h"
#include "support/test_support.h"
#include "widgets/page_stack.h"

#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

class TstAppStart : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<DevBackend> m_server;
    std::unique_ptr<BackendClient> m_client;
    MemorySecureStore m_sessions;
    std::unique_ptr<AuthClient> m_auth;
    QString m_admin, m_idle, m_newcomer, m_shop;

    void signIn(const QString& email)
    {
        runTask(m_auth->signInWithPassword(email, QStringLiteral("secret-pass")));
    }

private slots:
    void initTestCase()
    {
        useFreshPreferences(m_dir);
        SecureStore::setShared(std::make_unique<MemorySecureStore>());
        m_server = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_admin = m_server->createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"));
        m_idle = m_server->createUser(QStringLiteral("idle@example.com"), QStringLiteral("secret-pass"));
        m_newcomer = m_server->createUser(QStringLiteral("new@example.com"), QStringLiteral("secret-pass"));
        m_shop = m_server->createShop(QStringLiteral("Corner Shop"), m_admin);
        m_server->addMember(m_shop, m_idle);
        m_client = std::make_unique<BackendClient>(m_server->url(), m_server->key());
        BackendClient::setShared(m_client.get());
        m_auth = std::make_unique<AuthClient>(m_client.get(), &m_sessions, QStringLiteral("sb-test-auth-token"));
        m_auth->setAutoRefresh(false);
        AuthClient::setShared(m_auth.get());
        LocalDb::instance().setPath(m_dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        ConnectivityService::reportSuccess();
        AppWiring::install();
    }

    void cleanupTestCase()
    {
        AuthClient::setShared(nullptr);
        BackendClient::setShared(nullptr);
    }

    void adminReachesHomeAndSignOutCleansUp()
    {
        signIn(QStringLiteral("owner@example.com"));
        MainWindow window(m_auth.get(), AuthGateServices::live());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.gate(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(window.gate()->route(), AuthGate::Route::Home, 5000);
        auto* home = qobject_cast<HomePage*>(window.gate()->currentPage());
        QVERIFY(home);
        QVERIFY(home->preloaded());  // an admin's dashboard figures were computed on the splash
        QTRY_COMPARE(home->shopNameLabel()->text(), QStringLiteral("Corner Shop"));
        QVERIFY(Preferences::store().value(ShopService::kHasShopPrefix + m_admin).toBool());
        QVERIFY(runTask(RoleService::cachedAccess(m_admin)));
        saveScreenshot(&window, QStringLiteral("app_home_placeholder"));

        // The home shell opens the member's account page above itself; its back arrow returns.
        QTest::mouseClick(home->accountButton(), Qt::LeftButton);
        auto* account = qobject_cast<AccountProfilePage*>(home->pages()->topPage());
        QVERIFY(account);
        QTRY_VERIFY(!account->isLoading());
        QCOMPARE(account->roleChip()->text(), QStringLiteral("Admin"));
        QCOMPARE(account->emailLabel()->text(), QStringLiteral("owner@example.com"));
        QTest::mouseClick(account->backButton(), Qt::LeftButton);
        QTRY_COMPARE(home->pages()->depth(), 1);

        // Something of the member's in the local copy, and a queued change that must survive.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);
        LocalDb::instance().upsertRows(QStringLiteral("customers"), {Row{{"id", "c-1"}, {"name", "Daw Mya"}}});
        Outbox::enqueue(OutboxKind::expense, {}, false, Outbox::newOpId(), QJsonObject{{"p_amount", 500}}, m_shop);
        const int queued = Outbox::pendingCount().value();
        QVERIFY(queued > 0);

        QTest::mouseClick(home->signOutButton(), Qt::LeftButton);
        QTRY_COMPARE(window.gate()->route(), AuthGate::Route::SignIn);
        QTRY_VERIFY(!Preferences::store().contains(ShopService::kHasShopPrefix + m_admin));
        QTRY_VERIFY(!runTask(RoleService::cachedAccess(m_admin)));
        QTRY_VERIFY(!LocalDb::instance().readRow(QStringLiteral("customers"), QStringLiteral("c-1")));
        QCOMPARE(Outbox::pendingCount().value(), queued);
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
            runTask(m_auth->signOut(SignOutScope::Local));
        }
        signIn(email);
        AuthGate gate(m_auth.get(), AuthGateServices::live(), std::nullopt);
        gate.show();
        QTRY_COMPARE_WITH_TIMEOUT(gate.route(), route, 5000);
        runTask(m_auth->signOut(SignOutScope::Local));
        QCOMPARE(gate.route(), AuthGate::Route::SignIn);
    }
};

TOLVANE_TEST_MAIN(TstAppStart)
#include "tst_app_start.moc"
