#pragma once

#include "ground/row.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class StockBalances;

// Readers of the item record (an "items" row) that the catalogue and the sale screen share.
class ItemRow {
public:
    // The key the lists add to each loaded row: the pieces on hand. Never a column, never sent.
    static inline const QString kCurrentQty = QStringLiteral("current_qty");

    static QString id(const Row& item);
    // Soft-deleted: "is_deleted" true (a missing or null flag is not deleted).
    static bool isDeleted(const Row& item);
    // The custom field values; a value that is not a JSON object reads as an empty object.
    static QJsonObject customFields(const Row& item);
    // Pieces per pack, or none when the item has no pack (pack_size below 2, or missing).
    static std::optional<int> packSize(const Row& item);

    // The rows that are not deleted, each with current_qty from the balances. Rows handed over
    // (moved in) that no other list shares take it in place: a big shop's catalogue read from the
    // server is not held twice over while its stock is added.
    static Rows withStock(Rows items, const StockBalances& balances);
    // The row without the keys the lists add on loading, fit to go back into a write.
    static Row forWrite(Row item);
};
