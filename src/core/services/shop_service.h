#pragma once

#include "core/rules/business_type.h"
#include "core/rules/staff_access.h"
#include "data/member_standing.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

// The member's shop membership and the shop's staff and role administration. Every call goes
// straight to the backend and needs the network, except that hasShop falls back on the answer
// it last gave this member on this device ("has_shop." + user id in the preferences).
class ShopService {
public:
    static inline const QString kHasShopPrefix = QStringLiteral("has_shop.");
    // The shop the member's profile named at the last read, kept under the member's id.
    static inline const QString kMemberShopPrefix = QStringLiteral("member_shop.");

    // Whether the signed-in member's profile names a shop; false without a signed-in member
    // (nothing read or stored). Stores the answer, and the shop the profile names beside it
    // (removed when it names none). On a network failure answers the stored answer, or throws
    // the failure when there is none; other failures are thrown.
    static QCoro::Task<bool> hasShop();
    // The member's shop and whether they are active in it, read from the server now (never
    // from what is stored), and stored as hasShop stores its answer. Without a signed-in member:
    // no shop. Every failure goes to the caller.
    static QCoro::Task<MemberStanding> readStanding();
    // Forgets both stored answers of the member.
    static void clearHasShopCache(const QString& userId);
    // The shop that the server last said the member belongs to, as stored on this device; none
    // when it was never read here, or said no shop, or the member signed out since. The one
    // shop a write of this member may be queued under. Where an earlier version stored only
    // the yes of hasShop, the local copy's shop when a sync filled it since it was last emptied
    // (SyncEngine::shopSyncedHere).
    static std::optional<QString> memberShop(const QString& userId);

    // Creates a shop with the member as its admin.
    static QCoro::Task<> createShop(QString shopName, std::optional<QString> phone, std::optional<QString> address,
                                    BusinessType businessType);
    // Joins the shop of an invitation code and remembers the membership; answers the shop's
    // name (a text answer, or the name in a row answer; empty when the answer names none).
    static QCoro::Task<QString> joinShopWithInvite(QString code);

    static QCoro::Task<QString> getOrCreateInviteCode();
    static QCoro::Task<> revokeInviteCode();
    // The ten latest joins through the invitation code, newest first.
    static QCoro::Task<Rows> getInviteJoins();

    // The shop's roles in their sort order.
    static QCoro::Task<Rows> listRoles();
    // The shop's members (the profiles the caller may read), by e-mail address, last first.
    static QCoro::Task<Rows> listStaff();
    // Role id to the number of members who have it (members without a role are not counted).
    static QCoro::Task<QMap<QString, int>> staffRoleCounts();
    // Answers the new role's id.
    static QCoro::Task<QString> createRole(QString name, PermissionMap permissions);
    static QCoro::Task<> updateRole(QString roleId, QString name, PermissionMap permissions);
    static QCoro::Task<> deleteRole(QString roleId);
    // The role new staff receive on joining; none leaves the shop without a default role (sent
    // as JSON null).
    static QCoro::Task<> setDefaultRole(std::optional<QString> roleId);

    // Gives the member the role; with clearOverrides their personal permissions are emptied too,
    // otherwise they stay as they are.
    static QCoro::Task<> assignRole(QString userId, QString roleId, bool clearOverrides);
    // A blank position title is sent as none.
    static QCoro::Task<> setStaffPermissions(QString userId, PermissionMap permissions, QString positionTitle);
    // role: "admin" or "staff".
    static QCoro::Task<> setStaffRole(QString userId, QString role);
    static QCoro::Task<> setStaffActive(QString userId, bool active);
    static QCoro::Task<> removeStaff(QString userId);
};
