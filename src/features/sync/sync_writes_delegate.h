#pragma once

#include <QStyledItemDelegate>

class CardDelegate;
class QListView;

// Draws the headings of SyncWritesModel ("Needs your attention" with its explanation, "Waiting
// to sync") and hands every write's card to the view's own card delegate. A heading's
// explanation wraps to the width of the view.
class SyncWritesDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SyncWritesDelegate(CardDelegate* cards, QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The heading's title and explanation boxes within a row of that width.
    QRect titleRect(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const;
    QRect explanationRect(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const;
    int rowWidth(const QStyleOptionViewItem& option) const;

    CardDelegate* m_cards;
    QListView* m_view;
};
