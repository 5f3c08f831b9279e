/*
 * Keeps one member's held carts as a single JSON text in the preferences. load and save build the
 * same key from the member id, and both stop early when it is empty: load with an empty list, save
 * with an exception. save replaces the whole stored list, so the caller must pass the carts that
 * are to stay as well as a new one.
 */
#include "shop/sales/held_cart_store.h"

#include "ground/failures.h"
#include "platform/preferences.h"
#include "shop/sales/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <utility>

namespace {

const QString kHeldCartsKey = QStringLiteral("stock_out_held_carts");

}  // namespace

HeldCartStore::HeldCartStore(QString memberId) : m_memberId(std::move(memberId)) {}

QString HeldCartStore::key() const
{
    return m_memberId.isEmpty() ? kHeldCartsKey : kHeldCartsKey + QLatin1Char('_') + m_memberId;
}

QList<CartSnapshot> HeldCartStore::load() const
{
    QList<CartSnapshot> out;
    if (m_memberId.isEmpty())
        return out;
    QSettings& store = Preferences::store();
    const QByteArray text = store.value(key()).toString().toUtf8();
    if (text.trimmed().isEmpty())
        return out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    for (const QJsonValue& v : doc.array()) {
        // An element that is not an object is skipped by itself; the other carts still load, in
        // their stored order.
        if (v.isObject())
            out.append(CartSnapshot::fromObject(v.toObject()));
    }
    return out;
}

void HeldCartStore::save(const QList<CartSnapshot>& carts) const
{
    if (m_memberId.isEmpty())
        throw StateError(QStringLiteral("No member is signed in: held carts cannot be kept"));
    QList<QByteArray> items;
    items.reserve(carts.size());
    // Each cart's text is joined as written, since rebuilding it through QJsonObject would sort
    // its keys.
    for (const CartSnapshot& cart : carts)
        items.append(cart.toJson());
    QSettings& store = Preferences::store();
    store.setValue(key(), QString::fromUtf8(OrderedJson::array(items)));
    if (!Preferences::save())
        throw StateError(QStringLiteral("The held carts could not be saved on this device"));
}
