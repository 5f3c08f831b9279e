#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The roles a card of CardListView is painted from. Any model may answer them; CardListModel
// answers them from a vector of CardRow. A role left empty leaves its part out of the card.
namespace CardRoles {
enum Role {
    // Qt::DisplayRole: the title (bold, first line).
    SubtitleRole = Qt::UserRole + 200, // QStringList (or QString): the lines under the title
    SubtitleColorsRole,                // QVariantList of QColor, one per line (invalid: default)
    IconRole,                          // int, a LineIcons::Icon drawn in the leading circle
    IconColorRole,                     // QColor of the icon (and, lightened, of its circle)
    IconTextRole,                      // QString, initials drawn in the circle when there is no icon
    // Qt::DecorationRole: a QPixmap or QIcon filling the circle (item photos); wins over IconRole.
    BadgeRole,                         // QString at the top right (an amount, a quantity)
    BadgeColorRole,                    // QColor of the badge text (default: success green)
    TrailingRole,                      // QString under the badge when the row has no buttons
    TagRole,                           // QString in a small pill after the title ("REVERSED")
    TagColorRole,                      // QColor of the pill (default: warning)
    ButtonsRole,                       // QList<CardRowButton>: the row buttons, right to left
    BusyRole,                          // bool: a spinning ring replaces the buttons
    ProgressRole,                      // double 0..1: a ring filled that far replaces the buttons
    MutedRole,                         // bool: muted card (deleted, reversed, out of stock...)
    EditTextRole,                      // QString: the editor's value shown in the card's box
    EditPlaceholderRole,               // QString shown in the box while the value is empty
    EditPatternRole,                   // QString: a regular expression every typed value matches
    EditLabelRole,                     // QString: a small label above the box ("Counted")
    KeyRole,                           // the page's own id of the row (any QVariant)
    PillsRole,                         // QList<CardPill>: pills stacked at the top right, one a
                                       // line, in place of the badge; the trailing text follows
};
}

// One row button: an icon button drawn in the card (or a text button when icon < 0), also an
// entry of the card's context menu.
struct CardRowButton {
    QString key;       // handed back by CardListView::buttonClicked
    QString text;      // tooltip, accessible name and context-menu entry
    int icon = -1;     // a LineIcons::Icon, or -1 for a text button showing text
    bool danger = false;
    bool enabled = true;

    bool operator==(const CardRowButton& other) const = default;
};
// One pill of a card's right column: a brand, a price, a warning. The column is at most 40 % of
// the card wide, never narrower than 110 nor wider than 175 pixels; a pill longer than that is
// cut with an ellipsis, or, when shrink is set, drawn in a smaller font until it fits.
struct CardPill {
    QString text;
    QColor color;
    bool shrink = false;

    bool operator==(const CardPill& other) const = default;
};
Q_DECLARE_METATYPE(CardRowButton)
Q_DECLARE_METATYPE(QList<CardRowButton>)
Q_DECLARE_METATYPE(CardPill)
Q_DECLARE_METATYPE(QList<CardPill>)

// A card's content as one value, for CardListModel.
struct CardRow {
    QString title;
    QStringList lines;
    QList<QColor> lineColors;
    int icon = -1;
    QColor iconColor;
    QString iconText;
    QPixmap picture;
    QString badge;
    QColor badgeColor;
    QString trailing;
    QString tag;
    QColor tagColor;
    QList<CardRowButton> buttons;
    bool busy = false;
    double progress = -1; // below 0: no determinate ring
    bool muted = false;
    bool editable = false;
    QString editText;
    QString editPlaceholder;
    QString editPattern;
    QString editLabel;
    QVariant key;
};
