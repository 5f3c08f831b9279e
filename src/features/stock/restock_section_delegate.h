#pragma once

#include <QStyledItemDelegate>

#include <optional>

class CardDelegate;

// Draws the section headers of RestockListModel and hands every card to the view's own card
// delegate.
class RestockSectionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RestockSectionDelegate(CardDelegate* cards, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CardDelegate* m_cards;
};
