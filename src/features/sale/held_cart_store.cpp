/*
 * Keeps the held carts as one JSON text in the shared preferences. Nothing is cached: load()
 * parses the stored text afresh, and save() replaces the whole list, so adding a cart means
 * loading, appending and saving.
 */
#include "features/sale/held_cart_store.h"

#include "features/sale/ordered_json.h"
#include "platform/preferences.h"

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
    // Member "7" gives "stock_out_held_carts_7".
    return m_memberId.isEmpty() ? kHeldCartsKey : kHeldCartsKey + QLatin1Char('_') + m_memberId;
}

QList<CartSnapshot> HeldCartStore::load() const
{
    QSettings& store = Preferences::store();
    if (!m_memberId.isEmpty() && store.contains(kHeldCartsKey)) {
        // The first member to load takes over the bare list; a member with a list of their own
        // keeps it unmerged, and the bare one is dropped.
        if (!store.contains(key()))
            store.setValue(key(), store.value(kHeldCartsKey));
        store.remove(kHeldCartsKey);
        store.sync();
    }
    QList<CartSnapshot> out;
    const QByteArray text = store.value(key()).toString().toUtf8();
    if (text.trimmed().isEmpty())
        return out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // The unreadable text stays stored until the next save overwrites it.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    for (const QJsonValue& v : doc.array()) {
        // Other elements are skipped, so [{}, 5] gives one cart.
        if (v.isObject())
            out.append(CartSnapshot::fromObject(v.toObject()));
    }
    return out;
}

void HeldCartStore::save(const QList<CartSnapshot>& carts) const
{
    QList<QByteArray> items;
    items.reserve(carts.size());
    for (const CartSnapshot& cart : carts)
        items.append(cart.toJson());
    QSettings& store = Preferences::store();
    store.setValue(key(), QString::fromUtf8(OrderedJson::array(items)));
    store.sync();
}
