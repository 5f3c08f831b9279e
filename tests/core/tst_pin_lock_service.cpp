/*
 * Tests the PIN lock service against an in-memory secure store that is replaced before each test.
 * Most tests arrange a state by writing the service's own keys (salt, hash, failure count, lockout
 * end) straight into the store, call the service, then read the keys back. Time is never waited
 * out: an end of lockout in the past or far ahead stands for a clock that has moved. The overlap
 * tests start a second call before the first has finished, to show that salt and hash are always
 * stored as a pair. The idle minutes live in the preferences instead, and so outlast clearing the
 * PIN.
 */
#include "core/services/pin_lock_service.h"
#include "platform/device_auth.h"
#include "platform/preferences.h"
#include "platform/secure/memory_secure_store.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QTemporaryDir>

namespace {
// A fixed salt makes the hashes below repeatable. They hold for this salt and one PIN only, so
// changing either means computing all three again.
const QString kSalt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
// Reference values computed independently (PBKDF2-HMAC-SHA256 / SHA-256 of "salt:pin").
const QString kHash1234 = QStringLiteral("pbkdf2$100000$WkHdYWvzv8Wcgyh3/jkSedVqHN/qURjuSBrYei+M2cc=");
// The round count is part of the stored text, between the $ signs, so a hash made with another
// count can still be checked.
const QString kHash1234Rounds50k = QStringLiteral("pbkdf2$50000$Tlp+gJLs+UkJIRXscKMASYW7FWuQiL6k1EUTJaS9O3I=");
// The older form is bare lower-case hex without $ parts, which is how it can be told from the
// current one.
const QString kLegacy1234 = QStringLiteral("e956ad67d5622790844ee21067246de1e5701cd87aa800e270af48fc3002c276");
// A store whose writes land at once but whose calls return only after a delay, as a keychain
// job may: the window in which two PIN writers could interleave.
class SlowReturnSecureStore : public MemorySecureStore {
public:
    // Works once: the first salt write uses it up, so a test that needs another slow write must
    // set it again.
    int saltWriteDelayMs = 0;
    // Raised after the value is in the store, so a count of one means the first write has landed,
    // not merely begun.
    int writesStarted = 0;
    QCoro::Task<> write(const QString& key, const QString& value) override
    {
        co_await MemorySecureStore::write(key, value);
        ++writesStarted;
        if (key == QStringLiteral("app_lock_pin_salt") && saltWriteDelayMs > 0) {
            // Copied out because the field is cleared before the sleep. A second salt write that
            // arrives during the sleep then finds zero and returns without delay.
            const int delay = saltWriteDelayMs;
            saltWriteDelayMs = 0;  // only the first writer is slow
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        }
    }
};
}  // namespace

class TstPinLockService : public QObject {
    Q_OBJECT

    MemorySecureStore* store = nullptr;
    QTemporaryDir prefsDir;

    // put and get bypass the service, so a test can set up states the service itself would not
    // write and see exactly what it stored.
    void put(const QString& key, const QString& value) { runTask(store->write(key, value)); }
    std::optional<QString> get(const QString& key) { return runTask(store->read(key)); }

private slots:
    void init()
    {
        // The raw pointer is taken before ownership moves to the shared holder; store only looks
        // in and must not be deleted here.
        auto s = std::make_unique<MemorySecureStore>();
        store = s.get();
        SecureStore::setShared(std::move(s));
        useFreshPreferences(prefsDir);
    }

    void hashVector()
    {
        QCOMPARE(runTask(PinLockService::_hash(QStringLiteral("1234"), kSalt)), kHash1234);
        const QString salt = PinLockService::_generateSalt();
        QCOMPARE(salt.size(), 24);
        // Sixteen bytes make 24 base64 characters with padding. Decoding skips characters outside
        // the chosen alphabet, so a salt with + or / from the standard alphabet would come out
        // shorter than 16 bytes.
        QCOMPARE(QByteArray::fromBase64(salt.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("current form") << "1234" << kHash1234 << true;
        QTest::newRow("current form wrong pin") << "1235" << kHash1234 << false;
        QTest::newRow("other round count") << "1234" << kHash1234Rounds50k << true;
        QTest::newRow("legacy") << "1234" << kLegacy1234 << true;
        // The older form is compared exactly, so the same digits in upper case do not match.
        QTest::newRow("legacy upper case") << "1234" << kLegacy1234.toUpper() << false;
        // The hash part is well formed here; the round count of zero alone must make it fail. The
        // two rows below likewise expect malformed text to give false rather than an error.
        QTest::newRow("zero rounds") << "1234" << "pbkdf2$0$WkHdYWvzv8Wcgyh3/jkSedVqHN/qURjuSBrYei+M2cc=" << false;
        QTest::newRow("four parts") << "1234" << kHash1234 + "$x" << false;
        QTest::newRow("rounds not a number") << "1234" << "pbkdf2$abc$WkHd" << false;
    }
    void matches()
    {
        QFETCH(QString, pin);
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        QCOMPARE(runTask(PinLockService::_matches(pin, kSalt, stored)), expected);
    }

    void lockoutSchedule_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("seconds");
        // Four failures are free. From the fifth the lockout is 30 seconds, doubled with each
        // further failure: the ninth gives 30 x 16 = 480, and the tenth would give 960 but is
        // capped at 900.
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("5") << 5 << 30;
        QTest::newRow("6") << 6 << 60;
        QTest::newRow("7") << 7 << 120;
        QTest::newRow("8") << 8 << 240;
        QTest::newRow("9") << 9 << 480;
        QTest::newRow("10") << 10 << 900;
        // Doubling 35 times would overflow a 32-bit number, so the cap has to hold for large
        // counts as well.
        QTest::newRow("40") << 40 << 900;
    }
    void lockoutSchedule()
    {
        QFETCH(int, failures);
        QFETCH(int, seconds);
        // This count is in seconds, whereas lockoutRemaining counts milliseconds.
        QCOMPARE(int(PinLockService::_lockoutFor(failures).count()), seconds);
    }

    void wrongPinsLockOutAndRightPinResets()
    {
        put(QStringLiteral("app_lock_pin_salt"), kSalt);
        put(QStringLiteral("app_lock_pin_hash"), kLegacy1234);  // cheap checks: one SHA-256 each
        for (int i = 1; i <= 4; ++i)
            QVERIFY(!runTask(PinLockService::verifyPin(QStringLiteral("0000"))));
        QCOMPARE(runTask(PinLockService::failedAttempts()), 4);
        QCOMPARE(runTask(PinLockService::lockoutRemaining()).count(), 0);
        // The fifth failure starts the first lockout, of 30 seconds.
        QVERIFY(!runTask(PinLockService::verifyPin(QStringLiteral("0000"))));
        const auto left = runTask(PinLockService::lockoutRemaining()).count();
        // Some time passes between the two calls, so up to a second less than the full length is
        // accepted.
        QVERIFY(left > 29000 && left <= 30000);
        // The lockout end is stored as UTC epoch milliseconds.
        bool ok = false;
        get(QStringLiteral("app_lock_locked_until"))->toLongLong(&ok);
        QVERIFY(ok);

        // During the lockout even the right PIN is refused and nothing is counted.
        QVERIFY(!runTask(PinLockService::verifyPin(QStringLiteral("1234"))));
        QCOMPARE(runTask(PinLockService::failedAttempts()), 5);

        // The lockout passes; the sixth failure doubles it.
        put(QStringLiteral("app_lock_locked_until"), QString::number(QDateTime::currentMSecsSinceEpoch() - 1));
        QVERIFY(!runTask(PinLockService::verifyPin(QStringLiteral("0000"))));
        // Six failures earn 60 seconds. The failure count therefore outlived the first lockout;
        // had it restarted, this failure would have brought no lockout at all.
        QVERIFY(runTask(PinLockService::lockoutRemaining()).count() > 59000);

        put(QStringLiteral("app_lock_locked_until"), QString::number(QDateTime::currentMSecsSinceEpoch() - 1));
        QVERIFY(runTask(PinLockService::verifyPin(QStringLiteral("1234"))));
        QCOMPARE(runTask(PinLockService::failedAttempts()), 0);
        // Success removes the lockout end altogether instead of storing a zero.
        QVERIFY(!get(QStringLiteral("app_lock_locked_until")));
        // The older hash form was replaced by the current one with the same salt.
        QCOMPARE(*get(QStringLiteral("app_lock_pin_hash")), kHash1234);
        QCOMPARE(*get(QStringLiteral("app_lock_pin_salt")), kSalt);
    }

    // A lockout never lasts longer than the one the failures earned: a clock set back after it
    // began (the stored end lies further ahead than the lockout's length) starts it again from
    // now at its own length, and that end is stored, so a restart finds the same lockout.
    void lockoutSurvivesAClockSetBack_data()
    {
        // Text rather than a number, so that a row can store a count that cannot be read.
        QTest::addColumn<QString>("failures");
        QTest::addColumn<int>("aheadSeconds");
        QTest::addColumn<int>("expectedSeconds");
        // 3630 is an hour plus the 30 seconds that five failures earn: what a lockout just begun
        // looks like after the clock goes back an hour.
        QTest::newRow("fifth failure, clock an hour back") << "5" << 3630 << 30;
        QTest::newRow("seventh failure, clock a day back") << "7" << 86520 << 120;
        // With no readable count the length earned is unknown, so the longest lockout, 900
        // seconds, is the limit.
        QTest::newRow("unreadable count, clock a day back") << "many" << 86400 << 900;
        // Six failures earn 60 seconds and 45 lie within that, so the stored end is left as it is.
        QTest::newRow("within its own length") << "6" << 45 << 45;
    }
    void lockoutSurvivesAClockSetBack()
    {
        QFETCH(QString, failures);
        QFETCH(int, aheadSeconds);
        QFETCH(int, expectedSeconds);
        put(QStringLiteral("app_lock_failed_count"), failures);
        put(QStringLiteral("app_lock_locked_until"),
            QString::number(QDateTime::currentMSecsSinceEpoch() + qint64(aheadSeconds) * 1000));
        const qint64 left = runTask(PinLockService::lockoutRemaining()).count();
        // Allows two seconds for the test's own running time: for 30 seconds, more than 28000 and
        // at most 30000 milliseconds.
        QVERIFY2(left > (expectedSeconds - 2) * 1000LL && left <= expectedSeconds * 1000LL, qPrintable(QString::number(left)));
        const qint64 storedEnd = get(QStringLiteral("app_lock_locked_until"))->toLongLong();
        // If the far end stayed in the store, each call would find it too far ahead and start the
        // full length again, and the lockout would not run down.
        QVERIFY(storedEnd <= QDateTime::currentMSecsSinceEpoch() + expectedSeconds * 1000LL);
        const qint64 again = runTask(PinLockService::lockoutRemaining()).count();
        QVERIFY(again > 0 && again <= left);
    }

    void otherRoundCountStaysAfterSuccess()
    {
        put(QStringLiteral("app_lock_pin_salt"), kSalt);
        put(QStringLiteral("app_lock_pin_hash"), kHash1234Rounds50k);
        QVERIFY(runTask(PinLockService::verifyPin(QStringLiteral("1234"))));
        // A successful check replaces only the older hash form; a current-form hash with another
        // round count is kept as stored.
        QCOMPARE(*get(QStringLiteral("app_lock_pin_hash")), kHash1234Rounds50k);
    }

    void unreadableStateCountsAsNone()
    {
        put(QStringLiteral("app_lock_failed_count"), QStringLiteral("many"));
        put(QStringLiteral("app_lock_locked_until"), QStringLiteral("soon"));
        // Neither value can be read: the count is taken as zero and the lockout as absent, so
        // damaged text does not lock the user out.
        QCOMPARE(runTask(PinLockService::failedAttempts()), 0);
        QCOMPARE(runTask(PinLockService::lockoutRemaining()).count(), 0);
        // Missing salt or hash: false, nothing counted.
        QVERIFY(!runTask(PinLockService::verifyPin(QStringLiteral("1234"))));
        QCOMPARE(runTask(PinLockService::failedAttempts()), 0);
        // An older build's local-time lockout text is still honoured.
        put(QStringLiteral("app_lock_locked_until"), QDateTime::currentDateTime().addSecs(60).toString(Qt::ISODateWithMs));
        QVERIFY(runTask(PinLockService::lockoutRemaining()).count() > 50000);
    }

    void setPinTwiceDiffersAndDoublePressKeepsPairs()
    {
        runTask(PinLockService::setPin(QStringLiteral("2468")));
        const QString salt1 = *get(QStringLiteral("app_lock_pin_salt"));
        const QString hash1 = *get(QStringLiteral("app_lock_pin_hash"));
        runTask(PinLockService::setPin(QStringLiteral("2468")));
        // Each call makes a new salt, so even the same PIN gets a different hash.
        QVERIFY(salt1 != *get(QStringLiteral("app_lock_pin_salt")));
        QVERIFY(hash1 != *get(QStringLiteral("app_lock_pin_hash")));
        QVERIFY(runTask(PinLockService::isEnabled()));

        // Two presses with different PINs racing: the stored salt and hash belong to the last PIN.
        auto first = PinLockService::setPin(QStringLiteral("1111"));
        // QCoro tasks start running when called, so both calls are under way before either is
        // waited for.
        auto second = PinLockService::setPin(QStringLiteral("2222"));
        runTask(std::move(first));
        runTask(std::move(second));
        QVERIFY(runTask(PinLockService::verifyPin(QStringLiteral("2222"))));
        QVERIFY(!runTask(PinLockService::verifyPin(QStringLiteral("1111"))));
    }

    void overlappingSetPinsNeverMixSaltAndHash()
    {
        // The first call is already writing (its salt stored, its call not yet returned) when the
        // second starts: the second must wait, or its salt would end beside the first's hash.
        auto slow = std::make_unique<SlowReturnSecureStore>();
        SlowReturnSecureStore* s = slow.get();
        // From here on store, put and get still refer to the store made in init, so this test
        // looks in through s.
        SecureStore::setShared(std::move(slow));
        s->saltWriteDelayMs = 400;
        auto first = PinLockService::setPin(QStringLiteral("1111"));
        // Runs the event loop until the first salt has landed, so the overlap does not depend on
        // timing. The first call is then held in its delay with its hash still to be written.
        QTRY_VERIFY(s->writesStarted >= 1);
        auto second = PinLockService::setPin(QStringLiteral("2222"));
        runTask(std::move(first));
        runTask(std::move(second));
        // If this PIN is wrong it counts one failure, well under the five that start a lockout, so
        // the next check is still answered on its merits. A mixed pair would match neither PIN.
        const bool one = runTask(PinLockService::verifyPin(QStringLiteral("1111")));
        const bool two = runTask(PinLockService::verifyPin(QStringLiteral("2222")));
        QVERIFY2(one != two, "exactly one PIN opens the lock");
        QVERIFY(two);

        // A clear while a store is still writing also waits, so no half pair survives it.
        s->saltWriteDelayMs = 300;
        auto third = PinLockService::setPin(QStringLiteral("3333"));
        QTRY_VERIFY(s->values().value(QStringLiteral("app_lock_pin_salt")) != QString());
        auto clearing = PinLockService::clear();
        runTask(std::move(third));
        runTask(std::move(clearing));
        QVERIFY(!runTask(PinLockService::isEnabled()));
        QVERIFY(!s->values().contains(QStringLiteral("app_lock_pin_salt")));
    }

    void clearKeepsIdleMinutes()
    {
        PinLockService::setAutoLockMinutes(5);
        runTask(PinLockService::setPin(QStringLiteral("1234")));
        runTask(PinLockService::setBiometricEnabled(true));
        QVERIFY(runTask(PinLockService::isBiometricEnabled()));
        runTask(PinLockService::clear());
        QVERIFY(!runTask(PinLockService::isEnabled()));
        QVERIFY(!runTask(PinLockService::isBiometricEnabled()));
        // Nothing at all may be left in the secure store, the biometric setting included.
        QVERIFY(store->values().isEmpty());
        QCOMPARE(PinLockService::loadAutoLockMinutes(), 5);
        // With the preferences emptied as well, loading falls back to 30 minutes, and the value
        // held in memory must follow it instead of staying at 5.
        Preferences::store().clear();
        QCOMPARE(PinLockService::loadAutoLockMinutes(), 30);
        QCOMPARE(PinLockService::autoLockMinutes().value(), 30);
    }

    void systemVerificationNeverFails()
    {
        // Without a backend set by the test, both calls answer false instead of failing.
        QVERIFY(!runTask(PinLockService::isDeviceSecured()));
        QVERIFY(!runTask(PinLockService::authenticateWithBiometrics(QStringLiteral("Unlock"))));
        // The three functions answer, in order, whether the device is secured, whether biometrics
        // are available, and the verification itself. The co_return after the throw makes the
        // second one a coroutine, so its exception is raised when the task is awaited, not when
        // the function is called.
        DeviceAuth::setBackend({[]() -> QCoro::Task<bool> { co_return true; },
                                []() -> QCoro::Task<bool> { throw std::runtime_error("no sensor"); co_return true; },
                                [](const QString&) -> QCoro::Task<bool> { co_return true; }});
        QVERIFY(runTask(PinLockService::isDeviceSecured()));
        // The service turns the backend's exception into a plain false.
        QVERIFY(!runTask(PinLockService::isBiometricAvailable()));
        QVERIFY(runTask(PinLockService::authenticateWithDeviceCredential(QStringLiteral("Unlock"))));
        // The backend is shared beyond this test object, so it is put back for whatever runs next.
        DeviceAuth::resetBackend();
    }
};

TOLVANE_TEST_MAIN(TstPinLockService)
#include "tst_pin_lock_service.moc"
