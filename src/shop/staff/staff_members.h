#pragma once

#include "core/rules/staff_access.h"
#include "ground/row.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// The orders of the member list of the staff page.
enum class StaffSort { name, role, joined };

// What the staff pages derive from a member row (a row of `profiles`) and the shop's role rows
// (`shop_roles`): the name shown, the role, the permissions in force, the flags and the list
// order. Functions of their inputs only.
class StaffMembers {
public:
    // full_name when not empty (not trimmed), else email, else "-".
    static QString displayName(const Row& member);
    // The role row whose id equals the member's role_id; none without one or when none matches.
    static std::optional<Row> roleOf(const Row& member, const Rows& roles);
    // A member's own permission map: true for the bool true or the text "true" in any case.
    static PermissionMap memberPermissions(const QJsonValue& value);
    // A role's permission map: true only for the bool true or the text "true" exactly.
    static PermissionMap rolePermissions(const QJsonValue& value);
    // The member's own map laid over the map of their role (their own map alone without one).
    static PermissionMap effectivePermissions(const Row& member, const Rows& roles);
    // How many of the twelve modules the map allows.
    static int grantedCount(const PermissionMap& permissions);
    // "admin" exactly.
    static bool isAdmin(const Row& member);
    // False only for the bool false or the text "false" in any case.
    static bool isActive(const Row& member);
    // The role's name, else the position title, else empty.
    static QString roleLabel(const Row& member, const Rows& roles);
    // created_at in local time; none when it does not read.
    static std::optional<QDateTime> joinedAt(const Row& member);
    // The members whose full_name or email contains the query (trimmed, any case), in the order.
    static Rows filtered(const Rows& members, const QString& query, StaffSort sort);
};
