// The auth client against the stand-in backend over a real loopback socket: sign-up and codes,
// password sign-in, token renewal, sign-out scopes, password reset, e-mail change, PKCE,
// authenticator factors, the secure store and the auth-state events.

#include "dev_backend.h"

#include "ground/failures.h"
#include "platform/atomic_file.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/signed_out_sessions.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "support/test_support.h"
#include "support/totp_code.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include "support/small_disk_child.h"
#include <QStandardPaths>
#include <QUrlQuery>

#include <iostream>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs fn and answers the AuthFailure it threw (none when it threw nothing).
std::optional<AuthFailure> authFailureOf(const std::function<void()>& fn)
{
    // Other exception types pass through and fail the test, so they are not mistaken for "threw
    // nothing". The failure is returned as a copy that outlives the handler.
    try {
        fn();
    } catch (const AuthFailure& f) {
        return f;
    }
    return std::nullopt;
}

// A secure store that, while told to, cannot forget an entry: a keyring whose disk is full.
class StoreThatCannotForget : public MemorySecureStore {
public:
    // Tests flip this while clients hold the store. In this class it blocks removal alone; reading
    // and writing go on as before.
    bool full = false;
    QCoro::Task<> remove(const QString& key) override
    {
        // The body is a coroutine, so this is thrown to whoever awaits the task, as a failure of a
        // real store would be.
        if (full)
            throw StateError(QStringLiteral("Secure store delete failed: no space left on device"));
        co_await MemorySecureStore::remove(key);
    }
};

// A secure store on a disk that, while told to, is full: it can neither write an entry nor
// forget one.
class StoreOnAFullDisk : public StoreThatCannotForget {
public:
    QCoro::Task<> write(const QString& key, const QString& value) override
    {
        // Refused before the base is reached, so the value stored earlier under the key stays
        // whole. The renewal test relies on finding that older session again.
        if (full)
            throw StateError(QStringLiteral("Secure store write failed: no space left on device"));
        co_await MemorySecureStore::write(key, value);
    }
};

// A secure store kept in one file, as a keyring keeps its entries: every change rewrites it.
class FileSecureStore : public SecureStore {
public:
    explicit FileSecureStore(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> read(const QString& key) override
    {
        // Read from the file each time with nothing cached, so a second client on the same path
        // sees what the disk really holds. An absent key gives nullopt, while a stored empty text
        // gives an empty string.
        const QJsonObject all = entries();
        if (!all.contains(key))
            co_return std::nullopt;
        co_return all.value(key).toString();
    }
    QCoro::Task<> write(const QString& key, const QString& value) override
    {
        QJsonObject all = entries();
        all.insert(key, value);
        save(all);
        // Nothing is awaited here; co_return is what makes the body a coroutine, so that a failure
        // in save() reaches the awaiting caller.
        co_return;
    }
    QCoro::Task<> remove(const QString& key) override
    {
        // Forgetting an entry also writes the whole remaining set out again, even when the key was
        // not there. That is why removal can fail for want of room, which the full-disk child
        // needs.
        QJsonObject all = entries();
        all.remove(key);
        save(all);
        co_return;
    }

private:
    QJsonObject entries() const
    {
        // A missing file, or one that does not parse, reads as an empty object, so the first write
        // needs no set-up and starts a new set of entries.
        return QJsonDocument::fromJson(AtomicFile::read(m_path).value_or(QByteArray())).object();
    }
    void save(const QJsonObject& all) const
    {
        // Any outcome but Ok becomes an exception, so a caller cannot take an unsaved change for a
        // saved one.
        if (AtomicFile::write(m_path, QJsonDocument(all).toJson()) != AtomicFile::Written::Ok)
            throw StateError(QStringLiteral("Secure store write failed"));
    }
    QString m_path;
};

// One device: its backend client, secure store and auth client.
struct Device {
    // The order of these members counts: the auth client is given raw pointers to the backend
    // client and the store, so it is built after them and destroyed before them.
    std::unique_ptr<BackendClient> backend;
    // Shared so that a second Device can be made on the same store, which is how the tests play a
    // restart of the app.
    std::shared_ptr<MemorySecureStore> store;
    std::unique_ptr<AuthClient> auth;
    QStringList events;
    // Filled together with events, so the same index in both lists speaks of the same event.
    QStringList tokensAtEvents;  // the backend client's token when each event arrived

    Device(const DevBackend& server, std::shared_ptr<MemorySecureStore> sharedStore = {})
        : backend(std::make_unique<BackendClient>(server.url(), server.key())),
          store(sharedStore ? std::move(sharedStore) : std::make_shared<MemorySecureStore>()),
          auth(std::make_unique<AuthClient>(backend.get(), store.get(), QStringLiteral("sb-test-auth-token")))
    {
        // The handler holds this Device's address, so a Device must stay where it was built;
        // signedIn() therefore hands one out through a pointer. The token is read inside the
        // handler to show what a listener would find at that moment.
        QObject::connect(auth.get(), &AuthClient::authStateChanged, auth.get(), [this](const AuthState& s) {
            events.append(authEventName(s.event));
            tokensAtEvents.append(backend->accessToken());
        });
    }
    QJsonObject storedSession() const
    {
        // With no entry, or one that is not JSON, this is an empty object and its values read as
        // empty strings.
        return QJsonDocument::fromJson(store->values().value(QStringLiteral("sb-test-auth-token")).toUtf8()).object();
    }
};

}  // namespace

class TstAuthClient : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<DevBackend> m_server;
    // Counts up over the whole run and is not reset between tests, because they share one server
    // and a repeated address would meet the user of an earlier test.
    int m_serial = 0;

    QString newEmail() { return QStringLiteral("member%1@example.com").arg(++m_serial); }
    QString lastCode(const QString& email) { return m_server->lastAuthMail(email).code; }

    // A confirmed user signed in on a fresh device.
    std::unique_ptr<Device> signedIn(const QString& email, const QString& password = QStringLiteral("secret-pass"))
    {
        // The user must exist before the sign-in and is made already confirmed, so no mailed code
        // is needed. The device's event list then begins with "signedIn", which the callers'
        // expected lists include.
        m_server->createUser(email, password, true);
        auto device = std::make_unique<Device>(*m_server);
        runTask(device->auth->signInWithPassword(email, password));
        return device;
    }

    // The raw refresh grant, as another client holding that token would send it.
    QString refreshCode(const QString& refreshToken)
    {
        // A client of its own, so the device whose token is sent learns nothing of the call and
        // keeps its session as it was.
        BackendClient raw(m_server->url(), m_server->key());
        const auto reply = runTask(raw.call("POST", QStringLiteral("/auth/v1/token"), {{"grant_type", "refresh_token"}},
                                            QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson(),
                                            {{"X-Supabase-Api-Version", "2024-01-01"}, {"Content-Type", "application/json"}}));
        // An answer of "ok" is not a mere look: the service has rotated the token, and the one
        // passed in is now used. Refusals come back as their error code.
        return reply.status == 200 ? QStringLiteral("ok") : AuthClient::failureFrom(reply).code();
    }

private slots:
    void initTestCase()
    {
        DevBackend::Options o;
        // Opens the /__test paths, one of which lastCodeTestEndpoint asks for a mailed code.
        o.testEndpoints = true;
        m_server = std::make_unique<DevBackend>(o);
        // When initTestCase fails, QtTest runs none of the tests, so a server that does not start
        // gives one clear message and not a failure for each test.
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        // The device's own files (the marks of sessions signed out of) beside its preferences.
        useFreshPreferences(m_dir);
    }

    // Ties the helper to a published value before the factor test leans on it. With steps of 30
    // seconds, 59 / 30 puts this time in step 1.
    void totpHelperMatchesTheRfcVector()
    {
        // RFC 6238 appendix B, SHA-1, T = 59 s.
        QCOMPARE(totp("12345678901234567890", 59, 8), QStringLiteral("94287082"));
    }

    void signUpThenCodeGivesSession()
    {
        Device d(*m_server);
        const QString email = newEmail();
        const AuthClient::SignUpResult r = runTask(d.auth->signUp(email, QStringLiteral("good-pass-1")));
        QVERIFY(!r.session);  // confirmation is required
        // A non-empty list marks an address that was new; the end of this test shows the empty
        // list that a taken one gets.
        QVERIFY(!r.user.value("identities").toArray().isEmpty());
        QVERIFY(!r.user.contains("email_confirmed_at"));
        QVERIFY(d.events.isEmpty());

        // Not confirmed yet.
        auto f = authFailureOf([&] { runTask(d.auth->signInWithPassword(email, QStringLiteral("good-pass-1"))); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("email_not_confirmed"));
        QCOMPARE(f->status(), 400);

        const QString code = lastCode(email);
        QCOMPARE(code.size(), 6);
        // Made to differ from the real code whatever that is: "000000" serves unless it is the
        // code itself, and then "111111" does.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        f = authFailureOf([&] { runTask(d.auth->verifyOtp(email, wrong, OtpType::Signup)); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("otp_expired"));
        QCOMPARE(f->status(), 403);
        QCOMPARE(f->message(), QStringLiteral("Token has expired or is invalid"));

        // The code is sent with a space on either side and must still pass. It also passes after
        // the wrong attempt above, so one miss does not use it up.
        const auto session = runTask(d.auth->verifyOtp(email, QStringLiteral(" %1 ").arg(code), OtpType::Signup));
        QVERIFY(session);
        QCOMPARE(session->email(), email);
        QVERIFY(session->user.contains("email_confirmed_at"));
        // Neither the sign-up nor the two refused attempts raised an event, so this is the first
        // in the list.
        QCOMPARE(d.events, QStringList{"signedIn"});
        QCOMPARE(d.backend->accessToken(), session->accessToken);

        // Single use.
        f = authFailureOf([&] { runTask(d.auth->verifyOtp(email, code, OtpType::Signup)); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("otp_expired"));

        // Signing up again with the confirmed address reveals nothing but an empty identity list.
        Device other(*m_server);
        const auto again = runTask(other.auth->signUp(email, QStringLiteral("another-pass")));
        QVERIFY(!again.session);
        QVERIFY(again.user.value("identities").toArray().isEmpty());
        QVERIFY(again.user.value("id").toString() != session->userId());
    }

    void signUpRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Five characters are too few and give 422, while both address faults give 400 and are
        // told apart by code: a malformed address is not the same as an empty one.
        QTest::newRow("short password") << "short@example.com" << "12345" << 422 << "weak_password";
        QTest::newRow("bad address") << "not-an-address" << "good-pass-1" << 400 << "email_address_invalid";
        QTest::newRow("no address") << "" << "good-pass-1" << 400 << "validation_failed";
    }
    void signUpRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        Device d(*m_server);
        const auto f = authFailureOf([&] { runTask(d.auth->signUp(email, password)); });
        QVERIFY(f);
        QCOMPARE(f->status(), status);
        QCOMPARE(f->code(), code);
        // The wording is left open; a caller just has to have something to show.
        QVERIFY(!f->message().isEmpty());
    }

    void resendSignupCode()
    {
        Device d(*m_server);
        const QString email = newEmail();
        runTask(d.auth->signUp(email, QStringLiteral("good-pass-1")));
        // Read before the resend, because the server hands out the latest mail for an address and
        // the first code could not be had afterwards.
        const QString first = lastCode(email);
        runTask(d.auth->resend(email, OtpType::Signup));
        // The new code replaces the first (unless the dice repeat it).
        const QString second = lastCode(email);
        // With equal codes the attempt would succeed and spend the very code that the next check
        // needs, so it is skipped then.
        if (second != first)
            QVERIFY(authFailureOf([&] { runTask(d.auth->verifyOtp(email, first, OtpType::Signup)); }));
        QVERIFY(runTask(d.auth->verifyOtp(email, second, OtpType::Signup)));
        // Unknown addresses get the same quiet answer and no code.
        runTask(d.auth->resend(QStringLiteral("nobody@example.com"), OtpType::Signup));
        QVERIFY(lastCode(QStringLiteral("nobody@example.com")).isEmpty());
    }

    void signInFailures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("knownAddress");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The first two rows expect the same code and message, so the answer does not tell whether
        // the address has an account. The unconfirmed row sends the right password and is told the
        // real reason.
        QTest::newRow("wrong password") << "wrong-pass" << true << true << "invalid_credentials" << "Invalid login credentials";
        QTest::newRow("unknown address") << "secret-pass" << true << false << "invalid_credentials" << "Invalid login credentials";
        QTest::newRow("unconfirmed") << "secret-pass" << false << true << "email_not_confirmed" << "Email not confirmed";
    }
    void signInFailures()
    {
        QFETCH(QString, password);
        QFETCH(bool, confirmed);
        QFETCH(bool, knownAddress);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const QString email = newEmail();
        // For the unknown address no user is made, so that row's confirmed value plays no part.
        if (knownAddress)
            m_server->createUser(email, QStringLiteral("secret-pass"), confirmed);
        Device d(*m_server);
        const auto f = authFailureOf([&] { runTask(d.auth->signInWithPassword(email, password)); });
        QVERIFY(f);
        QCOMPARE(f->status(), 400);
        QCOMPARE(f->code(), code);
        QCOMPARE(f->message(), message);
        // A refused sign-in leaves no trace: no session, no entry in the store and no event.
        QVERIFY(!d.auth->currentSession());
        QVERIFY(d.store->values().isEmpty());
        QVERIFY(d.events.isEmpty());
    }

    void unreachableServiceIsNetworkFailure()
    {
        // Nothing is expected to listen on this port, so the connection itself fails. That must
        // come out as NetworkFailure and not as an AuthFailure, which would mean the service had
        // answered.
        BackendClient dead(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"));
        MemorySecureStore store;
        AuthClient auth(&dead, &store, QStringLiteral("k"));
        QVERIFY_THROWS_EXCEPTION(NetworkFailure, runTask(auth.signInWithPassword(QStringLiteral("a@b.co"), QStringLiteral("x"))));
    }

    void refreshRotatesTheToken()
    {
        auto d = signedIn(newEmail());
        // Copied by value, since the refresh replaces the session that currentSession() shows and
        // the old tokens are needed for the comparison.
        const AuthSession before = *d->auth->currentSession();
        const AuthSession after = runTask(d->auth->refreshSession());
        QVERIFY(after.refreshToken != before.refreshToken);
        QCOMPARE(after.userId(), before.userId());
        QCOMPARE(d->backend->accessToken(), after.accessToken);
        // The store must hold the new token as well; a restart from the old one would offer a
        // token that is already used.
        QCOMPARE(d->storedSession().value("refresh_token").toString(), after.refreshToken);
        QCOMPARE(d->events, (QStringList{"signedIn", "tokenRefreshed"}));
        // The used token is refused; the new one still works.
        QCOMPARE(refreshCode(before.refreshToken), QStringLiteral("refresh_token_already_used"));
    }

    void refusedRefreshTokenSignsOut()
    {
        auto d = signedIn(newEmail());
        // Another holder of the same token renews first: ours is now used.
        QCOMPARE(refreshCode(d->auth->currentSession()->refreshToken), QStringLiteral("ok"));
        const auto f = authFailureOf([&] { runTask(d->auth->refreshSession()); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("refresh_token_already_used"));
        // A refusal by the service ends the session everywhere on the device: in the client, in
        // the backend client's token and in the store. An unreachable service is treated
        // otherwise, as restoreOfflineKeepsTheSession shows.
        QVERIFY(!d->auth->currentSession());
        QVERIFY(d->backend->accessToken().isEmpty());
        QVERIFY(!d->store->values().contains("sb-test-auth-token"));
        QCOMPARE(d->events, (QStringList{"signedIn", "signedOut"}));
    }

    void concurrentRefreshesShareOneRequest()
    {
        auto d = signedIn(newEmail());
        // Forgets the requests made while signing in, so the count below is that of the refreshes
        // alone.
        m_server->clearRequests();
        std::optional<AuthSession> a, b;
        // These lambdas are coroutines that reach their captures through the lambda object, so
        // they are named locals that outlive the tasks. Called on a temporary, they would be left
        // with dangling captures.
        auto one = [&]() -> QCoro::Task<> { a = co_await d->auth->refreshSession(); };
        auto two = [&]() -> QCoro::Task<> { b = co_await d->auth->refreshSession(); };
        auto both = [&]() -> QCoro::Task<> {
            // Both tasks are started before either is awaited: a QCoro task runs at once up to its
            // first suspension, so the second refresh begins while the first waits for its reply.
            // Awaiting one before making the other would run them in turn.
            auto t1 = one();
            auto t2 = two();
            co_await t1;
            co_await t2;
        };
        runTask(both());
        QVERIFY(a && b);
        // Equal tokens show that one reply served both callers. Two requests with the same token
        // would have had the later one refused as already used.
        QCOMPARE(a->refreshToken, b->refreshToken);
        QCOMPARE(m_server->requestCount(QStringLiteral("/auth/v1/token")), 1);
    }

    void expiredTokenIsRenewedOnDemand()
    {
        auto d = signedIn(newEmail());
        // A session the clock here knows to be near its end is renewed before the call.
        AuthSession ending = *d->auth->currentSession();
        // Thirty seconds are left, so the token is still valid but close enough to its end for
        // getUser() to renew it first.
        ending.expiresAt = QDateTime::currentSecsSinceEpoch() + 30;
        // Switched off so that the timer cannot renew this session on its own; the one request
        // counted below is then owed to getUser().
        d->auth->setAutoRefresh(false);
        runTask(d->auth->adoptSession(ending, AuthEvent::SignedIn));
        m_server->clearRequests();
        runTask(d->auth->getUser());
        QCOMPARE(m_server->requestCount(QStringLiteral("/auth/v1/token")), 1);
        QVERIFY(d->auth->currentSession()->refreshToken != ending.refreshToken);

        // A token the service refuses although the clock here trusts it is renewed once and the
        // call retried.
        AuthSession forged = *d->auth->currentSession();
        // The last four characters are replaced, so the length stays but the service refuses the
        // token. The expiry time is that of the fresh renewal, so the client sees no reason to
        // renew before the call.
        forged.accessToken.chop(4);
        forged.accessToken += QStringLiteral("AAAA");
        runTask(d->auth->adoptSession(forged, AuthEvent::SignedIn));
        m_server->clearRequests();
        runTask(d->auth->getUser());
        QCOMPARE(m_server->requestCount(QStringLiteral("/auth/v1/token")), 1);
        // Twice: the call that was refused and its retry with the new token. One renewal lies
        // between them, so a refusal does not start a loop.
        QCOMPARE(m_server->requestCount(QStringLiteral("/auth/v1/user")), 2);
        QVERIFY(d->auth->currentSession()->accessToken != forged.accessToken);

        // Calls after a renewal still carry the token (the session must not be emptied).
        runTask(d->auth->getUser());
        QVERIFY(!d->auth->currentSession()->accessToken.isEmpty());
    }

    void timerRenewsBeforeExpiry()
    {
        auto d = signedIn(newEmail());
        AuthSession ending = *d->auth->currentSession();
        ending.expiresAt = QDateTime::currentSecsSinceEpoch() + 60;  // inside the 90-second margin
        runTask(d->auth->adoptSession(ending, AuthEvent::SignedIn));
        // Adopting the session sets the timer, which is already due, and the renewal comes in
        // through the event loop. The macro keeps that loop running until the event is there, so
        // the test does not wait out the 60 seconds.
        QTRY_COMPARE(d->events.last(), QStringLiteral("tokenRefreshed"));
        QVERIFY(d->auth->currentSession()->expiresAt > ending.expiresAt);
    }

    void signOutScopes_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("otherDeviceRefresh");
        // The second column is what refreshCode() answers for the phone's token once the laptop
        // has signed out. The scope travels as an int and is turned back into the enum in the
        // test.
        QTest::newRow("local") << int(SignOutScope::Local) << "ok";
        QTest::newRow("global") << int(SignOutScope::Global) << "session_not_found";
    }
    void signOutScopes()
    {
        QFETCH(int, scope);
        QFETCH(QString, otherDeviceRefresh);
        const QString email = newEmail();
        auto phone = signedIn(email);
        Device laptop(*m_server);
        // The laptop signs in by itself, because signedIn() would try to create the same user a
        // second time.
        runTask(laptop.auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        // Taken before the sign-out and put to the service directly afterwards, since the phone's
        // own client is not told and would still show its session.
        const QString phoneRefresh = phone->auth->currentSession()->refreshToken;

        runTask(laptop.auth->signOut(SignOutScope(scope)));
        QVERIFY(!laptop.auth->currentSession());
        QVERIFY(laptop.backend->accessToken().isEmpty());
        QVERIFY(!laptop.store->values().contains("sb-test-auth-token"));
        QCOMPARE(laptop.events, (QStringList{"signedIn", "signedOut"}));
        QCOMPARE(refreshCode(phoneRefresh), otherDeviceRefresh);
    }

    void localSignOutWorksOffline()
    {
        auto d = signedIn(newEmail());
        DevBackend::Fault drop;
        drop.dropConnection = true;
        drop.count = 2;
        m_server->injectFault(QStringLiteral("/auth/v1/logout"), drop);
        QVERIFY_THROWS_EXCEPTION(NetworkFailure, runTask(d->auth->signOut(SignOutScope::Global)));
        QVERIFY(d->auth->currentSession());  // everywhere failed: nothing changed here
        m_server->clearFaults();
        // The fault is cleared and set again, so the local sign-out meets a full count of dropped
        // connections however many the global one used up.
        m_server->injectFault(QStringLiteral("/auth/v1/logout"), drop);
        // A local sign-out must not throw although the service cannot be reached, whereas the
        // global one above had to, because it cannot be carried out without the service.
        runTask(d->auth->signOut(SignOutScope::Local));
        QVERIFY(!d->auth->currentSession());
        // The server is shared with the tests that follow, so no unused fault may stay behind.
        m_server->clearFaults();
    }

    // A sign-out whose secure store cannot forget the session (its disk full) still takes: the
    // session is gone here at once, and the next start does not take it up again but drops it as
    // signed out, and has the store forget it once it can.
    void signOutTheStoreCannotSaveStaysSignedOut()
    {
        const QString email = newEmail();
        m_server->createUser(email, QStringLiteral("secret-pass"), true);
        // Handed to each Device below, so that every restart finds what the one before it left.
        // The user is made by hand here because signedIn() builds its device on a plain store.
        auto store = std::make_shared<StoreThatCannotForget>();
        Device d(*m_server, store);
        runTask(d.auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        const QString refresh = d.auth->currentSession()->refreshToken;

        store->full = true;
        // The failed removal stays inside signOut(): the caller sees a completed sign-out with its
        // usual event, although the store still holds the session.
        QVERIFY_THROWS_NO_EXCEPTION(runTask(d.auth->signOut(SignOutScope::Local)));
        QVERIFY(!d.auth->currentSession());
        QCOMPARE(d.events, (QStringList{"signedIn", "signedOut"}));
        QCOMPARE(d.storedSession().value("refresh_token").toString(), refresh);  // the store kept it

        // A restart while the disk is still full: signed out all the same.
        Device again(*m_server, store);
        // The stored session is whole and its refresh token was left in the store, so it must be
        // turned down by the device's own mark of the sign-out and not for being unreadable.
        QVERIFY(!runTask(again.auth->restore()));
        QVERIFY(!again.auth->currentSession());
        QVERIFY(again.backend->accessToken().isEmpty());

        // Room again: the next start has the store forget it, and still nobody is signed in.
        store->full = false;
        Device later(*m_server, store);
        QVERIFY(!runTask(later.auth->restore()));
        QVERIFY(!store->values().contains("sb-test-auth-token"));
        // Started once more with the entry gone, to show that an empty store also ends with nobody
        // signed in.
        Device last(*m_server, store);
        QVERIFY(!runTask(last.auth->restore()));

        // A member signed in afresh on the device is kept over a restart as ever.
        runTask(last.auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        // Same member and same store key as the session that was signed out of. The mark must
        // therefore stand for that one session and not for the member or the key, or this restart
        // would drop the new sign-in too.
        Device next(*m_server, store);
        QVERIFY(runTask(next.auth->restore()));
    }

    // A renewal the store could not keep (its disk full) leaves the older session stored, and the
    // sign-out after it cannot have the store forget that one: no later start takes it up again,
    // with the disk still full or with room again.
    void signOutAfterARenewalTheStoreRefusedStaysSignedOut()
    {
        const QString email = newEmail();
        m_server->createUser(email, QStringLiteral("secret-pass"), true);
        auto store = std::make_shared<StoreOnAFullDisk>();
        Device d(*m_server, store);
        runTask(d.auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        const QString stored = d.auth->currentSession()->refreshToken;

        store->full = true;
        // The renewal succeeds although the store refuses the write: the new session is used in
        // memory, and the older token stays on the disk.
        runTask(d.auth->refreshSession());
        QVERIFY(d.auth->currentSession()->refreshToken != stored);
        QCOMPARE(d.storedSession().value("refresh_token").toString(), stored);  // the renewal was not kept
        // The session in memory and the stored one now have different refresh tokens. A sign-out
        // that marked the current token alone would let the next start take up the stored one.
        QVERIFY_THROWS_NO_EXCEPTION(runTask(d.auth->signOut(SignOutScope::Local)));
        QVERIFY(!d.auth->currentSession());
        QCOMPARE(d.storedSession().value("refresh_token").toString(), stored);  // nor forgotten

        // The full disk comes first on purpose: the pass with room clears the entry, and after
        // that the other pass would have nothing left to turn down.
        for (const bool full : {true, false}) {
            store->full = full;
            Device again(*m_server, store);
            QVERIFY(!runTask(again.auth->restore()));
            QVERIFY(!again.auth->currentSession());
            QVERIFY(again.backend->accessToken().isEmpty());
            // Only "signedIn" is ruled out here; whether the start reports some other event is
            // left open.
            QVERIFY(!again.events.contains(QStringLiteral("signedIn")));
        }
        QVERIFY(!store->values().contains("sb-test-auth-token"));

        // A member signed in afresh is kept over a restart as ever.
        Device last(*m_server, store);
        runTask(last.auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        Device next(*m_server, store);
        QVERIFY(runTask(next.auth->restore()));
    }

    // On a disk that is really full (a small file system of the test's own), a sign-out takes:
    // the session is gone, the disk-full is told for the sign-in page, and after the disk is
    // freed a restart does not sign the member in again.
    void signOutOnARealFullDisk()
    {
        const QString small = m_dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        const QString email = newEmail();
        m_server->createUser(email, QStringLiteral("secret-pass"), true);
        Device d(*m_server);
        // This device is used just to obtain a real session. The child takes it over as text and
        // needs no server.
        runTask(d.auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is this same program: main() sees the variable and runs
        // signOutOnFullDiskChild() in that directory and not the tests.
        env.insert(QStringLiteral("TOLVANE_SIGN_OUT_FULL_DISK_CHILD"), small);
        // Compact JSON keeps the session on one line in the environment variable.
        env.insert(QStringLiteral("TOLVANE_SIGN_OUT_SESSION"), QString::fromUtf8(QJsonDocument(d.storedSession()).toJson(QJsonDocument::Compact)));
        const SmallDiskRun run = runOnSmallDisk(small, env);
        // Where the small file system cannot be made the test is skipped with the reason, since
        // that says nothing about the sign-out.
        if (!run.notMade.isEmpty())
            QSKIP(qPrintable(run.notMade));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // These are the lines the child prints, word for word, so a change to its output has to be
        // made here as well.
        QCOMPARE(run.lines, (QStringList{"signed in", "signed out, told: disk full", "after the restart: signed out"}));
    }

    void passwordResetWithCode()
    {
        const QString email = newEmail();
        m_server->createUser(email, QStringLiteral("old-pass-1"), true);
        Device d(*m_server);
        runTask(d.auth->resetPasswordForEmail(email));
        runTask(d.auth->resetPasswordForEmail(QStringLiteral("stranger@example.com")));  // same quiet answer
        QVERIFY(lastCode(QStringLiteral("stranger@example.com")).isEmpty());
        QCOMPARE(m_server->lastAuthMail(email).kind, QStringLiteral("recovery"));

        // A recovery code also opens a session, but it is announced as "passwordRecovery" and not
        // as "signedIn", as the list below shows.
        const auto session = runTask(d.auth->verifyOtp(email, lastCode(email), OtpType::Recovery));
        QVERIFY(session);
        // The fields are given by position: address, password, user data. An empty one leaves that
        // part as it is.
        runTask(d.auth->updateUser({std::nullopt, QStringLiteral("new-pass-2"), std::nullopt}));
        QCOMPARE(d.events, (QStringList{"passwordRecovery", "userUpdated"}));
        const auto same = authFailureOf([&] { runTask(d.auth->updateUser({std::nullopt, QStringLiteral("new-pass-2"), std::nullopt})); });
        QVERIFY(same);
        QCOMPARE(same->code(), QStringLiteral("same_password"));

        // Fresh devices are used, so both sign-ins are decided by the service on the password
        // alone and not by a session already held.
        Device other(*m_server);
        const auto f = authFailureOf([&] { runTask(other.auth->signInWithPassword(email, QStringLiteral("old-pass-1"))); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("invalid_credentials"));
        Device third(*m_server);
        runTask(third.auth->signInWithPassword(email, QStringLiteral("new-pass-2")));
    }

    void emailChangeNeedsCodeFromNewAddress()
    {
        const QString email = newEmail();
        const QString next = newEmail();
        auto d = signedIn(email);
        const QJsonObject user = runTask(d->auth->updateUser({next, std::nullopt, std::nullopt}));
        // Until the code is confirmed the old address stays in force, and the wanted one waits in
        // new_email.
        QCOMPARE(user.value("email").toString(), email);
        QCOMPARE(user.value("new_email").toString(), next);
        QCOMPARE(m_server->lastAuthMail(next).kind, QStringLiteral("email_change"));
        runTask(d->auth->resend(next, OtpType::EmailChange));
        // The code is read after the resend, so it is the newest one mailed to the new address.
        const auto session = runTask(d->auth->verifyOtp(next, lastCode(next), OtpType::EmailChange));
        QVERIFY(session);
        QCOMPARE(session->email(), next);
        // Asked of the service again, so the change is shown to be real there and not just in the
        // session's own copy.
        QCOMPARE(runTask(d->auth->getUser()).value("email").toString(), next);

        // An address someone else holds is refused at once.
        const QString taken = newEmail();
        m_server->createUser(taken, QStringLiteral("x-pass-123"), true);
        const auto f = authFailureOf([&] { runTask(d->auth->updateUser({taken, std::nullopt, std::nullopt})); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("email_exists"));
    }

    void pkceExchangeNeedsTheVerifier()
    {
        Device d(*m_server);
        const QString email = newEmail();
        runTask(d.auth->signUp(email, QStringLiteral("good-pass-1")));
        // The sign-up mail carries this code beside the six-digit one. Its counterpart, the
        // verifier, was put in this device's store by signUp() and is not in the mail.
        const QString authCode = m_server->lastAuthMail(email).authCode;
        QVERIFY(!authCode.isEmpty());
        QVERIFY(d.store->values().contains("sb-test-auth-token-code-verifier"));

        // Another device lacks the verifier; a wrong verifier is refused by the service.
        Device other(*m_server);
        auto f = authFailureOf([&] { runTask(other.auth->exchangeCodeForSession(authCode)); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("pkce_verifier_missing"));
        // PKCE allows verifiers of 43 to 128 characters, so these 60 are refused for their value
        // and not for their length.
        runTask(other.store->write(QStringLiteral("sb-test-auth-token-code-verifier"), QString(60, u'a')));
        f = authFailureOf([&] { runTask(other.auth->exchangeCodeForSession(authCode)); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("bad_code_verifier"));

        // The two refused attempts have not used up the code: the device with the right verifier
        // can still exchange it, and its verifier is removed once it has served.
        const AuthSession session = runTask(d.auth->exchangeCodeForSession(authCode));
        QCOMPARE(session.email(), email);
        QVERIFY(session.user.contains("email_confirmed_at"));
        QVERIFY(!d.store->values().contains("sb-test-auth-token-code-verifier"));
        f = authFailureOf([&] { runTask(other.auth->exchangeCodeForSession(authCode)); });
        QVERIFY(f);
        // The code is gone after one exchange, so the same wrong verifier now meets "not found"
        // and no longer "bad_code_verifier".
        QCOMPARE(f->code(), QStringLiteral("flow_state_not_found"));
        QCOMPARE(f->status(), 404);
    }

    void totpEnrolChallengeVerifyUnenrol()
    {
        const QString email = newEmail();
        auto d = signedIn(email);
        // A reference into this device's auth client, usable as long as the device lives. It
        // speaks for this session, while the second device below has its own.
        AuthMfa& mfa = d->auth->mfa();
        const TotpEnrolment e = runTask(mfa.enroll());
        QVERIFY(!e.id.isEmpty());
        QVERIFY(e.qrCode.startsWith(QStringLiteral("data:image/svg+xml;utf-8,<svg")));
        QVERIFY(e.uri.startsWith(QStringLiteral("otpauth://totp/Tolvane:")));
        QCOMPARE(QUrlQuery(QUrl(e.uri)).queryItemValue("issuer"), QStringLiteral("Tolvane"));
        // The authenticator app reads the secret from the URI and the test takes it from the
        // field, so both must be the same for their codes to agree.
        QCOMPARE(QUrlQuery(QUrl(e.uri)).queryItemValue("secret"), e.secret);
        // Unverified: nothing is due yet.
        MfaFactors factors = runTask(mfa.listFactors());
        // An enrolled but unverified factor is in the full list and not among the usable ones, so
        // it does not raise the level asked for.
        QCOMPARE(factors.all.size(), 1);
        QVERIFY(factors.totp.isEmpty());
        QCOMPARE(mfa.assuranceLevel().next, QStringLiteral("aal1"));

        const QByteArray key = base32Decode(e.secret);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString good = totp(key, now);
        // Ten steps of 30 seconds ahead, well away from the present. If it happens to equal the
        // code of this step or a neighbouring one, which a check allowing for clock drift could
        // take, a fixed code is used.
        QString bad = totp(key, now + 300);
        if (bad == good || bad == totp(key, now - 30) || bad == totp(key, now + 30))
            bad = QStringLiteral("000000");
        auto f = authFailureOf([&] { runTask(mfa.challengeAndVerify(e.id, bad)); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("mfa_verification_failed"));
        QCOMPARE(f->status(), 422);
        QCOMPARE(f->message(), QStringLiteral("Invalid TOTP code entered"));

        // The right code still passes after the wrong one. The result replaces the current
        // session, so the device need not sign in again to reach aal2.
        const AuthSession raised = runTask(mfa.challengeAndVerify(e.id, good));
        QCOMPARE(raised.aal(), QStringLiteral("aal2"));
        QCOMPARE(d->auth->currentSession()->aal(), QStringLiteral("aal2"));
        QCOMPARE(d->events.last(), QStringLiteral("mfaChallengeVerified"));
        // The first value is the level this session has and the second the level the account calls
        // for. Equal means nothing is owed; aal1 against aal2, as on the second device below,
        // means a code is due.
        QCOMPARE(mfa.assuranceLevel().current, QStringLiteral("aal2"));
        QCOMPARE(mfa.assuranceLevel().next, QStringLiteral("aal2"));
        // The level survives a renewal.
        QCOMPARE(runTask(d->auth->refreshSession()).aal(), QStringLiteral("aal2"));

        // A new sign-in starts at aal1 and owes the code; it may not remove the factor.
        Device other(*m_server);
        runTask(other.auth->signInWithPassword(email, QStringLiteral("secret-pass")));
        QCOMPARE(other.auth->mfa().assuranceLevel().current, QStringLiteral("aal1"));
        QCOMPARE(other.auth->mfa().assuranceLevel().next, QStringLiteral("aal2"));
        f = authFailureOf([&] { runTask(other.auth->mfa().unenroll(e.id)); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("insufficient_aal"));
        // A password alone does not open the account's settings either: an aal1 session can change
        // the password no more than it can remove the factor.
        f = authFailureOf([&] { runTask(other.auth->updateUser({std::nullopt, QStringLiteral("new-pass-9"), std::nullopt})); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("insufficient_aal"));
        // The code already used does not pass again.
        f = authFailureOf([&] { runTask(other.auth->mfa().challengeAndVerify(e.id, good)); });
        QVERIFY(f);
        QCOMPARE(f->code(), QStringLiteral("mfa_verification_failed"));

        // Done from the raised session, since the same call at aal1 was refused above.
        runTask(mfa.unenroll(e.id));
        factors = runTask(mfa.listFactors());
        QVERIFY(factors.all.isEmpty());
        // Compared with the current level and not with a fixed name, because the session keeps its
        // level until it is renewed. The renewal on the next line brings it down to aal1.
        QCOMPARE(mfa.assuranceLevel().next, mfa.assuranceLevel().current);
        QCOMPARE(runTask(d->auth->refreshSession()).aal(), QStringLiteral("aal1"));
    }

    void sessionPersistsInSecureStore()
    {
        const QString email = newEmail();
        auto d = signedIn(email);
        const AuthSession session = *d->auth->currentSession();
        QCOMPARE(d->storedSession().value("refresh_token").toString(), session.refreshToken);

        // A second run on the same store picks it up.
        Device next(*m_server, d->store);
        const auto restored = runTask(next.auth->restore());
        QVERIFY(restored);
        QCOMPARE(restored->refreshToken, session.refreshToken);
        // The same access token as before: a session that is still valid is taken up as it is,
        // without a renewal, and is announced as "signedIn".
        QCOMPARE(next.backend->accessToken(), session.accessToken);
        QCOMPARE(next.events, QStringList{"signedIn"});
        // The restored session stays whole for the calls that follow.
        QCOMPARE(next.auth->currentSession()->accessToken, session.accessToken);
        QCOMPARE(runTask(next.auth->getUser()).value("email").toString(), email);
    }

    void restoreRenewsOrDropsExpiredSession_data()
    {
        QTest::addColumn<bool>("refreshTokenAlive");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("renewed") << true << QStringList{"tokenRefreshed"};
        QTest::newRow("refused") << false << QStringList{"signedOut"};
    }
    void restoreRenewsOrDropsExpiredSession()
    {
        QFETCH(bool, refreshTokenAlive);
        QFETCH(QStringList, events);
        auto d = signedIn(newEmail());
        QJsonObject stored = d->storedSession();
        // Ten seconds in the past, so the access token counts as run out and the outcome hangs on
        // the refresh token alone.
        stored.insert("expires_at", QDateTime::currentSecsSinceEpoch() - 10);
        runTask(d->store->write(QStringLiteral("sb-test-auth-token"), QJsonDocument(stored).toJson()));
        // The global sign-out makes the service drop the session behind the refresh token, but it
        // also clears this device's store.
        if (!refreshTokenAlive)
            runTask(d->auth->signOut(SignOutScope::Global));
        Device next(*m_server, d->store);
        // Puts the expired session back into the store that the sign-out emptied, as if the device
        // had not heard of it. Without this there would be nothing to restore.
        if (!refreshTokenAlive)
            runTask(next.store->write(QStringLiteral("sb-test-auth-token"), QJsonDocument(stored).toJson()));
        const auto restored = runTask(next.auth->restore());
        QCOMPARE(restored.has_value(), refreshTokenAlive);
        QCOMPARE(next.events, events);
        QCOMPARE(next.store->values().contains("sb-test-auth-token"), refreshTokenAlive);
    }

    void restoreOfflineKeepsTheSession()
    {
        auto d = signedIn(newEmail());
        QJsonObject stored = d->storedSession();
        stored.insert("expires_at", QDateTime::currentSecsSinceEpoch() - 10);
        // A store of its own, so the device that is still signed in keeps its entry unchanged.
        auto store = std::make_shared<MemorySecureStore>();
        runTask(store->write(QStringLiteral("sb-test-auth-token"), QJsonDocument(stored).toJson()));
        BackendClient dead(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"));
        AuthClient auth(&dead, store.get(), QStringLiteral("sb-test-auth-token"));
        // No timer is to try again against the dead address while the result is being looked at.
        auth.setAutoRefresh(false);
        const auto restored = runTask(auth.restore());
        // The session has run out and could not be renewed, yet it is kept: not reaching the
        // service is no refusal, and the member stays signed in until it can be asked.
        QVERIFY(restored);
        QCOMPARE(dead.accessToken(), restored->accessToken);
        QVERIFY(store->values().contains("sb-test-auth-token"));
    }

    void restoreDropsGarbage()
    {
        auto store = std::make_shared<MemorySecureStore>();
        runTask(store->write(QStringLiteral("sb-test-auth-token"), QStringLiteral("{not json")));
        Device d(*m_server, store);
        QVERIFY(!runTask(d.auth->restore()));
        // An entry that does not parse is removed, so the next start does not meet it again. No
        // "signedOut" follows, since nobody had been signed in.
        QVERIFY(store->values().isEmpty());
        QVERIFY(d.events.isEmpty());
    }

    void authEventsInOrderWithTheirTokens()
    {
        auto d = signedIn(newEmail());
        runTask(d->auth->refreshSession());
        runTask(d->auth->updateUser({std::nullopt, std::nullopt, QJsonObject{{"full_name", "Ma Aye"}}}));
        runTask(d->auth->signOut());
        QCOMPARE(d->events, (QStringList{"signedIn", "tokenRefreshed", "userUpdated", "signedOut"}));
        QCOMPARE(d->auth->history().size(), 4);
        // The first three events have a session; the fourth, the sign-out, has none to read a
        // token from and is checked below. Matching tokens show that the backend client had the
        // new one before the listeners were told.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(d->tokensAtEvents.at(i), d->auth->history().at(i).session->accessToken);
        QVERIFY(d->tokensAtEvents.at(3).isEmpty());
        QVERIFY(!d->auth->history().last().session);
        // Index 2 is the "userUpdated" event, so its session must already carry the changed user
        // data.
        QCOMPARE(d->auth->history().at(2).session->user.value("user_metadata").toObject().value("full_name").toString(),
                 QStringLiteral("Ma Aye"));
    }

    void lastCodeTestEndpoint()
    {
        Device d(*m_server);
        const QString email = newEmail();
        runTask(d.auth->signUp(email, QStringLiteral("good-pass-1")));
        BackendClient raw(m_server->url(), m_server->key());
        // Fetches over HTTP the code that lastCode() reads from the server object in this process;
        // the two must agree.
        const auto reply = runTask(raw.call("GET", QStringLiteral("/__test/auth/last-code"), {{"email", email}}));
        QCOMPARE(reply.status, 200);
        const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
        QCOMPARE(body.value("code").toString(), lastCode(email));
        QCOMPARE(body.value("type").toString(), QStringLiteral("signup"));
    }
};

// A child started by signOutOnARealFullDisk on a small file system of its own: the preferences
// and a file-backed secure store there, a member signed in (offline), the disk filled, a
// sign-out, the disk freed, and a start again.
static int signOutOnFullDiskChild(const QString& small)
{
    // The preferences lie on the small disk too, so the marks of signed-out sessions meet the same
    // lack of room as the store.
    Preferences::setStore(std::make_unique<QSettings>(small + QStringLiteral("/prefs.ini"), QSettings::IniFormat));
    FileSecureStore store(small + QStringLiteral("/keyring"));
    // No server is needed: the stored session is restored as it is, and a local sign-out works
    // without an answer.
    BackendClient dead(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"));
    const QString key = QStringLiteral("sb-test-auth-token");
    // Written before the first client exists and while there is still room, so that restore()
    // finds a member signed in.
    runTask(store.write(key, qEnvironmentVariable("TOLVANE_SIGN_OUT_SESSION")));
    {
        // The block ends the first client's life before the second is made, as the end of a run
        // would. The store object stays, but it keeps nothing in memory.
        AuthClient auth(&dead, &store, key);
        auth.setAutoRefresh(false);
        std::cout << (runTask(auth.restore()) ? "signed in" : "not signed in") << '\n';
        QFile filler(small + QStringLiteral("/filler"));
        // Unbuffered, so each write goes straight to the file and a full disk shows at once in its
        // result. A buffer would take the bytes and report success.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return 1;
        const QByteArray page(4096, 'x');
        // Stops at the first write that is cut short or fails with -1; either means that no whole
        // block of 4096 bytes is left.
        while (filler.write(page) == page.size()) {
        }
        // Closing the file does not give the room back. The disk stays full until the file is
        // removed after the sign-out.
        filler.close();
        std::exception_ptr failure;
        try {
            runTask(auth.signOut(SignOutScope::Local));
        } catch (...) {
            // Kept and printed, not let out, so that a failed sign-out appears in the line the
            // parent compares and the run goes on to the restart.
            failure = std::current_exception();
        }
        std::cout << (auth.currentSession() ? "still signed in" : "signed out")
                  << (failure ? ", failed: " + failureText(failure).toStdString() : std::string())
                  << (SignedOutSessions::notSavedForWantOfSpace().value() ? ", told: disk full" : ", not told") << '\n';
        // Freed before the second start, so that start has room again and still must not take up
        // the session.
        QFile::remove(small + QStringLiteral("/filler"));
    }
    AuthClient auth(&dead, &store, key);
    auth.setAutoRefresh(false);
    std::cout << "after the restart: " << (runTask(auth.restore()) ? "signed in" : "signed out") << '\n';
    // The exit code says only that the run got this far; 1 means the filler could not be opened.
    // What happened to the session is told by the printed lines.
    return 0;
}

int main(int argc, char** argv)
{
    // A platform chosen from outside is kept; otherwise the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString small = qEnvironmentVariable("TOLVANE_SIGN_OUT_FULL_DISK_CHILD");
    // Decided before any application object is made, since a process may have just one. The child
    // shows no window and gets the plain core application, whose event loop its network calls
    // need.
    if (!small.isEmpty()) {
        QCoreApplication app(argc, argv);
        return signOutOnFullDiskChild(small);
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstAuthClient tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    settleBeforeExit();
    return failed;
}
#include "tst_auth_client.moc"
