#pragma once

#include "ground/observable.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

// The app lock's PIN: a salted, slow hash in the secure store, failed-attempt count and lockout,
// the biometric switch, and the idle minutes after which the app locks. A PIN is never stored
// or written out. Each 100,000-round derivation runs on a background worker.
class PinLockService {
public:
    static constexpr int kRounds = 100000;

    static QCoro::Task<bool> isEnabled();
    static QCoro::Task<> setPin(const QString& pin);
    static QCoro::Task<bool> verifyPin(const QString& pin);
    static QCoro::Task<std::chrono::milliseconds> lockoutRemaining();
    static QCoro::Task<int> failedAttempts();
    static QCoro::Task<> clear();
    static QCoro::Task<bool> isBiometricEnabled();
    static QCoro::Task<> setBiometricEnabled(bool enabled);
    static QCoro::Task<bool> isBiometricAvailable();
    static QCoro::Task<bool> isDeviceSecured();
    static QCoro::Task<bool> authenticateWithBiometrics(const QString& reason);
    static QCoro::Task<bool> authenticateWithDeviceCredential(const QString& reason);
    static int loadAutoLockMinutes();
    static void setAutoLockMinutes(int minutes);

    // Idle minutes before the app locks; below 1 the idle lock is off.
    static Observable<int>& autoLockMinutes();

    // Exposed for tests: the derivation and hash forms.
    static QCoro::Task<QByteArray> _derive(const QString& pin, const QString& salt, int rounds);
    static QCoro::Task<QString> _hash(const QString& pin, const QString& salt);
    static QCoro::Task<bool> _matches(const QString& pin, const QString& salt, const QString& stored);
    static QString _generateSalt();
    static bool _constantTimeEquals(const QString& a, const QString& b);
    static std::chrono::seconds _lockoutFor(int failures);

private:
    static QCoro::Task<> _recordFailure();
    static QCoro::Task<> _resetAttempts();
};
