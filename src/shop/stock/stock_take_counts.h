#pragma once

#include "data/stock_take_line.h"
#include "ground/row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The counts of a stock take: the counted quantity of each counted item, in the order the counts
// were entered (a count cleared and typed again moves to the end). A count is at most nine
// digits, so no count overflows or loses digits on its way.
class StockTakeCounts {
public:
    static constexpr int kMaxDigits = 9;

    // The typed text of a count: empty removes the item; digits (at most nine) set its count.
    // Anything else is refused and changes nothing (false).
    bool set(const QString& itemId, const QString& text);
    void clear();

    bool isEmpty() const { return m_order.isEmpty(); }
    int countedTotal() const { return int(m_order.size()); }
    bool contains(const QString& itemId) const { return m_counts.contains(itemId); }
    double count(const QString& itemId) const { return m_counts.value(itemId); }
    const QStringList& order() const { return m_order; }

    // An item's quantity on hand as the stock take reads it: its "current_qty", 0 when missing.
    static double systemQty(const Row& item);
    // Counted items whose count differs from their quantity on hand.
    int changedTotal(const QHash<QString, Row>& itemsById) const;
    // One line per counted item, in the order of the counts.
    QList<StockTakeLine> lines(const QHash<QString, Row>& itemsById) const;
    // The lines whose count differs.
    QList<StockTakeLine> changedLines(const QHash<QString, Row>& itemsById) const;

private:
    QStringList m_order;
    QHash<QString, double> m_counts;
};
