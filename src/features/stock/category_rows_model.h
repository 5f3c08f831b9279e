#pragma once

#include "widgets/card_list_model.h"

// The cards of the category pages. The first draggableRows cards (the saved sub-categories,
// while not searching) can be dragged within the list; a drop asks for the move through
// moveRequested and leaves the cards to the page, which shows the new order.
class CategoryRowsModel : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void setDraggableRows(int count) { m_draggable = count; }
    int draggableRows() const { return m_draggable; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    // A move among the draggable cards: destination counts the positions before the removal.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

signals:
    void moveRequested(int from, int to);

private:
    int m_draggable = 0;
};
