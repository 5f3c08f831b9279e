/*
 * Keeps one draft per member in the preferences, as the JSON text of a cart snapshot. Loading,
 * saving and removing all build the same key and do nothing when there is no member. Saving an
 * empty cart clears the entry, so an old draft does not come back after the cart is emptied.
 */
#include "shop/sales/cart_draft_store.h"

#include "platform/preferences.h"

#include <QSettings>

#include <exception>
#include <utility>

namespace {

const QString kDraftKey = QStringLiteral("stock_out_active_cart");

}  // namespace

CartDraftStore::CartDraftStore(QString memberId) : m_memberId(std::move(memberId)) {}

QString CartDraftStore::key() const
{
    return m_memberId.isEmpty() ? kDraftKey : kDraftKey + QLatin1Char('_') + m_memberId;
}

std::optional<CartSnapshot> CartDraftStore::load() const
{
    if (m_memberId.isEmpty())
        return std::nullopt;
    try {
        const QVariant value = Preferences::store().value(key());
        if (!value.isValid())
            return std::nullopt;
        return CartSnapshot::fromJson(value.toString().toUtf8());
    } catch (const std::exception&) {
        // A store that throws counts as having no draft, so the sale screen can start empty.
        return std::nullopt;
    }
}

void CartDraftStore::save(const CartSnapshot& snapshot) const
{
    if (m_memberId.isEmpty())
        return;
    try {
        QSettings& store = Preferences::store();
        // Only the lines decide this: a snapshot with a customer or discount but no lines is
        // removed too.
        if (snapshot.lines.isEmpty())
            store.remove(key());
        else
            store.setValue(key(), QString::fromUtf8(snapshot.toJson()));
        store.sync();
    } catch (const std::exception&) {
        // A draft that cannot be written is given up silently; the sale itself is unharmed.
    }
}

void CartDraftStore::remove() const
{
    if (m_memberId.isEmpty())
        return;
    QSettings& store = Preferences::store();
    store.remove(key());
    store.sync();
}
