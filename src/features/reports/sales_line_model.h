#pragma once

#include "ground/row.h"

#include <QAbstractListModel>

// The sales report's listed lines for a CardListView: the item's name as the title and the
// line's facts (category, barcode, quantity and price, sales and, for the admin, profit,
// payment) as subtitle lines, made only for the rows the view asks about.
class SalesLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SalesLineModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setLines(const Rows& lines, bool isAdmin);
    const Rows& lines() const { return m_lines; }

    // The subtitle lines of one sale line (English only, as the report shows them).
    static QStringList subtitleOf(const Row& line, bool isAdmin);
    static QString titleOf(const Row& line);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Rows m_lines;
    bool m_isAdmin = false;
};
