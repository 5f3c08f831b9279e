/*
 * Registers the procedures by which a user creates or joins a shop and reads their own rights, and
 * by which a shop's admin manages invites, roles and staff. Handlers check the caller and the
 * arguments, then change rows through the request's context or its store. The code relies on
 * ctx.refuse() not returning: the lines after a refusal use values that it has just ruled out as
 * missing. A member's rights are not stored in merged form; getMyAccess() lays the member's own
 * map over the role's on each call, so an edited role reaches its members without touching their
 * rows.
 */
#include "dev_access_rpcs.h"

#include "dev_backend.h"
#include "dev_catalogue.h"
#include "dev_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// The complete set of permission keys. permissionsArg() refuses any other key and getMyAccess()
// answers with a value for each of these, so a new module has to be listed here before a role or
// member can be given it.
const QStringList& modules()
{
    static const QStringList keys{"dashboard", "stock",          "customers", "customerCredit", "sales",      "reports",
                                  "movementHistory", "supplierCredit", "expenses",  "returns",        "categories", "restockList"};
    return keys;
}

// The name must be in the catalogue, as the result of find() is dereferenced directly.
const DevTable& table(const char* name) { return *DevCatalogue::find(QLatin1String(name)); }

// Missing, null and non-string values all come out as an empty string. Handlers that also take a
// numeric id read the raw value and pass it through DevStore::keyText().
QString arg(const QJsonObject& a, const char* key) { return a.value(QLatin1String(key)).toString(); }

// An empty shopId stands for a user who has a profile but belongs to no shop; creating and joining
// a shop both test for that.
struct Profile {
    QString shopId;
    QJsonObject doc;
};

// A user's profile row wherever it is (any shop, or none).
std::optional<Profile> profileOf(DevStore& store, const QString& userId)
{
    // Searches by user id alone, without a shop, because callers may have no shop yet. The table
    // name has to be written into the SQL, as names cannot be bound; the id is bound.
    const auto r = store.query(QStringLiteral("SELECT shop_id, doc FROM %1 WHERE pk = ?").arg(DevStore::sqlTable(table("profiles"))),
                               {userId});
    if (r.isEmpty())
        return std::nullopt;
    return Profile{r.first().value(0).toString(), QJsonDocument::fromJson(r.first().value(1).toString().toUtf8()).object()};
}

// Membership is checked before the role, so a caller who is no member is turned away by
// requireMember() and not by the admin message.
void requireAdmin(const RpcContext& ctx)
{
    ctx.requireMember();
    if (ctx.memberRole() != u"admin")
        ctx.refuse(403, QStringLiteral("42501"), QStringLiteral("only the shop's admin may do this"));
}

// A member of the caller's shop other than the caller.
QJsonObject otherMember(const RpcContext& ctx, const QJsonObject& a)
{
    // Keeps admins from demoting, deactivating or removing themselves through the staff handlers,
    // all of which find their target here.
    const QString userId = arg(a, "p_user_id");
    if (userId == ctx.userId())
        ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("You cannot change your own membership"));
    const auto member = ctx.row(QStringLiteral("profiles"), userId);
    if (!member)
        ctx.refuse(404, QStringLiteral("P0002"), QStringLiteral("No such member in this shop"));
    return *member;
}

// Checks nothing itself. Callers take the id from otherMember() or from the rows of the caller's
// own shop, and pass only the fields they mean to change.
void patchMember(RpcContext& ctx, const QString& userId, const QJsonObject& patch)
{
    ctx.store().update(table("profiles"), ctx.shopId(), userId, patch, false);
}

// A permission map of module keys to bools; anything else refuses.
QJsonObject permissionsArg(const RpcContext& ctx, const QJsonObject& a)
{
    // The map may be partial or empty, and keys left out are not filled in: a role without a key
    // does not grant it, and a member without one falls back to the role. {"sales": true} passes,
    // while {"sales": 1} or an unlisted key is refused. A missing argument is refused as well,
    // since it is not an object.
    const QJsonValue v = a.value(QStringLiteral("p_permissions"));
    if (!v.isObject())
        ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_permissions must be an object"));
    const QJsonObject map = v.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!modules().contains(it.key()) || !it.value().isBool())
            ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("unknown permission %1").arg(it.key()));
    }
    return map;
}

// A role of the caller's shop.
QJsonObject role(const RpcContext& ctx, const QString& roleId)
{
    // The conversion only tests that the id is a 64-bit integer; the lookup uses the text. So
    // "abc" is refused with 400, and a well-formed id that matches no role with 404.
    bool ok = false;
    (void)roleId.toLongLong(&ok);
    if (!ok)
        ctx.refuse(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type bigint: \"%1\"").arg(roleId));
    const auto found = ctx.row(QStringLiteral("shop_roles"), roleId);
    if (!found)
        ctx.refuse(404, QStringLiteral("P0002"), QStringLiteral("No such role in this shop"));
    return *found;
}

// Returns the trimmed name after checking that no other role of the shop has it, ignoring case and
// outer spaces: " Cashier " clashes with "cashier". exceptId is the role being edited, which may
// keep its own name; a new role passes an empty id, so all existing names count.
QString roleName(const RpcContext& ctx, const QString& name, const QString& exceptId)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("A role needs a name"));
    for (const QJsonValue v : ctx.rows(QStringLiteral("shop_roles"))) {
        const QJsonObject r = v.toObject();
        if (DevStore::keyText(r.value(QStringLiteral("id"))) != exceptId
            && r.value(QStringLiteral("name")).toString().trimmed().toLower() == trimmed.toLower())
            ctx.refuse(409, QStringLiteral("23505"), QStringLiteral("A role with this name already exists"));
    }
    return trimmed;
}

// Empty when no role is flagged, a state that set_shop_default_role allows. Callers then store a
// null role.
std::optional<QJsonObject> defaultRole(const RpcContext& ctx)
{
    for (const QJsonValue v : ctx.rows(QStringLiteral("shop_roles"))) {
        if (v.toObject().value(QStringLiteral("is_default")).toBool())
            return v.toObject();
    }
    return std::nullopt;
}

// Created on demand: each handler that touches invites calls this before its first query, and IF
// NOT EXISTS makes repeated calls harmless.
void ensureInviteTable(DevStore& store)
{
    store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _shop_invites (code TEXT PRIMARY KEY, shop_id TEXT NOT NULL, "
                              "revoked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)"));
}

QString newInviteCode()
{
    // Leaves out I, O, 0 and 1, which are easily confused when a code is read aloud or copied. The
    // 32 characters over 8 places give 2^40 codes. All letters are capitals, which fits the
    // upper-casing in join_shop_with_invite.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < 8; ++i)
        code += alphabet.at(int(QRandomGenerator::system()->bounded(alphabet.size())));
    return code;
}

// For handlers without a result. Undefined differs from the JSON null that getMyAccess() returns
// to a user without a profile.
QJsonValue nothing() { return QJsonValue(QJsonValue::Undefined); }

// Builds the rights in layers, later ones replacing earlier ones: a base value for every module,
// the role's map, then the member's own map. For a staff member whose role has sales and stock
// true and whose own map is {"stock": false, "reports": true}, the answer has sales and reports
// true and everything else false.
QJsonValue getMyAccess(RpcContext& ctx)
{
    // Uses profileOf() and not the context's shop, so a user who belongs to no shop gets an answer
    // too.
    const auto p = profileOf(ctx.store(), ctx.userId());
    if (!p)
        return QJsonValue(QJsonValue::Null);
    const QJsonObject& doc = p->doc;
    const bool admin = doc.value(QStringLiteral("role")).toString() == u"admin";
    // A profile without the field counts as active.
    const bool active = doc.value(QStringLiteral("is_active")).toBool(true);
    const QJsonObject own = doc.value(QStringLiteral("permissions")).toObject();
    const QJsonValue roleId = doc.value(QStringLiteral("role_id"));
    QJsonValue roleName = QJsonValue::Null;
    QJsonObject permissions;
    // Gives every module a value, so the answer has all keys even when no role or own map mentions
    // them.
    for (const QString& m : modules())
        permissions.insert(m, admin);
    // An admin's base is already true throughout, so the role is not looked up and role_name stays
    // null.
    if (!admin && active && !roleId.isNull() && !roleId.isUndefined()) {
        // The role is looked up in the shop of the profile. An id that matches nothing leaves the
        // base values and a null name in place.
        if (const auto r = ctx.store().find(table("shop_roles"), p->shopId, DevStore::keyText(roleId))) {
            roleName = r->value(QStringLiteral("name"));
            const QJsonObject rolePermissions = r->value(QStringLiteral("permissions")).toObject();
            for (auto it = rolePermissions.begin(); it != rolePermissions.end(); ++it)
                permissions.insert(it.key(), it.value());
        }
    }
    // A deactivated member learns that they are deactivated, and nothing of the shop.
    if (active) {
        // Has to follow the role's map, so that the member's own value wins where both have a key.
        for (auto it = own.begin(); it != own.end(); ++it)
            permissions.insert(it.key(), it.value());
    } else {
        // Overwrites the base values and does not rely on them: for a deactivated admin they are
        // all true.
        for (const QString& m : modules())
            permissions.insert(m, false);
    }
    // Turns a missing field into null. QJsonObject drops a key whose value is Undefined, so
    // without this the key would be absent from the answer.
    auto field = [&doc](const char* key) {
        const QJsonValue v = doc.value(QLatin1String(key));
        return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
    };
    const bool hasRole = !roleId.isNull() && !roleId.isUndefined();
    // Any stored role other than "admin" is reported as "staff". Role ids go out as text whatever
    // their stored type.
    return QJsonObject{{"role", admin ? QStringLiteral("admin") : QStringLiteral("staff")},
                       {"is_active", active},
                       {"permissions", permissions},
                       {"overrides", active ? own : QJsonObject{}},
                       {"position_title", field("position_title")},
                       {"full_name", field("full_name")},
                       {"email", field("email")},
                       {"role_id", hasRole ? QJsonValue(DevStore::keyText(roleId)) : QJsonValue(QJsonValue::Null)},
                       {"role_name", roleName},
                       {"shop_id", active ? QJsonValue(p->shopId) : QJsonValue(QJsonValue::Null)}};
}

}  // namespace

// Two of the handlers, create_shop_and_admin and join_shop_with_invite, keep a reference to
// backend, so it must live as long as they can be called.
void registerAccessRpcs(DevBackend& backend)
{
    // The caller's membership and rights; a deactivated member gets only their own standing.
    backend.registerRpc(QStringLiteral("get_my_access"), [](RpcContext& ctx, const QJsonObject&) { return getMyAccess(ctx); });

    backend.registerRpc(QStringLiteral("create_shop_and_admin"), [&backend](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        // There is no membership check, since the caller is expected to have no shop. A profile
        // with an empty shop id may go on; one that names a shop may not.
        const auto existing = profileOf(ctx.store(), ctx.userId());
        if (existing && !existing->shopId.isEmpty())
            ctx.refuse(409, QStringLiteral("P0001"), QStringLiteral("You already belong to a shop"));
        const QString name = arg(a, "p_shop_name").trimmed();
        if (name.isEmpty())
            ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("A shop needs a name"));
        const QString shopId = backend.createShop(name, ctx.userId());
        // The shop id is passed twice because the shop's profile row is keyed by the id of the
        // shop itself.
        ctx.store().update(table("shop_profile"), shopId, shopId,
                           QJsonObject{{"phone", a.value(QStringLiteral("p_phone"))},
                                       {"address", a.value(QStringLiteral("p_address"))},
                                       {"business_type", a.value(QStringLiteral("p_business_type"))}},
                           false);
        // Gives a new shop a default role from the start, so that join_shop_with_invite has one to
        // assign. Being both built-in and default, it is protected from delete_shop_role on two
        // counts.
        ctx.store().insert(table("shop_roles"), shopId,
                           QJsonObject{{"name", "Staff"},
                                       {"permissions", QJsonObject{{"sales", true}, {"stock", true}}},
                                       {"is_builtin", true},
                                       {"is_default", true},
                                       {"sort_order", 0}});
        return shopId;
    });

    backend.registerRpc(QStringLiteral("join_shop_with_invite"), [&backend](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        DevStore& store = ctx.store();
        ensureInviteTable(store);
        // Brings typed input to the stored form: " abcd2345 " becomes "ABCD2345".
        const QString code = arg(a, "p_code").trimmed().toUpper();
        // Revoked codes are filtered out in the query, so they get the same refusal as codes that
        // never existed.
        const auto hit = store.query(QStringLiteral("SELECT shop_id FROM _shop_invites WHERE code = ? AND revoked = 0"), {code});
        if (code.isEmpty() || hit.isEmpty())
            ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("Invalid or expired invite code"));
        const QString shopId = hit.first().value(0).toString();
        const auto existing = profileOf(store, ctx.userId());
        if (existing && !existing->shopId.isEmpty())
            ctx.refuse(409, QStringLiteral("P0001"), QStringLiteral("You already belong to a shop"));
        backend.addMember(shopId, ctx.userId(), QStringLiteral("staff"), true);
        // The caller's own context was made before the join, so a second one is needed to read the
        // roles of the shop just joined.
        RpcContext joined(store, shopId, ctx.userId(), QStringLiteral("staff"));
        const auto role = defaultRole(joined);
        // Starts the member on the default role alone: an empty own map overrides nothing, and any
        // earlier position title is cleared. Without a default role the id is null, and
        // getMyAccess() then grants no module.
        store.update(table("profiles"), shopId, ctx.userId(),
                     QJsonObject{{"role_id", role ? role->value(QStringLiteral("id")) : QJsonValue(QJsonValue::Null)},
                                 {"permissions", QJsonObject{}},
                                 {"position_title", QJsonValue::Null}},
                     false);
        store.insert(table("shop_invite_joins"), shopId,
                     QJsonObject{{"user_id", ctx.userId()}, {"code", code}, {"joined_at", DevTime::format(DevTime::nowMicros())}}, DevStore::Conflict::Fail,
                     {}, false);
        // Answers with the shop's name and not its id; a shop without a row there gives an empty
        // string.
        const auto name = store.query(QStringLiteral("SELECT name FROM _shops WHERE id = ?"), {shopId});
        return name.isEmpty() ? QString() : name.first().value(0).toString();
    });

    backend.registerRpc(QStringLiteral("get_or_create_shop_invite"), [](RpcContext& ctx, const QJsonObject&) -> QJsonValue {
        requireAdmin(ctx);
        ensureInviteTable(ctx.store());
        // A live code is handed out again, so repeated calls give the same one until
        // revoke_shop_invite is called.
        const auto hit = ctx.store().query(QStringLiteral("SELECT code FROM _shop_invites WHERE shop_id = ? AND revoked = 0"), {ctx.shopId()});
        if (!hit.isEmpty())
            return hit.first().value(0).toString();
        QString code;
        // Draws again while the code is taken. Revoked codes count as taken too: they keep their
        // rows, and code is the primary key, so inserting one again would fail.
        do {
            code = newInviteCode();
        } while (!ctx.store().query(QStringLiteral("SELECT 1 FROM _shop_invites WHERE code = ?"), {code}).isEmpty());
        ctx.store().exec(QStringLiteral("INSERT INTO _shop_invites (code, shop_id, revoked, created_at) VALUES (?, ?, 0, ?)"),
                         {code, ctx.shopId(), DevTime::format(DevTime::nowMicros())});
        return code;
    });

    backend.registerRpc(QStringLiteral("revoke_shop_invite"), [](RpcContext& ctx, const QJsonObject&) -> QJsonValue {
        requireAdmin(ctx);
        ensureInviteTable(ctx.store());
        // Marks the rows and keeps them, so the next get_or_create_shop_invite finds no live code
        // and makes a new one. For a shop without invites this changes nothing.
        ctx.store().exec(QStringLiteral("UPDATE _shop_invites SET revoked = 1 WHERE shop_id = ?"), {ctx.shopId()});
        return nothing();
    });

    backend.registerRpc(QStringLiteral("create_shop_role"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QString name = roleName(ctx, arg(a, "p_name"), {});
        const QJsonObject permissions = permissionsArg(ctx, a);
        // Puts the new role after the others: with orders 0, 1 and 5 it gets 6, and in a shop
        // without roles it gets 0.
        double sortOrder = 0;
        for (const QJsonValue v : ctx.rows(QStringLiteral("shop_roles")))
            sortOrder = std::max(sortOrder, v.toObject().value(QStringLiteral("sort_order")).toDouble() + 1);
        const QJsonObject row = ctx.insertRow(QStringLiteral("shop_roles"), QJsonObject{{"name", name},
                                                                                       {"permissions", permissions},
                                                                                       {"is_builtin", false},
                                                                                       {"is_default", false},
                                                                                       {"sort_order", sortOrder}});
        return DevStore::keyText(row.value(QStringLiteral("id")));
    });

    backend.registerRpc(QStringLiteral("update_shop_role"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QString roleId = arg(a, "p_role_id");
        // Called for its refusals only; the row it returns is not needed.
        role(ctx, roleId);
        const QString name = roleName(ctx, arg(a, "p_name"), roleId);
        // Name and permissions are written together, so a caller who only renames a role still has
        // to send the full map.
        ctx.updateRow(QStringLiteral("shop_roles"), roleId, QJsonObject{{"name", name}, {"permissions", permissionsArg(ctx, a)}});
        return nothing();
    });

    backend.registerRpc(QStringLiteral("delete_shop_role"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QString roleId = arg(a, "p_role_id");
        const QJsonObject r = role(ctx, roleId);
        if (r.value(QStringLiteral("is_builtin")).toBool())
            ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("A built-in role cannot be deleted"));
        if (r.value(QStringLiteral("is_default")).toBool())
            ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("The default role cannot be deleted"));
        // The role to delete is known not to be the default by now, so the fallback cannot be that
        // same role.
        const auto fallback = defaultRole(ctx);
        // Moves the members before the role goes, so no profile is left pointing at a deleted
        // role. Ids are compared as text because keyText() evens out numeric and textual forms.
        for (const QJsonValue v : ctx.rows(QStringLiteral("profiles"))) {
            const QJsonObject member = v.toObject();
            if (DevStore::keyText(member.value(QStringLiteral("role_id"))) == roleId)
                patchMember(ctx, member.value(QStringLiteral("id")).toString(),
                            QJsonObject{{"role_id", fallback ? fallback->value(QStringLiteral("id")) : QJsonValue(QJsonValue::Null)}});
        }
        ctx.deleteRow(QStringLiteral("shop_roles"), roleId);
        return nothing();
    });

    backend.registerRpc(QStringLiteral("set_shop_default_role"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        // A null role leaves the shop without a default role; anything else must name a role.
        const QJsonValue given = a.value(QStringLiteral("p_role_id"));
        // A missing argument is Undefined and not null, so it is refused: clearing the default
        // takes an explicit null.
        if (!given.isNull() && !given.isString() && !given.isDouble())
            ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_role_id must be a role id or null"));
        const QString roleId = given.isNull() ? QString() : DevStore::keyText(given);
        // Checked before the loop, so an unknown id is refused while the present default is still
        // in place.
        if (!given.isNull())
            role(ctx, roleId);
        // Writes the flag on every role, which leaves at most one default. For null the id is
        // empty and matches no role, so all flags become false.
        for (const QJsonValue v : ctx.rows(QStringLiteral("shop_roles"))) {
            const QString id = DevStore::keyText(v.toObject().value(QStringLiteral("id")));
            ctx.updateRow(QStringLiteral("shop_roles"), id, QJsonObject{{"is_default", id == roleId}});
        }
        return nothing();
    });

    backend.registerRpc(QStringLiteral("set_staff_role_assignment"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QJsonObject member = otherMember(ctx, a);
        const QJsonValue given = a.value(QStringLiteral("p_role_id"));
        // Null is the starting value, so a null or missing p_role_id takes the member's role away.
        QJsonObject patch{{"role_id", QJsonValue::Null}};
        // Stores the id as the role's own row has it and not as the caller sent it, so "5" and 5
        // end up the same.
        if (!given.isNull() && !given.isUndefined())
            patch.insert(QStringLiteral("role_id"), role(ctx, DevStore::keyText(given)).value(QStringLiteral("id")));
        // The member's own permissions survive a change of role unless the caller asks for them to
        // be cleared.
        if (a.value(QStringLiteral("p_clear_overrides")).toBool())
            patch.insert(QStringLiteral("permissions"), QJsonObject{});
        patchMember(ctx, member.value(QStringLiteral("id")).toString(), patch);
        return nothing();
    });

    backend.registerRpc(QStringLiteral("set_staff_permissions"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QJsonObject member = otherMember(ctx, a);
        // A title that is missing, blank or not a string is stored as null, so leaving it out
        // clears the old one. The permission map likewise takes the place of the member's whole
        // own map.
        const QJsonValue title = a.value(QStringLiteral("p_position_title"));
        patchMember(ctx, member.value(QStringLiteral("id")).toString(),
                    QJsonObject{{"permissions", permissionsArg(ctx, a)},
                                {"position_title", title.isString() && !title.toString().trimmed().isEmpty()
                                                       ? QJsonValue(title.toString().trimmed())
                                                       : QJsonValue(QJsonValue::Null)}});
        return nothing();
    });

    backend.registerRpc(QStringLiteral("set_staff_role"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QJsonObject member = otherMember(ctx, a);
        // This is the membership level that requireAdmin() tests, not one of the shop's roles,
        // which set_staff_role_assignment hands out.
        const QString newRole = arg(a, "p_role");
        if (newRole != u"admin" && newRole != u"staff")
            ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_role must be admin or staff"));
        patchMember(ctx, member.value(QStringLiteral("id")).toString(), QJsonObject{{"role", newRole}});
        return nothing();
    });

    backend.registerRpc(QStringLiteral("set_staff_active"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QJsonObject member = otherMember(ctx, a);
        const QJsonValue active = a.value(QStringLiteral("p_active"));
        // Strict on purpose of the type: the text "false" or the number 0 is refused and not
        // converted.
        if (!active.isBool())
            ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_active must be a bool"));
        patchMember(ctx, member.value(QStringLiteral("id")).toString(), QJsonObject{{"is_active", active}});
        return nothing();
    });

    backend.registerRpc(QStringLiteral("remove_staff"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        requireAdmin(ctx);
        const QJsonObject member = otherMember(ctx, a);
        // Deletes the profile row itself, where set_staff_active only flips a flag and leaves
        // role, title and permissions for a later return.
        ctx.deleteRow(QStringLiteral("profiles"), member.value(QStringLiteral("id")).toString());
        return nothing();
    });

    // The caller's own name, avatar or e-mail; allowed also to a deactivated member.
    backend.registerRpc(QStringLiteral("update_own_profile"), [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
        // Finds the profile by user id with no membership check, which is what lets a deactivated
        // member in.
        const auto p = profileOf(ctx.store(), ctx.userId());
        if (!p)
            ctx.refuse(404, QStringLiteral("P0002"), QStringLiteral("Profile not found"));
        // Only arguments that are present enter the patch: leaving one out keeps the old value,
        // while sending null clears it.
        QJsonObject patch;
        if (a.contains(QStringLiteral("p_full_name"))) {
            const QJsonValue name = a.value(QStringLiteral("p_full_name"));
            patch.insert(QStringLiteral("full_name"), name.isString() ? QJsonValue(name.toString().trimmed()) : QJsonValue(QJsonValue::Null));
        }
        if (a.contains(QStringLiteral("p_avatar_path")))
            patch.insert(QStringLiteral("avatar_path"), a.value(QStringLiteral("p_avatar_path")));
        // Comes after the avatar path, so clearing wins when a call sends both.
        if (a.value(QStringLiteral("p_clear_avatar")).toBool())
            patch.insert(QStringLiteral("avatar_path"), QJsonValue::Null);
        if (a.contains(QStringLiteral("p_email")))
            patch.insert(QStringLiteral("email"), a.value(QStringLiteral("p_email")));
        // The shop comes from the profile that was found, not from the context.
        const auto row = ctx.store().update(table("profiles"), p->shopId, ctx.userId(), patch, false);
        return row ? QJsonValue(*row) : QJsonValue(QJsonValue::Null);
    });
}
