#pragma once

#include "shop/sales/cart_snapshot.h"

#include <QList>
#include <QString>

// The held carts in the preferences, per member: a JSON array of snapshots, oldest first, under
// "stock_out_held_carts_<member id>". Held carts belong to the member who held them: without a
// member nothing is read and nothing written, and a list left under the bare key
// "stock_out_held_carts" by an older build stays where it is rather than going to whichever
// member opens the sale screen first. Every write is synchronous: the store is synced before it
// returns.
class HeldCartStore {
public:
    explicit HeldCartStore(QString memberId);

    QString key() const;
    bool hasMember() const { return !m_memberId.isEmpty(); }
    // The member's held carts; anything unreadable, or no member, gives an empty list.
    QList<CartSnapshot> load() const;
    // Writes the list (an empty list is written as "[]"). Without a member it writes nothing and
    // throws StateError; a store that cannot be written (QSettings::status after the sync)
    // throws StateError too. The caller keeps the carts it could not persist.
    void save(const QList<CartSnapshot>& carts) const;

private:
    QString m_memberId;
};
