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

// GCC 12 loses track of temporaries inside a co_await expression (a coroutine frame was never
// freed here): every task and function object is named in a local before it is awaited.
QCoro::Task<bool> safely(std::function<QCoro::Task<bool>()> fn)
{
    if (!fn)
        co_return false;
    try {
        QCoro::Task<bool> task = fn();
        const bool answer = co_await std::move(task);
        co_return answer;
    } catch (...) {
        co_return false;
    }
}
}  // namespace

QCoro::Task<bool> DeviceAuth::isDeviceSecured()
{
    QCoro::Task<bool> supported = safely(backend().isSupported);
    const bool answer = co_await std::move(supported);
    co_return answer;
}

QCoro::Task<bool> DeviceAuth::isBiometricAvailable()
{
    QCoro::Task<bool> supported = safely(backend().isSupported);
    if (!co_await std::move(supported))
        co_return false;
    QCoro::Task<bool> enrolled = safely(backend().hasEnrolledBiometrics);
    const bool answer = co_await std::move(enrolled);
    co_return answer;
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
