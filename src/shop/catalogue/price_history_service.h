#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The two price histories of an item: what it was bought for (its stock-in movements with a
// cost, through the query facade, so offline from the local copy) and how its sale price
// changed (the backend's item_price_history, read straight from the backend: it needs the
// network). Newest first, at most 200 rows each.
class PriceHistoryService {
public:
    static constexpr int kLimit = 200;

    static QCoro::Task<Rows> loadPurchases(QString itemId);
    static QCoro::Task<Rows> loadSellPrices(QString itemId);

    // A purchase card's change: its cost less the next older purchase's; none for the oldest.
    static std::optional<double> purchaseChange(const Rows& rows, int index);
    // A sale-price card's change: new_price less old_price; none without old_price.
    static std::optional<double> sellChange(const Row& row);
};
