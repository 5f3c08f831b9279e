/*
 * Converts a member's access between the get_my_access answer, a stored JSON form and StaffAccess.
 * fromAnswer() is the strict reader, throwing on a text or map of the wrong kind and tidying
 * titles and names. fromJson() reads back what toJson() wrote and replaces unusable values with
 * defaults instead of throwing. Both use permissionMap(), and both turn an unknown role into
 * staff, so odd roles and permissions give less access, not more.
 */
#include "core/rules/staff_access.h"

#include "ground/f.h"
#include "ground/failures.h"

#include <QJsonValue>

namespace {

// Accepts "True" and "TRUE", but not " true ", as nothing is trimmed.
bool _isTrueText(const QJsonValue& v) { return v.isString() && v.toString().toLower() == u"true"; }

// Writes null instead of leaving the key out, so the stored object has the same keys whatever is
// set; _storedText() reads the null back as none.
QJsonValue _optionalJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// A text field of the answer: nothing when missing or null; a value of another kind fails.
std::optional<QString> _answerText(const QJsonObject& answer, const char* key)
{
    const QJsonValue v = answer.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        throw ArgumentError(QStringLiteral("get_my_access: %1 is not a text").arg(QLatin1String(key)));
    return v.toString();
}

// " Manager " gives "Manager", while blanks alone give none.
std::optional<QString> _trimmedNonEmpty(const std::optional<QString>& v)
{
    if (!v || v->trimmed().isEmpty())
        return std::nullopt;
    return v->trimmed();
}

// A missing or null map is empty, so it permits nothing. Only the container is checked strictly;
// the values inside are read leniently.
PermissionMap _answerMap(const QJsonObject& answer, const char* key)
{
    const QJsonValue v = answer.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return {};
    if (!v.isObject())
        throw ArgumentError(QStringLiteral("get_my_access: %1 is not an object").arg(QLatin1String(key)));
    return StaffAccess::permissionMap(v);
}

// Unlike _answerText(), this reads a value of another kind as none and does not throw.
std::optional<QString> _storedText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

}  // namespace

PermissionMap StaffAccess::permissionMap(const QJsonValue& value)
{
    PermissionMap map;
    const QJsonObject object = value.toObject();
    // An entry that is not true is kept as false, not skipped. In the overrides a false entry
    // matters, since resolvePermissions() uses it to switch off a permission of the role.
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), (it.value().isBool() && it.value().toBool()) || _isTrueText(it.value()));
    return map;
}

QJsonObject StaffAccess::permissionJson(const PermissionMap& map)
{
    QJsonObject json;
    for (auto it = map.begin(); it != map.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

QJsonObject StaffAccess::toJson() const
{
    return QJsonObject{
        {QStringLiteral("role"), role},
        {QStringLiteral("is_active"), isActive},
        {QStringLiteral("position_title"), _optionalJson(positionTitle)},
        {QStringLiteral("permissions"), permissionJson(permissions)},
        {QStringLiteral("display_name"), _optionalJson(displayName)},
        {QStringLiteral("role_id"), _optionalJson(roleId)},
        {QStringLiteral("role_name"), _optionalJson(roleName)},
        {QStringLiteral("overrides"), permissionJson(overrides)},
    };
}

StaffAccess StaffAccess::fromJson(const QJsonObject& json)
{
    StaffAccess a;
    // The comparison is exact, so "Admin" reads as staff.
    a.role = json.value(QStringLiteral("role")).toString() == u"admin" ? QStringLiteral("admin") : QStringLiteral("staff");
    const QJsonValue active = json.value(QStringLiteral("is_active"));
    // Only the bool false deactivates, which is the form toJson() writes.
    a.isActive = !(active.isBool() && !active.toBool());
    a.positionTitle = _storedText(json, "position_title");
    a.displayName = _storedText(json, "display_name");
    a.roleId = _storedText(json, "role_id");
    a.roleName = _storedText(json, "role_name");
    a.permissions = permissionMap(json.value(QStringLiteral("permissions")));
    a.overrides = permissionMap(json.value(QStringLiteral("overrides")));
    return a;
}

StaffAccess StaffAccess::fromAnswer(const QJsonObject& answer)
{
    StaffAccess a;
    a.role = _answerText(answer, "role").value_or(QString()) == u"admin" ? QStringLiteral("admin") : QStringLiteral("staff");
    const QJsonValue active = answer.value(QStringLiteral("is_active"));
    // A missing value, null or the number 0 leaves the member active.
    a.isActive = !((active.isBool() && !active.toBool()) || (active.isString() && active.toString().toLower() == u"false"));
    a.permissions = _answerMap(answer, "permissions");
    a.overrides = _answerMap(answer, "overrides");
    a.roleName = _trimmedNonEmpty(_answerText(answer, "role_name"));
    a.positionTitle = _trimmedNonEmpty(_answerText(answer, "position_title"));
    // Both texts are read before the call, so an e-mail of the wrong kind throws even when there
    // is a full name.
    const QString name = F::staffName(_answerText(answer, "full_name").value_or(QString()),
                                      _answerText(answer, "email").value_or(QString()));
    if (!name.isEmpty())
        a.displayName = name;
    // Taken untrimmed, unlike the names, so an empty id stays an empty text.
    a.roleId = _answerText(answer, "role_id");
    return a;
}
