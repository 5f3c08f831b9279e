#pragma once

#include "ground/row.h"

#include <QAbstractListModel>
#include <QCache>
#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

// The Stock tab's cards as a list model for CardListView: one card per shown position of the
// page's rows. Nothing is copied per row and nothing is worked out ahead: a card's texts,
// colours and photo are made when the view asks for them, so a list of tens of thousands of
// items costs only what is on screen.
class StockItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // rows must outlive the model's use of them (the page's loaded rows).
    void setSource(const Rows* rows, QList<int> positions, int defaultAlertQty);
    void setUnfoldedId(const std::optional<QString>& id);
    // Texts follow the app language: the page calls this after a language change.
    void refreshAll();

    const Row& rowAt(int row) const;
    // The card of an item id among the shown ones, or -1.
    int rowOfId(const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QPixmap photoFor(const Row& item) const;

    const Rows* m_rows = nullptr;
    QList<int> m_positions;
    int m_defaultAlert = 5;
    std::optional<QString> m_unfolded;
    mutable QCache<QString, QPixmap> m_photos{200};
};
