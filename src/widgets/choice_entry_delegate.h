#pragma once

#include <QStyledItemDelegate>

// Paints one entry of the choice sheet: a rounded card with a title, an optional subtitle, and a
// check (the chosen entry) or a chevron at its end.
class ChoiceEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        SelectedRole, // the entry holds the current value
        EntryIndexRole,
    };
    static constexpr int kGap = 8; // space below each entry

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont titleFont(const QFont& base);
    static QFont subtitleFont(const QFont& base);
};
