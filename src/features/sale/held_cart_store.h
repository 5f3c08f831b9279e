#pragma once

#include "features/sale/cart_snapshot.h"

#include <QList>
#include <QString>

// The held carts in the preferences, per member: a JSON array of snapshots, oldest first, under
// "stock_out_held_carts_<member id>" ("stock_out_held_carts" without a member). Every write is
// synchronous: the store is synced before it returns.
class HeldCartStore {
public:
    explicit HeldCartStore(QString memberId);

    QString key() const;
    // The held carts. With a member, a list left under the bare key is first moved to the
    // member's key (unless the member already has one) and the bare key removed. Anything
    // unreadable gives an empty list.
    QList<CartSnapshot> load() const;
    // Writes the list (an empty list is written as "[]"). A failure of the store reaches the caller.
    void save(const QList<CartSnapshot>& carts) const;

private:
    QString m_memberId;
};
