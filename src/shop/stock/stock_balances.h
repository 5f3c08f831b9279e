#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>

// The pieces on hand and the pieces sold of every item at one moment, by item id as text. An
// item without movements is absent and reads 0. Made only by StockBalanceService; a
// default-made value is empty and not exact.
class StockBalances {
public:
    StockBalances() = default;

    const QHash<QString, double>& qty() const { return m_qty; }
    const QHash<QString, double>& soldQty() const { return m_soldQty; }
    // True when the figures came from the backend function, or from a local scan after a
    // completed sync that ended without an error; false when they may miss movements.
    bool exact() const { return m_exact; }

    // The pieces on hand of the item id, in any form (a missing or null id is the empty text);
    // 0 for an item without movements.
    double operator[](const QJsonValue& itemId) const;
    double operator[](const QString& itemId) const { return m_qty.value(itemId, 0.0); }
    double sold(const QString& itemId) const { return m_soldQty.value(itemId, 0.0); }

private:
    friend class StockBalanceService;
    friend class ItemCatalogue;
    StockBalances(QHash<QString, double> qty, QHash<QString, double> soldQty, bool exact)
        : m_qty(std::move(qty)), m_soldQty(std::move(soldQty)), m_exact(exact) {}

    QHash<QString, double> m_qty;
    QHash<QString, double> m_soldQty;
    bool m_exact = false;
};
