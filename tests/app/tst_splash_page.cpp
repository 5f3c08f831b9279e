// The splash screen: its shortest stay, the loader's progress with and without a session, the
// dashboard preload for a member who may see it, and the hand-over when a read fails.

#include "dev_backend.h"

#include "app/splash_page.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <memory>

// Drives a real SplashPage against a DevBackend and checks when it hands over, what it passes on
// and how its bar moved. The server is started once and shared by the tests, while init() gives
// each test a new client, store and AuthClient, so a session exists only after signIn(). The timed
// tests fill an AuthGateServices with fake coroutines, let run() show the page and sample the bar
// into an Outcome, then assert on that record.
class TstSplashPage : public QObject {
    Q_OBJECT
    std::unique_ptr<DevBackend> m_server;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<MemorySecureStore> m_store;
    std::unique_ptr<AuthClient> m_auth;

    void signIn()
    {
        // The server outlives each test and keeps its users, so every call needs an address not
        // used before; the counter gives splash1, splash2 and so on.
        static int serial = 0;
        const QString email = QStringLiteral("splash%1@example.com").arg(++serial);
        m_server->createUser(email, QStringLiteral("secret-pass"), true);
        runTask(m_auth->signInWithPassword(email, QStringLiteral("secret-pass")));
    }

    // Filled by reference because run() must return void: the QTest macros leave a function with a
    // bare return.
    struct Outcome {
        bool done = false;
        qint64 elapsedMs = 0;
        std::optional<DashboardStats> preloaded;
        QList<double> bars;  // the loader's value at each progress step
    };

    // Shows a splash with these services and waits for its hand-over.
    void run(AuthGateServices services, Outcome& out)
    {
        QElapsedTimer clock;
        clock.start();
        // The callback writes to clock and out by reference, so both must outlive the page; clock
        // is therefore declared before it.
        SplashPage page(m_auth.get(), std::move(services), [&](const std::optional<DashboardStats>& preloaded) {
            out.done = true;
            out.elapsedMs = clock.elapsed();
            out.preloaded = preloaded;
        });
        page.resize(420, 720);
        page.show();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, &page, [&] { out.bars.append(page.barValue()); });
        // At one sample every 50 ms, a stay of 1000 ms would give about 20 values.
        sampler.start(50);
        // On a timeout this returns from run() only, not from the test, so callers check
        // currentTestFailed() before reading the Outcome.
        QTRY_VERIFY_WITH_TIMEOUT(out.done, 5000);
    }

    // Equal neighbours pass and 1e-9 absorbs rounding: 0.5, 0.5 is accepted, 0.5, 0.4 is not. A
    // list with fewer than two values also passes, so it proves nothing about how many samples
    // were taken.
    static bool rising(const QList<double>& values)
    {
        for (int i = 1; i < values.size(); ++i)
            if (values[i] + 1e-9 < values[i - 1])
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        m_backend = std::make_unique<BackendClient>(m_server->url(), m_server->key());
        m_store = std::make_unique<MemorySecureStore>();
        m_auth = std::make_unique<AuthClient>(m_backend.get(), m_store.get(), QStringLiteral("sb-test-auth-token"));
    }

    void withoutSessionWaitsTheMinimumWithAnEvenBar()
    {
        bool accessRead = false;
        AuthGateServices s;
        s.fetchAccess = [&]() -> QCoro::Task<GateAccess> {
            accessRead = true;
            co_return GateAccess{};
        };
        Outcome o;
        run(s, o);
        if (QTest::currentTestFailed())
            return;
        // The upper bound leaves 600 ms for timer and event loop delay, while still catching a
        // splash that lingers.
        QVERIFY2(o.elapsedMs >= SplashPage::kMinimumMs && o.elapsedMs < SplashPage::kMinimumMs + 600,
                 qPrintable(QString::number(o.elapsedMs)));
        QVERIFY(!o.preloaded);
        QVERIFY(!accessRead);
        QVERIFY(rising(o.bars));
        QVERIFY(o.bars.size() > 10);
        QVERIFY(o.bars.first() < 0.2);
        // The last sample can fall up to one interval before the hand-over, so a full 1.0 is not
        // demanded here.
        QVERIFY(o.bars.last() > 0.8);
    }

    void preloadFollowsAccess_data()
    {
        QTest::addColumn<bool>("mayDashboard");
        QTest::addColumn<bool>("accessFails");
        QTest::addColumn<bool>("preloadFails");
        QTest::addColumn<bool>("figures");
        QTest::newRow("admin") << true << false << false << true;
        QTest::newRow("staff without the dashboard") << false << false << false << false;
        // The throw comes before the access value is returned, so mayDashboard has no effect on
        // the page in this row.
        QTest::newRow("access unreadable") << true << true << false << false;
        QTest::newRow("preload fails") << true << false << true << false;
    }
    void preloadFollowsAccess()
    {
        QFETCH(bool, mayDashboard);
        QFETCH(bool, accessFails);
        QFETCH(bool, preloadFails);
        QFETCH(bool, figures);
        signIn();
        AuthGateServices s;
        s.fetchAccess = [=]() -> QCoro::Task<GateAccess> {
            if (accessFails)
                throw NetworkFailure(QStringLiteral("no network"));
            co_return GateAccess{true, mayDashboard};
        };
        // Reports 0 to 18 of 18 with a 20 ms pause after each, at least 380 ms in all. The failing
        // row throws after the tenth report, when the bar has already moved part of the way.
        s.preloadDashboard = [preloadFails](std::function<void(int, int)> progress) -> QCoro::Task<DashboardStats> {
            for (int done = 0; done <= 18; ++done) {
                progress(done, 18);
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                if (preloadFails && done == 9)
                    throw NetworkFailure(QStringLiteral("gone"));
            }
            DashboardStats stats;
            stats.todaySales = 1200;
            stats.lowStockCount = 3;
            co_return stats;
        };
        Outcome o;
        run(s, o);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(o.preloaded.has_value(), figures);
        if (figures) {
            QCOMPARE(o.preloaded->todaySales, 1200.0);
            QCOMPARE(o.preloaded->lowStockCount, 3);
        }
        QVERIFY(o.elapsedMs >= SplashPage::kMinimumMs);
        QVERIFY(rising(o.bars));
        // The first sample comes about 50 ms in, when later steps may have been reported, hence a
        // lower bound instead of an exact value. Without a preload the bar must already be full at
        // that sample.
        if (mayDashboard && !accessFails) {
            // The bar starts at 1/19 and climbs with the preload's steps.
            QVERIFY(o.bars.first() >= 1.0 / 19 - 1e-9);
        } else {
            QCOMPARE(o.bars.first(), 1.0);
        }
        // This holds for the failing preload too: the bar must still reach the end before the
        // hand-over.
        QCOMPARE(o.bars.last(), 1.0);
    }

    void looksRight()
    {
        AuthGateServices s;
        bool done = false;
        SplashPage page(m_auth.get(), s, [&](const std::optional<DashboardStats>&) { done = true; });
        page.resize(420, 760);
        page.show();
        // Waits past the entrance time so the screenshot doesn't catch the page partway through
        // it.
        QTest::qWait(SplashPage::kEntranceMs + 100);
        saveScreenshot(&page, QStringLiteral("splash_page"));
        QTRY_VERIFY(done);
    }
};

TOLVANE_TEST_MAIN(TstSplashPage)
#include "tst_splash_page.moc"
