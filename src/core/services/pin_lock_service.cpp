#include "core/services/pin_lock_service.h"

#include "ground/background_run.h"
#include "ground/iso_time.h"
#include "platform/device_auth.h"
#include "platform/preferences.h"
#include "platform/secure/secure_store.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace {
const QString kHashKey = QStringLiteral("app_lock_pin_hash");
const QString kSaltKey = QStringLiteral("app_lock_pin_salt");
const QString kBiometricKey = QStringLiteral("app_lock_biometric_enabled");
const QString kFailedKey = QStringLiteral("app_lock_failed_count");
const QString kLockedUntilKey = QStringLiteral("app_lock_locked_until");
const QString kAutoLockPref = QStringLiteral("app_lock_auto_lock_minutes");
constexpr int kDefaultAutoLockMinutes = 30;
// Enough failures for the longest lockout.
constexpr int kLongestLockoutFailures = 25;

// The newest setPin call; an older call that finishes later must not overwrite it.
quint64 g_setPinGeneration = 0;

// Finished once the last queued write of the PIN (setPin or clear) has ended. Salt and hash are
// two awaited writes, so two writers running side by side could leave one call's salt beside the
// other call's hash; each writer waits here for the one before it.
QFuture<void> g_pinWriteTail;

// Holds the queue until the writer that made it ends (returns, throws or is destroyed).
class PinWriteTurn {
public:
    PinWriteTurn() : m_done(std::make_shared<QPromise<void>>())
    {
        m_done->start();
        m_before = g_pinWriteTail;
        g_pinWriteTail = m_done->future();
    }
    ~PinWriteTurn() { m_done->finish(); }
    PinWriteTurn(const PinWriteTurn&) = delete;
    PinWriteTurn& operator=(const PinWriteTurn&) = delete;
    const QFuture<void>& before() const { return m_before; }

private:
    std::shared_ptr<QPromise<void>> m_done;
    QFuture<void> m_before;
};

// The lockout end is kept as UTC epoch milliseconds. Earlier builds stored local ISO text
// without an offset; that form is still read.
std::optional<qint64> parseLockedUntil(const QString& text)
{
    bool ok = false;
    const qint64 ms = text.trimmed().toLongLong(&ok);
    if (ok)
        return ms;
    const QDateTime local = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (local.isValid())
        return local.toMSecsSinceEpoch();
    return std::nullopt;
}
}  // namespace

Observable<int>& PinLockService::autoLockMinutes()
{
    static Observable<int> minutes(kDefaultAutoLockMinutes);
    return minutes;
}

QCoro::Task<QByteArray> PinLockService::_derive(const QString& pin, const QString& salt, int rounds)
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    const QByteArray password = pin.toUtf8();
    const QByteArray saltBytes = salt.toUtf8();
    BackgroundRun::pool().start([promise, password, saltBytes, rounds] {
        promise->addResult(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, saltBytes, rounds, 32));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<QString> PinLockService::_hash(const QString& pin, const QString& salt)
{
    const QByteArray key = co_await _derive(pin, salt, kRounds);
    co_return QStringLiteral("pbkdf2$%1$").arg(kRounds) + QString::fromLatin1(key.toBase64());
}

bool PinLockService::_constantTimeEquals(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    unsigned diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= unsigned(a[i].unicode() ^ b[i].unicode());
    return diff == 0;
}

QCoro::Task<bool> PinLockService::_matches(const QString& pin, const QString& salt, const QString& stored)
{
    if (stored.startsWith(QLatin1String("pbkdf2$"))) {
        const QStringList parts = stored.split(QLatin1Char('$'));
        if (parts.size() != 3)
            co_return false;
        bool ok = false;
        const int rounds = parts[1].toInt(&ok, 10);
        if (!ok || rounds <= 0)
            co_return false;
        const QByteArray key = co_await _derive(pin, salt, rounds);
        co_return _constantTimeEquals(QString::fromLatin1(key.toBase64()), parts[2]);
    }
    const QByteArray legacy = QCryptographicHash::hash((salt + QLatin1Char(':') + pin).toUtf8(), QCryptographicHash::Sha256).toHex();
    co_return _constantTimeEquals(QString::fromLatin1(legacy), stored);
}

QString PinLockService::_generateSalt()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

std::chrono::seconds PinLockService::_lockoutFor(int failures)
{
    if (failures < 5)
        return std::chrono::seconds(0);
    const int exponent = std::min(failures - 5, 20);
    const qint64 seconds = std::min<qint64>(30LL << exponent, 900);
    return std::chrono::seconds(seconds);
}

QCoro::Task<bool> PinLockService::isEnabled()
{
    const auto hash = co_await SecureStore::shared().read(kHashKey);
    co_return hash.has_value() && !hash->isEmpty();
}

QCoro::Task<> PinLockService::setPin(const QString& pinArgument)
{
    // Kept in the frame: the caller's text may be gone once this call waits its turn.
    const QString pin = pinArgument;
    const quint64 generation = ++g_setPinGeneration;
    const PinWriteTurn turn;
    if (!turn.before().isFinished())
        co_await turn.before();
    if (generation != g_setPinGeneration)
        co_return;  // a later call or a clear came meanwhile
    const QString salt = _generateSalt();
    const QString hash = co_await _hash(pin, salt);
    // A later call (a double press with another PIN) wins; the salt and its hash are always
    // written together, after the derivation, so they never belong to two different PINs.
    if (generation != g_setPinGeneration)
        co_return;
    co_await SecureStore::shared().write(kSaltKey, salt);
    co_await SecureStore::shared().write(kHashKey, hash);
    co_await _resetAttempts();
}

QCoro::Task<bool> PinLockService::verifyPin(const QString& pin)
{
    if ((co_await lockoutRemaining()).count() > 0)
        co_return false;
    const auto salt = co_await SecureStore::shared().read(kSaltKey);
    const auto hash = co_await SecureStore::shared().read(kHashKey);
    if (!salt || !hash)
        co_return false;
    if (co_await _matches(pin, *salt, *hash)) {
        if (!hash->startsWith(QLatin1String("pbkdf2$"))) {
            const quint64 generation = g_setPinGeneration;
            const QString upgraded = co_await _hash(pin, *salt);
            if (generation == g_setPinGeneration)
                co_await SecureStore::shared().write(kHashKey, upgraded);
        }
        co_await _resetAttempts();
        co_return true;
    }
    co_await _recordFailure();
    co_return false;
}

QCoro::Task<std::chrono::milliseconds> PinLockService::lockoutRemaining()
{
    const auto stored = co_await SecureStore::shared().read(kLockedUntilKey);
    if (!stored)
        co_return std::chrono::milliseconds(0);
    const auto until = parseLockedUntil(*stored);
    if (!until)
        co_return std::chrono::milliseconds(0);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 left = *until - now;
    if (left <= 0)
        co_return std::chrono::milliseconds(0);
    // No lockout lasts longer than the one the failures earned (the longest one when the count is
    // unreadable). More time left means the clock was set back after the lockout began: the
    // lockout starts again from now, at its own length, instead of lasting until the clock
    // catches up.
    const auto earned = _lockoutFor(co_await failedAttempts());
    const qint64 longest = qint64((earned.count() > 0 ? earned : _lockoutFor(kLongestLockoutFailures)).count()) * 1000;
    if (left > longest) {
        co_await SecureStore::shared().write(kLockedUntilKey, QString::number(now + longest));
        co_return std::chrono::milliseconds(longest);
    }
    co_return std::chrono::milliseconds(left);
}

QCoro::Task<int> PinLockService::failedAttempts()
{
    const auto stored = co_await SecureStore::shared().read(kFailedKey);
    if (!stored)
        co_return 0;
    bool ok = false;
    const int n = stored->trimmed().toInt(&ok, 10);
    co_return ok ? n : 0;
}

QCoro::Task<> PinLockService::_recordFailure()
{
    const int n = co_await failedAttempts() + 1;
    co_await SecureStore::shared().write(kFailedKey, QString::number(n));
    const auto lockout = _lockoutFor(n);
    if (lockout.count() > 0) {
        const qint64 until = QDateTime::currentMSecsSinceEpoch() + qint64(lockout.count()) * 1000;
        co_await SecureStore::shared().write(kLockedUntilKey, QString::number(until));
    }
}

QCoro::Task<> PinLockService::_resetAttempts()
{
    co_await SecureStore::shared().remove(kFailedKey);
    co_await SecureStore::shared().remove(kLockedUntilKey);
}

QCoro::Task<> PinLockService::clear()
{
    ++g_setPinGeneration;  // a setPin still deriving must not bring the PIN back
    const PinWriteTurn turn;
    if (!turn.before().isFinished())
        co_await turn.before();
    co_await SecureStore::shared().remove(kHashKey);
    co_await SecureStore::shared().remove(kSaltKey);
    co_await SecureStore::shared().remove(kBiometricKey);
    co_await _resetAttempts();
}

QCoro::Task<bool> PinLockService::isBiometricEnabled()
{
    const auto stored = co_await SecureStore::shared().read(kBiometricKey);
    co_return stored && *stored == QLatin1String("true");
}

QCoro::Task<> PinLockService::setBiometricEnabled(bool enabled)
{
    const QString stored = enabled ? QStringLiteral("true") : QStringLiteral("false");
    co_await SecureStore::shared().write(kBiometricKey, stored);
}

QCoro::Task<bool> PinLockService::isBiometricAvailable() { co_return co_await DeviceAuth::isBiometricAvailable(); }
QCoro::Task<bool> PinLockService::isDeviceSecured() { co_return co_await DeviceAuth::isDeviceSecured(); }
QCoro::Task<bool> PinLockService::authenticateWithBiometrics(const QString& reason) { co_return co_await DeviceAuth::authenticate(reason); }
QCoro::Task<bool> PinLockService::authenticateWithDeviceCredential(const QString& reason) { co_return co_await DeviceAuth::authenticate(reason); }

int PinLockService::loadAutoLockMinutes()
{
    bool ok = false;
    const QVariant stored = Preferences::store().value(kAutoLockPref);
    int minutes = stored.isValid() ? stored.toInt(&ok) : kDefaultAutoLockMinutes;
    if (!ok && stored.isValid())
        minutes = kDefaultAutoLockMinutes;
    autoLockMinutes().set(minutes);
    return minutes;
}

void PinLockService::setAutoLockMinutes(int minutes)
{
    autoLockMinutes().set(minutes);
    Preferences::store().setValue(kAutoLockPref, minutes);
}
