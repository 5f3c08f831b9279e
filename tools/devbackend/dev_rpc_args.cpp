/*
 * Turns loosely typed JSON arguments into the text, flags, times and row keys that the RPC
 * handlers store. flag, textOrNull, timeOrNow and identityKey go through text(), so its rules on
 * blanks and numbers decide theirs too. References to identity rows are resolved by identityKey,
 * which falls back on the _client_uuids table: rememberClientUuid fills it, and keyOfClientUuid
 * looks a UUID up within the caller's shop.
 */
#include "dev_rpc_args.h"

#include "dev_backend.h"
#include "dev_numbers.h"
#include "dev_store.h"

#include <QUuid>

#include <cmath>

namespace {

const QString kLocalPrefix = QStringLiteral("local:");

void ensureClientUuidTable(DevStore& store)
{
    // Both the writer and the reader create it on demand, so a lookup before the first remembered
    // identifier finds an empty table, not an error. The key includes shop and table, so the same
    // UUID can stand for a different row in each.
    store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _client_uuids (shop_id TEXT NOT NULL, tbl TEXT NOT NULL, "
                              "client_uuid TEXT NOT NULL, pk TEXT NOT NULL, PRIMARY KEY (shop_id, tbl, client_uuid))"));
}

}  // namespace

QString DevRpcArgs::text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Below 9e15 a double holds whole numbers exactly and they fit qint64, so 12.0 gives "12"
        // and can serve as a key; 0.1 gives "0.10000000000000001", since 17 digits bring back the
        // same double.
        return std::floor(d) == d && std::abs(d) < 9e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QJsonValue DevRpcArgs::valueOrNull(const QJsonObject& args, const QString& key)
{
    const QJsonValue v = args.value(key);
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

QJsonValue DevRpcArgs::textOrNull(const QJsonObject& args, const QString& key)
{
    const QString t = text(args, key);
    return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

std::optional<double> DevRpcArgs::number(const RpcContext& ctx, const QJsonObject& args, const QString& key)
{
    Q_UNUSED(ctx);
    return DevNumbers::numeric(args.value(key));
}

bool DevRpcArgs::flag(const QJsonObject& args, const QString& key)
{
    const QJsonValue v = args.value(key);
    if (v.isBool())
        return v.toBool();
    // Numbers pass through text(), so 1 is true and 2 is false; null, missing and unknown words
    // are false.
    const QString t = text(args, key).toLower();
    return t == u"true" || t == u"t" || t == u"1";
}

QJsonValue DevRpcArgs::timeOrNow(const QJsonObject& args, const QString& key)
{
    const QString t = text(args, key);
    return t.isEmpty() ? QJsonValue(DevTime::format(DevTime::nowMicros())) : QJsonValue(t);
}

void DevRpcArgs::refuse(const RpcContext& ctx, const char* marker, const QString& message)
{
    ctx.refuse(400, QStringLiteral("P0001"), QLatin1String(marker) + QStringLiteral(": ") + message);
}

QString DevRpcArgs::keyForm(const QString& name)
{
    return name.trimmed().toLower();
}

std::optional<qint64> DevRpcArgs::identityKey(RpcContext& ctx, const QString& table, const QJsonValue& ref)
{
    const QString t = text(ref);
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // Numbers are tried first; 3.7 or a number too large for qint64 fails here, is no UUID either,
    // and is refused below.
    if (ok)
        return n;
    const QString uuid = t.startsWith(kLocalPrefix) ? t.mid(kLocalPrefix.size()) : t;
    if (QUuid::fromString(uuid).isNull())
        ctx.refuse(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type bigint: \"%1\"").arg(t));
    return keyOfClientUuid(ctx, table, uuid);
}

QJsonValue DevRpcArgs::identityKeyOrNull(RpcContext& ctx, const QString& table, const QJsonValue& ref)
{
    const auto key = identityKey(ctx, table, ref);
    return key ? QJsonValue(*key) : QJsonValue(QJsonValue::Null);
}

// clientUuid has to be the bare form, since identityKey strips "local:" before it looks.
// Remembering the same UUID again replaces its key.
void DevRpcArgs::rememberClientUuid(RpcContext& ctx, const QString& table, const QString& clientUuid, qint64 key)
{
    if (clientUuid.isEmpty())
        return;
    ensureClientUuidTable(ctx.store());
    ctx.store().exec(QStringLiteral("INSERT OR REPLACE INTO _client_uuids (shop_id, tbl, client_uuid, pk) VALUES (?, ?, ?, ?)"),
                     {ctx.shopId(), table, clientUuid, QString::number(key)});
}

std::optional<qint64> DevRpcArgs::keyOfClientUuid(RpcContext& ctx, const QString& table, const QString& clientUuid)
{
    if (clientUuid.isEmpty())
        return std::nullopt;
    ensureClientUuidTable(ctx.store());
    const auto hit = ctx.store().query(
        QStringLiteral("SELECT pk FROM _client_uuids WHERE shop_id = ? AND tbl = ? AND client_uuid = ?"),
        {ctx.shopId(), table, clientUuid});
    if (hit.isEmpty())
        return std::nullopt;
    return hit.first().value(0).toLongLong();
}

QJsonValue DevRpcArgs::memberName(const RpcContext& ctx)
{
    const auto profile = ctx.row(QStringLiteral("profiles"), ctx.userId());
    if (!profile)
        return QJsonValue(QJsonValue::Null);
    const QString name = profile->value(QStringLiteral("full_name")).toString().trimmed();
    if (!name.isEmpty())
        return name;
    // Named as the app names a member: the full name, else the e-mail address.
    const QString email = profile->value(QStringLiteral("email")).toString().trimmed();
    return email.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(email);
}
