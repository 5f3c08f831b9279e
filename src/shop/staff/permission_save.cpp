/*
 * Builds the ordered list of service calls that stores a member's rights, then sends them one at a
 * time. The position reached lives in the object itself, so a second run on the same object
 * continues where the first stopped.
 */
#include "shop/staff/permission_save.h"

#include "core/rules/permission_modules.h"
#include "core/services/shop_service.h"

PermissionSave PermissionSave::plan(QString userId, PermissionMap chosen, std::optional<QString> roleId,
                                    PermissionMap rolePermissions, QString title)
{
    PermissionMap all;
    // Walking the module list gives every known module a value, false when absent from chosen, and
    // drops keys outside the list.
    for (const PermissionModule& m : kPermissionModules())
        all.insert(m.key, chosen.value(m.key, false));
    PermissionSave save;
    save.m_userId = std::move(userId);
    save.m_title = std::move(title);
    save.m_calls.append(Call{Call::Kind::permissions, all, {}});
    if (roleId) {
        save.m_calls.append(Call{Call::Kind::roleAssignment, {}, *roleId});
        save.m_calls.append(Call{Call::Kind::permissions, permissionOverrides(all, rolePermissions), {}});
    }
    return save;
}

bool PermissionSave::sameAs(const PermissionSave& other) const
{
    return m_userId == other.m_userId && m_title == other.m_title && m_calls == other.m_calls;
}

QCoro::Task<> PermissionSave::run()
{
    while (m_done < m_calls.size()) {
        const Call call = m_calls.at(m_done);
        QCoro::Task<> sending = call.kind == Call::Kind::roleAssignment
                                    ? ShopService::assignRole(m_userId, call.roleId, false)
                                    : ShopService::setStaffPermissions(m_userId, call.permissions, m_title);
        co_await std::move(sending);
        // Counted only after the await returns: if the second call throws, the count stays 1 and
        // the next run starts with that call again.
        ++m_done;
    }
}
