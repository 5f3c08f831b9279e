/*
 * Keeps track of which shop the signed-in member belongs to and carries shop, invitation, role and
 * staff changes to the backend. Reads go through _read as table queries, while changes go through
 * _call or _run as remote procedure calls, depending on whether the answer matters. The membership
 * answer is also stored in the preferences under two keys per user id: readStanding writes both,
 * hasShop falls back on one when the network fails, and memberShop answers from the stored values.
 * Creating or joining a shop must succeed on the backend before _rememberMembership touches those
 * keys.
 */
#include "core/services/shop_service.h"

#include "core/rules/business_type_config.h"
#include "core/services/member_session.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/sync_engine.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "platform/preferences.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

namespace {

// After creating or joining a shop: the member has one now, and the profile row names it.
QCoro::Task<> _rememberMembership()
{
    const QString userId = MemberSession::userId();
    if (userId.isEmpty())
        co_return;
    // The yes is stored before the read, so when hasShop then fails on the network it finds this
    // value and answers true instead of throwing. The shop id is still filled in by a read that
    // succeeds.
    Preferences::store().setValue(ShopService::kHasShopPrefix + userId, true);
    try {
        co_await ShopService::hasShop();
    } catch (...) {
        // Not read now: the shop is not known on this device yet, so no write is queued for
        // it until a later read names it.
    }
}

// Turns an answer that is not a JSON text, null included, into a StateError naming the backend
// function. An empty text passes through.
QString _textAnswer(const QJsonValue& answer, const char* function)
{
    if (!answer.isString())
        throw StateError(QStringLiteral("%1 did not answer a text").arg(QLatin1String(function)));
    return answer.toString();
}

// The joined shop's name from the join's answer. The join has happened whatever the answer's
// shape: a text is the name; a row (or a list of rows) gives its shop_name or name; anything
// else gives an empty name rather than a failure.
QString _joinedShopName(const QJsonValue& answer)
{
    if (answer.isString())
        return answer.toString();
    // An empty list is harmless: first() then gives an undefined value, toObject() an empty row,
    // and the loop finds no key.
    const QJsonObject row = answer.isArray() ? answer.toArray().first().toObject() : answer.toObject();
    // shop_name wins over name, but a value that is not a text is passed over: {"shop_name": null,
    // "name": "Corner"} gives "Corner".
    for (const char* key : {"shop_name", "name"}) {
        const QJsonValue name = row.value(QLatin1String(key));
        if (name.isString())
            return name.toString();
    }
    return QString();
}

// The function name is held as a bare pointer across the wait, so callers must pass text that
// outlives the task, such as the literals used below.
QCoro::Task<QJsonValue> _call(const char* function, QJsonObject args = {})
{
    co_return co_await MemberSession::client().rpc(QLatin1String(function), args);
}

// A call whose answer is not used.
QCoro::Task<> _run(const char* function, QJsonObject args)
{
    co_await MemberSession::client().rpc(QLatin1String(function), args);
}

// Table and parameters are taken by value because callers such as listRoles return the task
// without awaiting it; references to their temporaries would dangle once they return.
QCoro::Task<Rows> _read(QString table, BackendClient::Params params)
{
    const QJsonValue answer = co_await MemberSession::client().restGet(table, params);
    co_return Db::rowsOf(answer, table);
}

}  // namespace

QCoro::Task<MemberStanding> ShopService::readStanding()
{
    // Taken once, before the network wait, so the answer is stored under the member it was asked
    // for even if the session changes meanwhile.
    const QString userId = MemberSession::userId();
    if (userId.isEmpty())
        co_return MemberStanding{};
    const BackendClient::Params params{{QStringLiteral("select"), QStringLiteral("shop_id,is_active")},
                                       {QStringLiteral("id"), QStringLiteral("eq.") + userId},
                                       {QStringLiteral("limit"), QStringLiteral("1")}};
    // A failure here or in rowsOf leaves through the exception before anything is stored, so the
    // earlier stored answers stay intact.
    const QJsonValue answer = co_await MemberSession::client().restGet(QStringLiteral("profiles"), params);
    const Rows rows = Db::rowsOf(answer, QStringLiteral("profiles"));
    // No profile row is treated like a row without values: no shop and not active.
    const Row row = rows.isEmpty() ? Row() : rows.first();
    const QJsonValue shop = row.value(QStringLiteral("shop_id"));
    const QString shopId = shop.isNull() || shop.isUndefined() ? QString() : RowValue::text(shop);
    const QJsonValue active = row.value(QStringLiteral("is_active"));
    MemberStanding standing;
    if (!shopId.isEmpty())
        standing.shopId = shopId;
    // A missing or null is_active counts as active, but only together with a shop. Shop "s1" with
    // null gives true, shop "s1" with false gives false, and no shop gives false even when
    // is_active is true.
    standing.active = standing.shopId && (active.isNull() || active.isUndefined() || active.toBool());
    // The shop first: cut short between the two, a stored yes never stands beside the shop of
    // an earlier answer.
    Preferences::put(kMemberShopPrefix + userId, shopId.isEmpty() ? QVariant() : QVariant(shopId));
    Preferences::put(kHasShopPrefix + userId, standing.shopId.has_value());
    co_return standing;
}

QCoro::Task<bool> ShopService::hasShop()
{
    const QString userId = MemberSession::userId();
    if (userId.isEmpty())
        co_return false;
    // Kept outside the handler so that the same exception can be examined and, without a stored
    // answer, rethrown unchanged.
    std::exception_ptr failure;
    try {
        QCoro::Task<MemberStanding> reading = readStanding();
        const MemberStanding standing = co_await std::move(reading);
        co_return standing.shopId.has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    if (ConnectivityService::isNetworkError(failure)) {
        // isValid() separates a stored no from nothing stored: the first is answered as false, the
        // second lets the failure go on to the caller.
        const QVariant stored = Preferences::store().value(kHasShopPrefix + userId);
        if (stored.isValid())
            co_return stored.toBool();
    }
    std::rethrow_exception(failure);
}

// Both keys have to go together. If only the shop id were removed, a remaining yes would send
// memberShop on to the shop of the local copy.
void ShopService::clearHasShopCache(const QString& userId)
{
    Preferences::store().remove(kHasShopPrefix + userId);
    Preferences::store().remove(kMemberShopPrefix + userId);
}

std::optional<QString> ShopService::memberShop(const QString& userId)
{
    if (userId.isEmpty())
        return std::nullopt;
    // A stored shop id is enough by itself; the has_shop entry is consulted only when this one is
    // missing or empty.
    const QString shop = Preferences::store().value(kMemberShopPrefix + userId).toString();
    if (!shop.isEmpty())
        return shop;
    // Kept by an earlier version of the app, which stored only that the member has a shop: the
    // local copy's shop is theirs when a sync has filled the copy since it was last emptied. A
    // sign-out and leaving a shop empty it, and a sync runs only for the signed-in member's own
    // shop, so another member's shop never passes. Anything less is not known until the server
    // is read once.
    if (Preferences::store().value(kHasShopPrefix + userId).toBool())
        return SyncEngine::shopSyncedHere();
    return std::nullopt;
}

QCoro::Task<> ShopService::createShop(QString shopName, std::optional<QString> phone, std::optional<QString> address,
                                      BusinessType businessType)
{
    // An absent value is sent as an explicit JSON null, so the argument names stay the same for
    // every call. An empty but present text is sent as an empty text.
    const auto orNull = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    QJsonObject args;
    args.insert(QStringLiteral("p_shop_name"), shopName);
    args.insert(QStringLiteral("p_phone"), orNull(phone));
    args.insert(QStringLiteral("p_address"), orNull(address));
    args.insert(QStringLiteral("p_business_type"), kBusinessTypes().value(businessType).dbKey);
    // When the backend refuses, the exception leaves here and no membership is remembered.
    co_await _run("create_shop_and_admin", args);
    co_await _rememberMembership();
}

QCoro::Task<QString> ShopService::joinShopWithInvite(QString code)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_code"), code);
    const QJsonValue answer = co_await _call("join_shop_with_invite", args);
    // The membership is remembered before the name is looked at, because the join already stands
    // on the backend whatever its answer looks like.
    co_await _rememberMembership();
    co_return _joinedShopName(answer);
}

QCoro::Task<QString> ShopService::getOrCreateInviteCode()
{
    // The name is given twice: once to make the call, once for the error message of _textAnswer.
    co_return _textAnswer(co_await _call("get_or_create_shop_invite"), "get_or_create_shop_invite");
}

QCoro::Task<> ShopService::revokeInviteCode() { return _run("revoke_shop_invite", {}); }

QCoro::Task<Rows> ShopService::getInviteJoins()
{
    return _read(QStringLiteral("shop_invite_joins"), {{QStringLiteral("select"), QStringLiteral("user_id,code,joined_at")},
                                                       {QStringLiteral("order"), QStringLiteral("joined_at.desc")},
                                                       {QStringLiteral("limit"), QStringLiteral("10")}});
}

QCoro::Task<Rows> ShopService::listRoles()
{
    return _read(QStringLiteral("shop_roles"), {{QStringLiteral("select"), QStringLiteral("id,name,permissions,is_builtin,is_default,sort_order")},
                                                {QStringLiteral("order"), QStringLiteral("sort_order.asc")}});
}

// No shop filter is sent, so the backend decides which profiles come back. nullslast puts members
// without an e-mail address at the end of the descending order.
QCoro::Task<Rows> ShopService::listStaff()
{
    return _read(QStringLiteral("profiles"),
                 {{QStringLiteral("select"),
                   QStringLiteral("id,email,role,full_name,is_active,position_title,permissions,role_id,created_at")},
                  {QStringLiteral("order"), QStringLiteral("email.desc.nullslast")}});
}

// Counts on this side from one role_id per profile: the ids r1, r1, r2 and an empty one give {r1:
// 2, r2: 1}. A role nobody holds is absent from the map rather than present with 0.
QCoro::Task<QMap<QString, int>> ShopService::staffRoleCounts()
{
    const BackendClient::Params params{{QStringLiteral("select"), QStringLiteral("role_id")}};
    const Rows rows = co_await _read(QStringLiteral("profiles"), params);
    QMap<QString, int> counts;
    for (const Row& row : rows) {
        const QString roleId = RowValue::text(row.value(QStringLiteral("role_id")));
        if (!roleId.isEmpty())
            ++counts[roleId];
    }
    co_return counts;
}

QCoro::Task<QString> ShopService::createRole(QString name, PermissionMap permissions)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_name"), name.trimmed());
    args.insert(QStringLiteral("p_permissions"), StaffAccess::permissionJson(permissions));
    const QJsonValue answer = co_await _call("create_shop_role", args);
    // The id is converted by RowValue::text, so the strict text check of _textAnswer does not
    // apply here.
    co_return RowValue::text(answer);
}

// Name and permissions are both sent on each update, so a caller changing one must pass the
// current value of the other.
QCoro::Task<> ShopService::updateRole(QString roleId, QString name, PermissionMap permissions)
{
    return _run("update_shop_role", QJsonObject{{QStringLiteral("p_role_id"), roleId},
                                                   {QStringLiteral("p_name"), name.trimmed()},
                                                   {QStringLiteral("p_permissions"), StaffAccess::permissionJson(permissions)}});
}

QCoro::Task<> ShopService::deleteRole(QString roleId)
{
    return _run("delete_shop_role", QJsonObject{{QStringLiteral("p_role_id"), roleId}});
}

QCoro::Task<> ShopService::setDefaultRole(std::optional<QString> roleId)
{
    return _run("set_shop_default_role",
                QJsonObject{{QStringLiteral("p_role_id"), roleId ? QJsonValue(*roleId) : QJsonValue(QJsonValue::Null)}});
}

QCoro::Task<> ShopService::assignRole(QString userId, QString roleId, bool clearOverrides)
{
    return _run("set_staff_role_assignment", QJsonObject{{QStringLiteral("p_user_id"), userId},
                                                            {QStringLiteral("p_role_id"), roleId},
                                                            {QStringLiteral("p_clear_overrides"), clearOverrides}});
}

QCoro::Task<> ShopService::setStaffPermissions(QString userId, PermissionMap permissions, QString positionTitle)
{
    // Trimmed before the test for empty: "  Cashier " is sent as "Cashier", and a title of spaces
    // becomes JSON null.
    const QString title = positionTitle.trimmed();
    return _run("set_staff_permissions", QJsonObject{{QStringLiteral("p_user_id"), userId},
                                                        {QStringLiteral("p_permissions"), StaffAccess::permissionJson(permissions)},
                                                        {QStringLiteral("p_position_title"), title.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(title)}});
}

// The role text is passed on as given; no check on this side limits it to the known values.
QCoro::Task<> ShopService::setStaffRole(QString userId, QString role)
{
    return _run("set_staff_role", QJsonObject{{QStringLiteral("p_user_id"), userId}, {QStringLiteral("p_role"), role}});
}

QCoro::Task<> ShopService::setStaffActive(QString userId, bool active)
{
    return _run("set_staff_active", QJsonObject{{QStringLiteral("p_user_id"), userId}, {QStringLiteral("p_active"), active}});
}

// Sends the request and nothing more: the membership stored on this device changes at the next
// readStanding or clearHasShopCache.
QCoro::Task<> ShopService::removeStaff(QString userId)
{
    return _run("remove_staff", QJsonObject{{QStringLiteral("p_user_id"), userId}});
}
