#pragma once

#include "core/rules/staff_access.h"
#include "ground/observable.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Fetches the signed-in member's access (get_my_access), holds it in a notifier for the whole
// run and keeps the last answer per member so the member keeps their access offline.
//
// The kept answer lives in the secure store under "staff_access." + the member's id, never in
// the plain preferences: a file edited on the device must not make a member an admin.
class RoleService {
public:
    static inline const QString kCachePrefix = QStringLiteral("staff_access.");

    // The member's access; the default access at start.
    static Observable<StaffAccess>& notifier();

    // Asks the backend for the member's access, keeps it and sets the notifier.
    // - No signed-in member, or an answer that is not an object: the default access; the notifier
    //   and the kept answer stay as they were.
    // - A transient failure (no network, time-out, busy backend) with a kept answer: the kept
    //   answer. Without one: the default access.
    // - Any other failure (a refusal, a damaged answer): the access cannot be read. The notifier
    //   falls to the default access marked inactive, so no screen opens on it, and the failure
    //   is thrown for the caller to show its notice with a retry.
    // A changed role against the kept answer tells the role-change listener (the sync engine
    // rebuilds the local copy); the first fetch on a device does not.
    static QCoro::Task<StaffAccess> fetchAccess();

    // Sets the notifier to the default access and forgets the member's kept answer.
    static QCoro::Task<> clearCache(QString userId);

    // Whether the signed-in member may see cost prices (StaffAccess::canSeeCostPrices).
    static bool canSeeCostPrices();

    // True for failures that may pass by themselves: no network, a time-out, a busy backend.
    static bool isTransient(const std::exception_ptr& error);

    // Told when a fetched role differs from the kept one. One listener; empty removes it.
    static void setRoleChangeListener(std::function<void()> listener);

    // The kept answer of the member, or nothing (none, or damaged).
    static QCoro::Task<std::optional<StaffAccess>> cachedAccess(QString userId);
};
