#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

class RpcContext;

// Reading the named arguments of the stand-in's RPC functions the way the hosted database casts
// them, and the references between rows that those functions follow. Bad input refuses with the
// database's codes (400 / 22P02).
class DevRpcArgs {
public:
    // Trimmed text; null and missing are empty; whole numbers have no fraction.
    static QString text(const QJsonValue& value);
    static QString text(const QJsonObject& args, const QString& key) { return text(args.value(key)); }
    // The value as given; missing is null.
    static QJsonValue valueOrNull(const QJsonObject& args, const QString& key);
    // The value or text null when it is blank (for nullable text columns).
    static QJsonValue textOrNull(const QJsonObject& args, const QString& key);
    // A number, or its text; nothing when null, missing or blank.
    static std::optional<double> number(const RpcContext& ctx, const QJsonObject& args, const QString& key);
    static bool flag(const QJsonObject& args, const QString& key);  // true, or text "true"/"t"/"1"
    // A time argument, or the current time when it is blank.
    static QJsonValue timeOrNow(const QJsonObject& args, const QString& key);

    // Refuses as the hosted functions raise: 400 / P0001 with the marker at the start of the
    // message ("ITEM_NOT_FOUND: no item with id ...").
    [[noreturn]] static void refuse(const RpcContext& ctx, const char* marker, const QString& message);

    // The calling member's name as rows keep it (receipts, restock lines): the profile's full
    // name, else the part of the e-mail before "@"; null when the member has no profile row.
    static QJsonValue memberName(const RpcContext& ctx);

    // The lower-cased trimmed form under which names are compared.
    static QString keyForm(const QString& name);

    // The key of an identity row (suppliers, customers, categories, subcategories) that a
    // reference names: a whole number or its text, or a device-made identifier ("local:" and a
    // UUID, or the bare UUID) whose creation this backend has answered. Nothing for an empty
    // reference or an unknown device-made identifier. A key is returned without checking
    // that the row exists (the foreign keys do that).
    static std::optional<qint64> identityKey(RpcContext& ctx, const QString& table, const QJsonValue& ref);
    // The same as a JSON value: the key, or null.
    static QJsonValue identityKeyOrNull(RpcContext& ctx, const QString& table, const QJsonValue& ref);
    // Remembers which row a device-made identifier's creation made; found again by identityKey.
    static void rememberClientUuid(RpcContext& ctx, const QString& table, const QString& clientUuid, qint64 key);
    static std::optional<qint64> keyOfClientUuid(RpcContext& ctx, const QString& table, const QString& clientUuid);
};
