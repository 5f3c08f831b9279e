// Sign-in through the system's password store, as the app does it: the demo admin of the stand-in
// backend's demo shop (the accounts scripts/run prints) signs in with the session kept by the
// real KeychainSecureStore. ./scripts/test runs every test inside a D-Bus session with a keyring
// of its own (scripts/keyring); outside one this test skips. Without any store, the sign-in
// fails in plain words and keeps no session.

#include "dev_backend.h"
#include "dev_seed.h"

#include "data/failure_words.h"
#include "l10n/tx.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/keychain_secure_store.h"
#include "platform/secure/secure_store_unavailable.h"
#include "support/test_support.h"
#include "views/auth_failure_text.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <optional>

class TstKeychainSignIn : public QObject {
    Q_OBJECT

    // A service name of its own per run, so nothing of the app's own entries is touched.
    const QString m_service = QStringLiteral("tolvane-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString m_key = QStringLiteral("sb-test-auth-token");

private slots:
    void demoAdminSignsInThroughKeychain()
    {
        if (qEnvironmentVariableIsEmpty("TOLVANE_KEYRING_SESSION"))
            QSKIP("No keyring session: run through ./scripts/test, which starts a D-Bus session with a keyring "
                  "(scripts/keyring), or: bash -c 'source scripts/keyring; tolvane_in_own_keyring DIR ctest ...'");
        QTemporaryDir data;
        DevBackend::Options options;
        options.dataDir = data.path();
        DevBackend server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        // The accounts as scripts/run shows them: seeded once, read back from the data folder.
        QVERIFY(DevSeed::saveAccounts(data.path(), DevSeed::demo(server, {}, {})));
        const std::optional<DevSeed::Result> accounts = DevSeed::loadAccounts(data.path());
        QVERIFY(accounts);

        {
            BackendClient backend(server.url(), server.key());
            KeychainSecureStore store(m_service);
            AuthClient auth(&backend, &store, m_key);
            const AuthSession session = runTask(auth.signInWithPassword(accounts->admin.email, accounts->admin.password));
            QCOMPARE(session.email(), accounts->admin.email);
        }
        // A new start of the app finds the session in the store.
        BackendClient backend(server.url(), server.key());
        KeychainSecureStore store(m_service);
        QVERIFY(runTask(store.read(m_key)).has_value());
        AuthClient auth(&backend, &store, m_key);
        const std::optional<AuthSession> restored = runTask(auth.restore());
        QVERIFY(restored);
        QCOMPARE(restored->email(), accounts->admin.email);
        runTask(auth.signOut());
        QVERIFY(!runTask(store.read(m_key)).has_value());
    }

    void noStoreIsWordedPlainly_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::newRow("no session bus") << QString();
        QTest::newRow("a bus that is gone") << QStringLiteral("unix:path=/nonexistent/tolvane-test-bus");
        QTest::newRow("a bus without a keyring") << QStringLiteral("own");
    }
    // Runs the sign-in in a child process whose session bus is missing or gone: the sign-in fails
    // as "no password store" in both languages, never the library's text.
    void noStoreIsWordedPlainly()
    {
        QFETCH(QString, bus);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANE_KEYCHAIN_CHILD"), QStringLiteral("1"));
        const QStringList args{QCoreApplication::applicationFilePath(), QStringLiteral("signInWithoutStore")};
        if (bus == u"own") {
            // A session bus of its own, on which nothing serves secrets.
            const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
            if (runSession.isEmpty())
                QSKIP("dbus-run-session is not installed (scripts/deps installs it)");
            child.setProcessEnvironment(env);
            child.start(runSession, QStringList{QStringLiteral("--")} + args);
        } else {
            if (bus.isEmpty())
                env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            else
                env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
            child.setProcessEnvironment(env);
            child.start(args.first(), args.mid(1));
        }
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitCode() == 0, out.constData());
        QVERIFY2(out.contains("PASS   : TstKeychainSignIn::signInWithoutStore()"), out.constData());
    }

    // The child's part of the test above (skips when run any other way).
    void signInWithoutStore()
    {
        if (qEnvironmentVariableIsEmpty("TOLVANE_KEYCHAIN_CHILD"))
            QSKIP("run by noStoreIsWordedPlainly in a process without a password store");
        DevBackend server{DevBackend::Options{}};
        QVERIFY(server.start());
        server.createUser(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"), true);
        BackendClient backend(server.url(), server.key());
        KeychainSecureStore store(m_service);
        AuthClient auth(&backend, &store, m_key);
        const std::exception_ptr error = failureOf(
            [&] { runTask(auth.signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("secret-pass"))); });
        QVERIFY(error);
        const QString raw = failureText(error);
        bool unavailable = false;
        try {
            std::rethrow_exception(error);
        } catch (const SecureStoreUnavailable&) {
            unavailable = true;
        } catch (...) {
        }
        QVERIFY2(unavailable, qPrintable(raw));
        const Tx line = AuthFailureText::lineFor(error, Tx{"Login error: ", "လော့ဂ်အင်ချို့ယွင်းချက်: "});
        QCOMPARE(line.en, FailureWords::noPasswordStore().en);
        QCOMPARE(line.my, FailureWords::noPasswordStore().my);
        QVERIFY(line.en.startsWith(QStringLiteral("This computer has no password store, so the app cannot keep you signed in: ")));
        QVERIFY(!line.en.contains(raw));
    }
};

TOLVANE_TEST_MAIN(TstKeychainSignIn)
#include "tst_keychain_sign_in.moc"
