#pragma once

#include <QStyledItemDelegate>

// Paints one receipt of the history as a card: a receipt icon on a circle tinted with the accent, the
// receipt number (with a "pending sync" mark while its write is queued), customer and payment,
// time and extras, and at the right the total above a print button, or a progress ring while
// that receipt is being printed again. A click on the print button emits printClicked.
class ReceiptCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        DetailRole,
        AmountRole,
        PendingRole,
        BusyRole,
        RowIndexRole,
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the print button of a card drawn in rect sits.
    static QRect printButtonRect(const QRect& rect);
    // True once after a click that hit a print button (the view still reports it as a click on
    // the card).
    bool takeConsumedClick()
    {
        const bool was = m_consumedClick;
        m_consumedClick = false;
        return was;
    }

signals:
    void printClicked(const QModelIndex& index);

private:
    bool m_consumedClick = false;
};
