#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// The operating system's user verification (Windows Hello: face, fingerprint or the device PIN).
// Where the system offers none, every question answers "unavailable" and every request fails.
// Nothing here throws: each failure is false.
class DeviceAuth {
public:
    struct Backend {
        std::function<QCoro::Task<bool>()> isSupported;
        std::function<QCoro::Task<bool>()> hasEnrolledBiometrics;
        std::function<QCoro::Task<bool>(const QString& reason)> authenticate;
    };

    static QCoro::Task<bool> isDeviceSecured();
    static QCoro::Task<bool> isBiometricAvailable();
    // Shows the system prompt with the reason; biometrics or the device PIN/password are accepted.
    static QCoro::Task<bool> authenticate(const QString& reason);

    // Tests (and a platform with its own prompt) replace the backend.
    static void setBackend(Backend backend);
    static void resetBackend();
};
