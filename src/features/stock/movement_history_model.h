#pragma once

#include "shop/stock/movement_filter.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QVector>

// The movement cards of the history for CardListView, computed row by row as the view asks:
// a download or upload icon, the item name, four lines (category, direction • reason • Qty,
// Amount • time, note, a return's naming the receipt), "REVERSED" on a reversed row, a ring while its reversal runs, else a
// Reverse button on a row that may be reversed.
class MovementHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setShown(QVector<MovementEntry> entries, QVector<int> shown);
    void setShownOnly(QVector<int> shown);
    void setReversing(const QSet<QString>& ids);
    // Whether the member may see cost prices: without, a purchase's amount stands blank ("-").
    void setSeesCost(bool seesCost) { m_seesCost = seesCost; }
    // Sale movement id to receipt number: a return's note names its receipt by these (only
    // "Return" until its receipt is known), as the exports do.
    void setReceipts(QHash<QString, QString> receiptBySale);
    const QHash<QString, QString>& receipts() const { return m_receiptBySale; }
    const QVector<MovementEntry>& entries() const { return m_entries; }
    const QVector<int>& shown() const { return m_shown; }
    const MovementEntry& entryAt(int row) const { return m_entries[m_shown[row]]; }

    static bool canReverse(const MovementEntry& entry, const QSet<QString>& reversing);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVector<MovementEntry> m_entries;
    QVector<int> m_shown;
    QSet<QString> m_reversing;
    bool m_seesCost = false;
    QHash<QString, QString> m_receiptBySale;
};
