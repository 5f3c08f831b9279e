#pragma once

#include <QStyledItemDelegate>

// Paints one line of the sale cart as a card: the item's photo, its name (with the pack's label on
// a pack line) and a remove button; the quantity between decrease and increase buttons and
// "× price = amount" with an edit mark; the note and the low-stock warning when there are.
// Clicks on the buttons and on the price text come out as signals; the list's context menu offers
// the same actions (the desktop form of the swipe that removes a line).
class CartLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        QtyRole,        // the quantity as shown
        PriceTextRole,  // "× price = amount"
        NoteRole,
        WarningRole,    // the low-stock warning, or empty
        PhotoPathRole,  // a local photo file, or empty
    };
    enum class Part { None, Remove, Decrease, Increase, Price };

    using QStyledItemDelegate::QStyledItemDelegate;

    // While false (a checkout runs) the buttons are drawn dimmed and clicks do nothing.
    void setInteractive(bool on) { m_interactive = on; }
    bool interactive() const { return m_interactive; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The part of a card of the given rect under pos.
    static Part partAt(const QRect& card, const QPoint& pos);
    // The rects of the parts of a card of the given rect.
    static QRect partRect(const QRect& card, Part part);

signals:
    void removeClicked(int row);
    void adjustClicked(int row, int delta);
    void priceClicked(int row);

private:
    bool m_interactive = true;
    bool m_doubleClickTaken = false;  // the double click counted as a click; its release is not
};
