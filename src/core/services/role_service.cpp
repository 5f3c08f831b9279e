/*
 * Reads the member's access from the backend and publishes it through one notifier, which the
 * synchronous checks read. A good answer is compared with the kept copy, written over it and then
 * published; a failure is sorted by isTransient into using the kept copy or locking out. Kept
 * copies are keyed by user id, so members sharing a device do not get each other's access.
 */
#include "core/services/role_service.h"

#include "core/services/error_reporting.h"
#include "core/services/member_session.h"
#include "data/connectivity_service.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"
#include "platform/preferences.h"
#include "platform/secure/secure_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

std::function<void()>& _roleChangeListener()
{
    static std::function<void()> listener;
    return listener;
}

StaffAccess _lockedOut()
{
    StaffAccess a;
    a.isActive = false;
    return a;
}

}  // namespace

Observable<StaffAccess>& RoleService::notifier()
{
    static Observable<StaffAccess> value{StaffAccess{}};
    return value;
}

void RoleService::setRoleChangeListener(std::function<void()> listener) { _roleChangeListener() = std::move(listener); }

bool RoleService::canSeeCostPrices() { return notifier().value().canSeeCostPrices(); }

bool RoleService::isTransient(const std::exception_ptr& error)
{
    if (ConnectivityService::isNetworkError(error))
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& refusal) {
        const int s = refusal.status();
        // A plain 500 or a 403 is not listed, so fetchAccess answers it with the lockout and not
        // with the kept copy.
        return s == 408 || s == 429 || s == 502 || s == 503 || s == 504 || s == 520;
    } catch (...) {
    }
    return false;
}

QCoro::Task<std::optional<StaffAccess>> RoleService::cachedAccess(QString userId)
{
    // A store that cannot be read counts as having no kept answer, so fetchAccess can call this on
    // its fallback path without a second failure.
    try {
        const std::optional<QString> text = co_await SecureStore::shared().read(kCachePrefix + userId);
        if (!text)
            co_return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject())
            co_return std::nullopt;
        co_return StaffAccess::fromJson(doc.object());
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<StaffAccess> RoleService::fetchAccess()
{
    const QString userId = MemberSession::userId();
    if (userId.isEmpty())
        co_return StaffAccess{};

    // Carried out of the handler because co_await is not allowed in a catch block, and the
    // fallback has to await the kept copy.
    std::exception_ptr failure;
    try {
        const QJsonValue answer = co_await MemberSession::client().rpc(QStringLiteral("get_my_access"));
        if (!answer.isObject())
            co_return StaffAccess{};
        const StaffAccess access = StaffAccess::fromAnswer(answer.toObject());
        // Read before the write below replaces it; afterwards the two roles would compare equal
        // and no change would be seen.
        const std::optional<StaffAccess> before = co_await cachedAccess(userId);
        try {
            co_await SecureStore::shared().write(kCachePrefix + userId,
                                                 QString::fromUtf8(QJsonDocument(access.toJson()).toJson(QJsonDocument::Compact)));
        } catch (...) {
            // A system store that refuses to keep it costs the offline fallback, not the answer.
            ErrorReporting::report(QStringLiteral("roleService.keepAccess"), std::current_exception());
        }
        if (before && before->role != access.role && _roleChangeListener())
            _roleChangeListener()();
        notifier().set(access);
        co_return access;
    } catch (...) {
        failure = std::current_exception();
    }

    if (isTransient(failure)) {
        const std::optional<StaffAccess> cached = co_await cachedAccess(userId);
        const StaffAccess fallback = cached.value_or(StaffAccess{});
        notifier().set(fallback);
        co_return fallback;
    }
    // Set before the throw, so whatever watches the notifier is locked out even if the caller
    // drops the exception.
    notifier().set(_lockedOut());
    std::rethrow_exception(failure);
}

QCoro::Task<> RoleService::clearCache(QString userId)
{
    // Reset before the awaited removal, so the access in memory is gone even when the store fails.
    notifier().set(StaffAccess{});
    // No earlier version of the app may have left a copy in the plain preferences either.
    Preferences::store().remove(kCachePrefix + userId);
    co_await SecureStore::shared().remove(kCachePrefix + userId);
}
