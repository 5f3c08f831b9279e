// A sign-in whose session the secure store refuses leaves the device signed out, and the sync
// engine does nothing for it: after a connectivity change no request carries a member's token
// and no shop row reaches the local copy.
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sync_engine.h"
#include "dev_backend.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

// A credential store that keeps nothing: every write is refused.
class RefusingStore : public MemorySecureStore {
public:
    QCoro::Task<> write(const QString&, const QString&) override
    {
        // The throw sits in a coroutine, so the error is kept in the task and surfaces where the
        // write is awaited, not at the call. The co_return after it is what makes this function a
        // coroutine.
        throw StateError(QStringLiteral("The credential store refused the session"));
        co_return;
    }
};

// A table name cannot be bound as an SQL parameter, so it is joined into the text; the callers
// here pass fixed names. std::get throws if the scalar is not a qint64.
qint64 localCount(const QString& table)
{
    return std::get<qint64>(LocalDb::instance()._database().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table));
}

}  // namespace

// One development backend, with one user and one shop, serves every test, while clients and stores
// are built anew inside each. Whatever a test puts into the shared services has to be taken out in
// cleanup, as those outlive the test.
class TestSignInRollback : public QObject {
    Q_OBJECT
    std::unique_ptr<DevBackend> m_backend;
    QString m_user;
    QString m_shop;

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<DevBackend>(DevBackend::Options{});
        QVERIFY2(m_backend->start(), qPrintable(m_backend->errorText()));
        m_user = m_backend->createUser(QStringLiteral("owner@example.com"), QStringLiteral("pw-owner-1"));
        m_shop = m_backend->createShop(QStringLiteral("Corner Shop"), m_user);
        // Two rows wait on the server, so a sync that did run would have something to bring to the
        // local copy.
        m_backend->insertRows(m_shop, QStringLiteral("items"),
                              QJsonArray{QJsonObject{{"name_mm", "Tea"}}, QJsonObject{{"name_mm", "Rice"}}});
        SyncEngine::setTiming({60000, 120000, 50});
    }

    // Runs after every test and data row, failed ones too. The shared clients were locals of the
    // test function, so the pointers to them must not stay set for the next one.
    void cleanup()
    {
        SyncEngine::_reset();
        AuthClient::setShared(nullptr);
        BackendClient::setShared(nullptr);
        LocalDb::instance().close();
        ConnectivityService::setWorkOffline(false);
    }

    // The flags build up from nothing known, to a known shop, to a known shop plus a token. The
    // expected outcome is the same in all three rows.
    void refusedStoreLeavesNothingSignedIn_data()
    {
        QTest::addColumn<bool>("shopKnown");    // the engine already knew the member's shop
        QTest::addColumn<bool>("staleToken");   // a token sits in the backend client anyway
        QTest::newRow("fresh run") << false << false;
        QTest::newRow("shop known from before") << true << false;
        QTest::newRow("token without a session") << true << true;
    }
    void refusedStoreLeavesNothingSignedIn()
    {
        QFETCH(bool, shopKnown);
        QFETCH(bool, staleToken);
        QTemporaryDir dir;
        // The path is set before init so that each data row opens a new database in its own
        // folder; setMeta then needs it open.
        LocalDb::instance().setPath(dir.filePath(QStringLiteral("local.db")));
        LocalDb::instance().init();
        // The shop of an earlier sign-in on this device.
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), m_shop);

        BackendClient backend(m_backend->url(), m_backend->key());
        BackendClient::setShared(&backend);
        RefusingStore store;
        // auth holds pointers to backend and store, so it is declared after them and destroyed
        // before them.
        AuthClient auth(&backend, &store, QStringLiteral("sb-test-auth-token"));
        AuthClient::setShared(&auth);
        QStringList events;
        connect(&auth, &AuthClient::authStateChanged, &auth,
                [&events](const AuthState& s) { events << authEventName(s.event); });

        // The engine starts while offline, so that switching this off further down is a real
        // change of connectivity for it to react to.
        ConnectivityService::setWorkOffline(true);
        SyncEngine::start();
        if (shopKnown)
            SyncEngine::_setMemberShop(m_shop);

        bool refused = false;
        try {
            // The store's error has to travel out through the sign-in to the caller. Only
            // StateError is caught, so a failure of another kind is not taken for the refusal.
            runTask(auth.signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("pw-owner-1")));
        } catch (const StateError&) {
            refused = true;
        }
        QVERIFY(refused);
        // The refusal must leave nothing half done: no session, no token in the backend client and
        // no refresh waiting to fetch a new one.
        QVERIFY(!auth.currentSession());
        QVERIFY(backend.accessToken().isEmpty());
        QVERIFY(!auth.refreshScheduled());
        QVERIFY(events.isEmpty());  // never announced as signed in

        if (staleToken)
            backend.setAccessToken(m_backend->accessTokenFor(m_user));
        // Drops the requests of the sign-in attempt, so that the loop below sees only what came
        // after it.
        m_backend->clearRequests();
        ConnectivityService::setWorkOffline(false);  // the connectivity change
        runTask(SyncEngine::syncNow());
        // There is no signal for work that never starts, so the event loop runs for 200 ms to let
        // anything set off by the change show itself.
        QTest::qWait(200);

        QCOMPARE(SyncEngine::_cycleCount(), 0);
        const QByteArray keyBearer = "Bearer " + m_backend->key().toUtf8();
        for (const auto& request : m_backend->requests()) {
            // A request without a member may still carry the backend's key as its bearer, so both
            // an empty header and the key pass. Anything else would be a member's token.
            const QByteArray bearer = request.headers.value("authorization");
            QVERIFY2(bearer.isEmpty() || bearer == keyBearer, qPrintable(request.path));
        }
        QCOMPARE(localCount(QStringLiteral("items")), 0);
        QCOMPARE(localCount(QStringLiteral("shop_profile")), 0);
    }

    // The same sign-in with a working store is taken up and announced once.
    void workingStoreSignsIn()
    {
        // Uses only its own objects: nothing is made shared, and the engine and local database are
        // not touched.
        BackendClient backend(m_backend->url(), m_backend->key());
        MemorySecureStore store;
        AuthClient auth(&backend, &store, QStringLiteral("sb-test-auth-token"));
        runTask(auth.signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("pw-owner-1")));
        QVERIFY(auth.currentSession());
        QCOMPARE(backend.accessToken(), auth.currentSession()->accessToken);
        QVERIFY(auth.refreshScheduled());
        // The session is stored under the very key that was handed to AuthClient.
        QVERIFY(store.values().contains(QStringLiteral("sb-test-auth-token")));
    }
};

QTEST_MAIN(TestSignInRollback)
#include "tst_sign_in_rollback.moc"
