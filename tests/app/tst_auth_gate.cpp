// The authentication gate's routes against the stand-in's auth service, with the membership and
// access services standing in: sign-in, second factor, the server notice and its retry, no shop,
// a deactivated member, the home shell, sign-out clean-up and a change of member.

#include "dev_backend.h"

#include "app/auth_gate.h"
#include "app/gate_placeholder_page.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "support/test_support.h"
#include "support/totp_code.h"

#include "l10n/app_language.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// The membership and access answers the gate gets, set by each test.
struct FakeShop {
    // The defaults describe an active member with a shop, so a test that changes nothing ends at
    // Home. Each test sets only the field that makes its case different.
    bool hasShop = true;
    bool offline = false;        // hasShop fails as without a network and without a cached answer
    bool accessFails = false;
    GateAccess access{true, true};
    // Counts attempts, not answers: it goes up before the offline check, so a check that throws is
    // counted too.
    int hasShopCalls = 0;
    int signedInWithShop = 0;    // times the gate asked for the local copy to be filled
    int homeBuilds = 0;          // home shells the gate built
    QStringList cleanedUp;       // user ids handed to the sign-out clean-up
};

// Every closure holds the shared pointer by value and reads the fields when it is called. A test
// can therefore change an answer after the gate is built, and the FakeShop lives as long as any
// closure that uses it.
AuthGateServices servicesFor(const std::shared_ptr<FakeShop>& shop)
{
    AuthGateServices s;
    s.hasShop = [shop]() -> QCoro::Task<bool> {
        ++shop->hasShopCalls;
        // An exception thrown in a coroutine body is kept in the task and rethrown where the task
        // is awaited, so the gate meets this failure at its co_await and not at the call.
        if (shop->offline)
            throw NetworkFailure(QStringLiteral("no network"));
        co_return shop->hasShop;
    };
    s.fetchAccess = [shop]() -> QCoro::Task<GateAccess> {
        if (shop->accessFails)
            throw BackendRefusal(500, QStringLiteral("XX000"), QStringLiteral("access read failed"));
        co_return shop->access;
    };
    s.signedInWithShop = [shop] { ++shop->signedInWithShop; };
    // The id is taken by value so that the coroutine owns its copy, whatever happens to the
    // caller's string.
    s.cleanUpAfterSignOut = [shop](QString userId) -> QCoro::Task<> {
        shop->cleanedUp.append(userId);
        co_return;
    };
    // The inner closure keeps only the char pointer. That is sound because the names passed below
    // are string literals, which live for the whole run. The tests recognise a page by comparing
    // this name with its objectName().
    const auto placeholder = [](const char* name) {
        return [name](AuthGate& gate) -> QWidget* { return new GatePlaceholderPage(QString::fromLatin1(name), Tx::same(name), &gate); };
    };
    s.loginPage = placeholder("loginPage");
    s.challengePage = placeholder("challengePage");
    s.onboardingPage = placeholder("onboardingPage");
    s.suspendedPage = placeholder("suspendedPage");
    s.homePage = [shop](AuthGate& gate, const std::optional<DashboardStats>&) -> QWidget* {
        ++shop->homeBuilds;
        return new GatePlaceholderPage(QStringLiteral("homePage"), Tx::same("home"), &gate);
    };
    return s;
}

}  // namespace

// One server serves the whole run, while the client, the store, the auth client and the FakeShop
// are made anew for each test. Accounts therefore pile up on the server, but no session or counter
// passes from one test to the next.
class TstAuthGate : public QObject {
    Q_OBJECT
    std::unique_ptr<DevBackend> m_server;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<MemorySecureStore> m_store;
    std::unique_ptr<AuthClient> m_auth;
    std::shared_ptr<FakeShop> m_shop;
    // Not reset in init(), because the server keeps its users between tests. Each call of
    // signedInMember() gets a new address: gate1, then gate2, and so on.
    int m_serial = 0;

    QString signedInMember()
    {
        const QString email = QStringLiteral("gate%1@example.com").arg(++m_serial);
        m_server->createUser(email, QStringLiteral("secret-pass"), true);
        runTask(m_auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        return email;
    }

    // Call this after the session and the FakeShop answers are set, since the gate picks its first
    // route from them. The gate uses m_auth through a raw pointer; as a local of the test it is
    // destroyed before cleanup() resets m_auth.
    std::unique_ptr<AuthGate> gate()
    {
        auto g = std::make_unique<AuthGate>(m_auth.get(), servicesFor(m_shop), std::nullopt);
        g->resize(480, 640);
        g->show();
        return g;
    }

private slots:
    void initTestCase()
    {
        DevBackend::Options o;
        o.testEndpoints = true;
        m_server = std::make_unique<DevBackend>(o);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    // Qt Test runs this before each test function and also before each data row, so every row
    // starts with zero counters and an empty store.
    void init()
    {
        m_backend = std::make_unique<BackendClient>(m_server->url(), m_server->key());
        m_store = std::make_unique<MemorySecureStore>();
        m_auth = std::make_unique<AuthClient>(m_backend.get(), m_store.get(), QStringLiteral("sb-test-auth-token"));
        m_shop = std::make_shared<FakeShop>();
    }

    void cleanup()
    {
        // The auth client holds raw pointers to the store and the backend, so it has to go first.
        m_auth.reset();
        m_store.reset();
        m_backend.reset();
    }

    void withoutSessionSignInShowsAndLeftoversAreCleared()
    {
        auto g = gate();
        // Compared without waiting: with no session the route is already settled when gate()
        // returns.
        QCOMPARE(g->route(), AuthGate::Route::SignIn);
        QCOMPARE(g->currentPage()->objectName(), QStringLiteral("loginPage"));
        // With no session there is no user to name, so the clean-up gets an empty id. It is
        // awaited because it runs as a task.
        QTRY_COMPARE(m_shop->cleanedUp, QStringList{QString()});
        QCOMPARE(m_shop->hasShopCalls, 0);
    }

    void routesByMembershipAndAccess_data()
    {
        QTest::addColumn<bool>("hasShop");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("accessFails");
        QTest::addColumn<AuthGate::Route>("route");
        QTest::addColumn<QString>("page");
        QTest::newRow("member of a shop") << true << true << false << AuthGate::Route::Home << "homePage";
        QTest::newRow("no shop yet") << false << true << false << AuthGate::Route::Onboarding << "onboardingPage";
        // The shop is there but the access says inactive, so the access decides: Suspended, with
        // no home shell built.
        QTest::newRow("deactivated member") << true << false << false << AuthGate::Route::Suspended << "suspendedPage";
        // Rights that cannot be read are not an active member's rights.
        QTest::newRow("access unreadable") << true << true << true << AuthGate::Route::ServerNotice << "serverNotice";
    }
    void routesByMembershipAndAccess()
    {
        QFETCH(bool, hasShop);
        QFETCH(bool, active);
        QFETCH(bool, accessFails);
        QFETCH(AuthGate::Route, route);
        QFETCH(QString, page);
        m_shop->hasShop = hasShop;
        m_shop->access.active = active;
        m_shop->accessFails = accessFails;
        signedInMember();
        auto g = gate();
        QTRY_COMPARE(g->route(), route);
        QCOMPARE(g->currentPage()->objectName(), page);
        // One membership question settles every row, including the one where the access read fails
        // afterwards.
        QCOMPARE(m_shop->hasShopCalls, 1);
        QVERIFY(m_shop->cleanedUp.isEmpty());
        // The home shell waits for the access: built once for an active member, and never for a
        // deactivated one or one whose rights cannot be read (not even for a moment before).
        QCOMPARE(m_shop->homeBuilds, route == AuthGate::Route::Home ? 1 : 0);
    }

    void renewalOfTheSameMemberChecksNothingAgain()
    {
        signedInMember();
        auto g = gate();
        QTRY_COMPARE(g->route(), AuthGate::Route::Home);
        QWidget* home = g->currentPage();
        runTask(m_auth->refreshSession());
        // Something that must not happen cannot be polled for, so the event loop gets 50 ms in
        // which an unwanted second check would show up in the counter.
        QTest::qWait(50);
        QCOMPARE(m_shop->hasShopCalls, 1);
        QCOMPARE(g->currentPage(), home);  // the page kept its state
    }

    void noticeAtFirstSignInWithoutNetworkThenRetry()
    {
        m_shop->offline = true;
        signedInMember();
        auto g = gate();
        QTRY_COMPARE(g->route(), AuthGate::Route::ServerNotice);
        saveScreenshot(g.get(), QStringLiteral("auth_gate_server_notice"));
        auto* retry = g->currentPage()->findChild<QPushButton*>(QStringLiteral("tryAgain"));
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral("Try again"));
        // The network has to be back before the click, because the retry asks hasShop again.
        m_shop->offline = false;
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(g->route(), AuthGate::Route::Home);
        // The failed first check and the retry make two.
        QCOMPARE(m_shop->hasShopCalls, 2);
    }

    void createOrJoinLeadsHome()
    {
        m_shop->hasShop = false;
        signedInMember();
        auto g = gate();
        QTRY_COMPARE(g->route(), AuthGate::Route::Onboarding);
        // hasShop still answers false here, yet the gate goes Home at once and the count stays at
        // 1: shopChosen() is taken at its word and does not ask the membership service again.
        g->shopChosen();
        QCOMPARE(g->route(), AuthGate::Route::Home);
        QCOMPARE(m_shop->hasShopCalls, 1);
    }

    void secondFactorThenMembership()
    {
        const QString email = signedInMember();
        const TotpEnrolment e = runTask(m_auth->mfa().enroll());
        const QByteArray key = base32Decode(e.secret);
        // A first valid code completes the enrolment, so that later sign-ins owe a second factor.
        runTask(m_auth->mfa().challengeAndVerify(e.id, totp(key, QDateTime::currentSecsSinceEpoch())));
        // A new sign-in owes the code again.
        runTask(m_auth->signOut(SignOutScope::Local));
        runTask(m_auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        m_shop->hasShopCalls = 0;

        auto g = gate();
        QCOMPARE(g->route(), AuthGate::Route::SecondFactor);
        QCOMPARE(g->currentPage()->objectName(), QStringLiteral("challengePage"));
        // Membership is not asked about until the second factor is passed.
        QCOMPARE(m_shop->hasShopCalls, 0);

        // The code of the next 30-second step: the one just used does not pass twice.
        runTask(m_auth->mfa().challengeAndVerify(e.id, totp(key, QDateTime::currentSecsSinceEpoch() + 30)));
        g->secondFactorPassed();  // the page's callback, after the auth event
        QTRY_COMPARE(g->route(), AuthGate::Route::Home);
        // The auth event and the page's callback both report the passed factor, but together they
        // lead to a single check.
        QCOMPARE(m_shop->hasShopCalls, 1);
    }

    void signOutCleansUpAndAnotherMemberIsCheckedAgain()
    {
        signedInMember();
        // Read before signing out, since the session is gone afterwards and the clean-up is
        // compared with this id.
        const QString firstUser = m_auth->currentSession()->userId();
        auto g = gate();
        QTRY_COMPARE(g->route(), AuthGate::Route::Home);

        runTask(m_auth->signOut(SignOutScope::Local));
        QCOMPARE(g->route(), AuthGate::Route::SignIn);
        QTRY_COMPARE(m_shop->cleanedUp, QStringList{firstUser});

        // The same gate stays open for the second member, so an answer remembered from the first
        // would wrongly lead Home.
        m_shop->hasShop = false;
        signedInMember();
        QTRY_COMPARE(g->route(), AuthGate::Route::Onboarding);
        QCOMPARE(m_shop->hasShopCalls, 2);
        // The local copy is filled for a member with a shop only: once so far.
        QCOMPARE(m_shop->signedInWithShop, 1);
        // Choosing a shop is the second way to fill the local copy, next to a check that finds a
        // shop.
        g->shopChosen();
        QCOMPARE(m_shop->signedInWithShop, 2);
    }

    // Signing out and in again in one run fills the local copy again (the sign-out emptied it).
    void signInAgainFillsTheLocalCopy()
    {
        const QString email = signedInMember();
        auto g = gate();
        QTRY_COMPARE(g->route(), AuthGate::Route::Home);
        QCOMPARE(m_shop->signedInWithShop, 1);
        runTask(m_auth->signOut(SignOutScope::Local));
        QCOMPARE(g->route(), AuthGate::Route::SignIn);
        // The same account signs in again, so the second fill shows that the gate counts sign-ins
        // and not different users.
        runTask(m_auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        QTRY_COMPARE(g->route(), AuthGate::Route::Home);
        QCOMPARE(m_shop->signedInWithShop, 2);
    }

    void aCheckThatEndsAfterSignOutChangesNothing()
    {
        signedInMember();
        auto services = servicesFor(m_shop);
        auto release = std::make_shared<bool>(false);
        // This check stays open until the test sets the flag, polling every 5 ms, which leaves
        // time to sign out in the middle of it.
        services.hasShop = [release]() -> QCoro::Task<bool> {
            while (!*release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return true;
        };
        // Declared after services and release, so the gate is destroyed before them.
        AuthGate g(m_auth.get(), services, std::nullopt);
        g.show();
        QCOMPARE(g.route(), AuthGate::Route::Progress);
        runTask(m_auth->signOut(SignOutScope::Local));
        QCOMPARE(g.route(), AuthGate::Route::SignIn);
        *release = true;
        // Long enough for several 5 ms polls, so the late answer of true arrives while nobody is
        // signed in. It must not move the gate off SignIn.
        QTest::qWait(50);
        QCOMPARE(g.route(), AuthGate::Route::SignIn);
    }

    void noticeTextsFollowTheLanguage()
    {
        m_shop->offline = true;
        signedInMember();
        auto g = gate();
        QTRY_COMPARE(g->route(), AuthGate::Route::ServerNotice);
        auto* title = g->currentPage()->findChild<QLabel*>(QStringLiteral("noticeTitle"));
        QCOMPARE(title->text(), QStringLiteral("Can't reach the server"));
        // The label found before the switch is read again after it: the page on show changes its
        // texts in place and is not rebuilt.
        appLanguageNotifier().set(AppLanguage::my);
        QCOMPARE(title->text(), QStringLiteral("ဆာဗာနှင့် ချိတ်ဆက်၍ မရပါ"));
        saveScreenshot(g.get(), QStringLiteral("auth_gate_server_notice_my"));
        // The notifier is shared by the whole process, and other tests compare English texts, so
        // the language is put back.
        appLanguageNotifier().set(AppLanguage::en);
    }
};

TOLVANE_TEST_MAIN(TstAuthGate)
#include "tst_auth_gate.moc"
