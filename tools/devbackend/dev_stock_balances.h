#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>

class DevStore;

// Each shop's stock balances, kept as a real backend keeps them: a table with one row per item
// that has movements (its quantity on hand, "IN" less "OUT", and the quantity that left it,
// "OUT"), brought up to date by triggers on the movements table in the same transaction as every
// insert, update and delete, whoever makes it. A read of the balances then costs its own rows,
// and a rolled back write takes its change to the balances with it.
class DevStockBalances {
public:
    // Makes the table and its triggers; a database that had no such table yet gets its balances
    // summed once from the movements it holds.
    static void prepare(DevStore& store);

    // The shop's balances ordered by item id, from offset on, at most limit rows (nothing: all):
    // objects with item_id, qty and sold_qty.
    static QJsonArray page(DevStore& store, const QString& shopId, qint64 offset, std::optional<qint64> limit);

    // One item's quantity on hand (0 for an item without movements).
    static double onHand(DevStore& store, const QString& shopId, const QString& itemId);
};
