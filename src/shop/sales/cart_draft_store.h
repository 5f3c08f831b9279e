#pragma once

#include "shop/sales/cart_snapshot.h"

#include <QString>

#include <optional>

// The sale screen's unfinished sale in the preferences, per member: one snapshot under
// "stock_out_active_cart_<member id>". Without a member nothing is read or written: a draft
// under the bare key "stock_out_active_cart" would be offered to whoever signs in next. Every
// write is synchronous: the store is synced before it returns.
class CartDraftStore {
public:
    explicit CartDraftStore(QString memberId);

    QString key() const;
    // The stored draft; none when missing, empty, not a JSON object or unreadable.
    std::optional<CartSnapshot> load() const;
    bool hasMember() const { return !m_memberId.isEmpty(); }
    // Stores the snapshot; a snapshot without lines removes the draft instead. Never fails.
    void save(const CartSnapshot& snapshot) const;
    void remove() const;

private:
    QString m_memberId;
};
