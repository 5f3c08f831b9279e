#pragma once

#include "ground/row.h"

#include <QAbstractListModel>
#include <QVector>

// The item breakdown's cards for CardListView, computed row by row as the view asks: a cart
// icon, the item name, "day • Qty: n", the revenue at the right and, for the admin, the profit
// under it. Holds the report rows and the positions shown, in order.
class AdvancedReportRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(Rows rows, QVector<int> shown, bool admin);
    void setShown(QVector<int> shown);
    void setAdmin(bool admin);
    const Row& rowAt(int shownRow) const { return m_rows[m_shown[shownRow]]; }
    const QVector<int>& shown() const { return m_shown; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Rows m_rows;
    QVector<int> m_shown;
    bool m_admin = false;
};
