/*
 * Derives what the staff pages show from raw member and role rows. Role lookup is the shared step:
 * both the label and the permissions in force go through it, and both fall back to the member's
 * own data when no role matches. Filtering returns copies of the rows and leaves the input
 * untouched.
 */
#include "shop/staff/staff_members.h"

#include "core/rules/permission_modules.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QJsonObject>

#include <algorithm>

namespace {

QString staffMembersText(const Row& row, const char* column)
{
    return RowValue::text(row.value(QLatin1String(column)));
}

}  // namespace

QString StaffMembers::displayName(const Row& member)
{
    const QString name = staffMembersText(member, "full_name");
    if (!name.isEmpty())
        return name;
    const QString email = staffMembersText(member, "email");
    return email.isEmpty() ? QStringLiteral("-") : email;
}

std::optional<Row> StaffMembers::roleOf(const Row& member, const Rows& roles)
{
    const QString roleId = staffMembersText(member, "role_id");
    // Stops before the search, so a member without a role cannot match a role row whose id is
    // empty too.
    if (roleId.isEmpty())
        return std::nullopt;
    for (const Row& role : roles) {
        if (staffMembersText(role, "id") == roleId)
            return role;
    }
    return std::nullopt;
}

PermissionMap StaffMembers::memberPermissions(const QJsonValue& value)
{
    return StaffAccess::permissionMap(value);
}

PermissionMap StaffMembers::rolePermissions(const QJsonValue& value)
{
    PermissionMap map;
    const QJsonObject object = value.toObject();
    // Stricter than the member's map: "True" or the number 1 gives false, since toString yields an
    // empty text for anything that is not a string. Refused keys still enter the map as false.
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().isBool() ? it.value().toBool() : it.value().toString() == QLatin1String("true"));
    return map;
}

PermissionMap StaffMembers::effectivePermissions(const Row& member, const Rows& roles)
{
    const PermissionMap own = memberPermissions(member.value(QLatin1String("permissions")));
    const std::optional<Row> role = roleOf(member, roles);
    if (!role)
        return own;
    return resolvePermissions(own, rolePermissions(role->value(QLatin1String("permissions"))));
}

// Counts over the module list, not the map, so keys that name no known module do not raise the
// number.
int StaffMembers::grantedCount(const PermissionMap& permissions)
{
    int n = 0;
    for (const PermissionModule& m : kPermissionModules())
        n += permissions.value(m.key, false) ? 1 : 0;
    return n;
}

bool StaffMembers::isAdmin(const Row& member)
{
    return member.value(QLatin1String("role")).toString() == QLatin1String("admin");
}

bool StaffMembers::isActive(const Row& member)
{
    const QJsonValue v = member.value(QLatin1String("is_active"));
    if (v.isBool())
        return v.toBool();
    // A missing or null flag counts as active, so a row without the column is not shown as
    // disabled.
    return !(v.isString() && v.toString().toLower() == QLatin1String("false"));
}

QString StaffMembers::roleLabel(const Row& member, const Rows& roles)
{
    if (const std::optional<Row> role = roleOf(member, roles)) {
        const QString name = staffMembersText(*role, "name");
        if (!name.isEmpty())
            return name;
    }
    // Also reached when the role was found but its name is empty.
    return staffMembersText(member, "position_title");
}

std::optional<QDateTime> StaffMembers::joinedAt(const Row& member)
{
    const QDateTime at = IsoTime::parse(staffMembersText(member, "created_at"));
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

Rows StaffMembers::filtered(const Rows& members, const QString& query, StaffSort sort)
{
    const QString q = query.trimmed().toLower();
    // Sort keys are worked out once per row rather than in every comparison.
    struct Keyed {
        Row row;
        QString name;
        QString role;
        QString joined;
    };
    QList<Keyed> kept;
    for (const Row& m : members) {
        // The search looks at the stored fields, not the displayed name, so "-" does not find
        // members who lack both name and email.
        if (!q.isEmpty() && !staffMembersText(m, "full_name").toLower().contains(q)
            && !staffMembersText(m, "email").toLower().contains(q))
            continue;
        kept.append({m, displayName(m).toLower(), staffMembersText(m, "role"), staffMembersText(m, "created_at")});
    }
    switch (sort) {
    case StaffSort::name:
        std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) { return a.name < b.name; });
        break;
    case StaffSort::role:
        std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
            // Members of the same role are listed by name.
            return a.role != b.role ? a.role < b.role : a.name < b.name;
        });
        break;
    case StaffSort::joined:
        // Compares the stored text, newest first, which follows real time only while the rows
        // share one timestamp format and offset. An empty text sorts last.
        std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) { return a.joined > b.joined; });
        break;
    }
    Rows out;
    out.reserve(kept.size());
    for (const Keyed& k : kept)
        out.append(k.row);
    return out;
}
