#include "platform/device_auth.h"

namespace {
DeviceAuth::Backend unavailable()
{
    // No system prompt is wired on this platform yet: report it as unavailable.
    return DeviceAuth::Backend{
        []() -> QCoro::Task<bool> { co_return false; },
        []() -> QCoro::Task<bool> { co_return false; },
        [](const QString&) -> QCoro::Task<bool> { co_return false; },
    };
}

DeviceAuth::Backend& backend()
{
    static DeviceAuth::Backend b = unavailable();
    return b;
}

QCoro::Task<bool> safely(std::function<QCoro::Task<bool>()> fn)
{
    try {
        co_return fn ? co_await fn() : false;
    } catch (...) {
        co_return false;
    }
}
}  // namespace

QCoro::Task<bool> DeviceAuth::isDeviceSecured() { co_return co_await safely(backend().isSupported); }

QCoro::Task<bool> DeviceAuth::isBiometricAvailable()
{
    if (!co_await safely(backend().isSupported))
        co_return false;
    co_return co_await safely(backend().hasEnrolledBiometrics);
}

QCoro::Task<bool> DeviceAuth::authenticate(const QString& reason)
{
    const auto fn = backend().authenticate;
    if (!fn)
        co_return false;
    try {
        co_return co_await fn(reason);
    } catch (...) {
        co_return false;
    }
}

void DeviceAuth::setBackend(Backend b) { backend() = std::move(b); }
void DeviceAuth::resetBackend() { backend() = unavailable(); }
