#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class CardListView;

// Paints the cards of CardListView from CardRoles (see card_row.h), in the house look: a rounded
// card with a thin border, a leading circle holding an icon, a picture or initials, the title in
// bold accent with an optional pill, subtitle lines (the first in the main text colour, the rest
// grey), at the right a badge (or a column of pills) above the row buttons or the trailing text,
// or a progress ring, or (for an editable card) the box of its editor. A muted card takes the muted surface and grey text. The unfolded
// card of the view grows by its widget's height.
//
// The geometry functions take the item rectangle (option.rect) and say where each part sits, so
// the view's hit testing and the painting agree.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(CardListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card inside the item rectangle.
    static QRect cardRect(const QRect& itemRect);
    // The painted header of the card (all of it unless the card is unfolded).
    QRect headerRect(const QRect& itemRect, const QModelIndex& index) const;
    // Row button i of index, and the editor box.
    QRect buttonRect(const QRect& itemRect, const QModelIndex& index, int button) const;
    QRect editorRect(const QRect& itemRect, const QModelIndex& index) const;
    // Where the unfolded widget sits.
    QRect unfoldRect(const QRect& itemRect, const QModelIndex& index) const;
    // Pill i of the card's right column (CardRoles::PillsRole), empty when there is none.
    QRect pillRect(const QRect& itemRect, const QModelIndex& index, int pill) const;

    // The row button under the mouse, highlighted.
    void setHover(const QModelIndex& index, int button);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    int headerHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    int buttonWidth(const QModelIndex& index, int button) const;
    // The width of the pill column, from the widest pill within its bounds.
    int pillColumnWidth(const QRect& itemRect, const QModelIndex& index) const;

    CardListView* m_view;
    QPersistentModelIndex m_hoverIndex;
    int m_hoverButton = -1;
};
