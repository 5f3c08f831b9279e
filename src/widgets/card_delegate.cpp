/*
 * Measures, lays out, paints and edits the cards of a list, one card per model index, with the
 * card's content read from the model through CardRoles. The height comes from headerHeight, which
 * sizeHint turns into a row size and headerRect into the rectangle that places the pills, buttons
 * and editor box. paint asks the same rectangle functions for its places, so a measure changed in
 * one must stay in step with the others. Apart from the view it belongs to, the delegate keeps
 * only the hovered card and button. An unfolded card is made taller by the height of the view's
 * unfolded widget, which is placed under the header.
 */
#include "widgets/card_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "widgets/line_icons.h"
#include "widgets/painted_text.h"

#include <optional>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QTextBoundaryFinder>

namespace {

// Sizes in pixels, shared by measuring and painting. The small literal gaps in headerHeight (10
// above the title, 2 after a subtitle line, 8 under the buttons) recur in the rectangle functions
// and in paint, and have to change together with them.
constexpr int kCardDelegateCardMarginX = 12;
constexpr int kCardDelegateCardMarginY = 5;
constexpr int kCardDelegatePad = 12;
constexpr int kCardDelegateCircle = 40;
constexpr int kCardDelegateButtonH = 30;
constexpr int kCardDelegateIconButtonW = 34;
constexpr int kCardDelegateButtonGap = 4;
constexpr int kCardDelegateEditorW = 104;
constexpr int kCardDelegateEditorH = 36;
constexpr int kCardDelegateRingSize = 20;
constexpr int kCardDelegatePillGap = 4;
constexpr int kCardDelegatePillPadX = 8;
constexpr int kCardDelegatePillColumnMin = 110;
constexpr int kCardDelegatePillColumnMax = 175;

QFont cardDelegateBold(const QFont& base)
{
    QFont f = base;
    f.setBold(true);
    return f;
}

// A font is sized either in points or in pixels, and the unit not in use reads as -1, so the one
// in use is scaled. Pixel sizes are rounded and kept at 9 or more: 14 gives 12, and 10 gives 9.
QFont cardDelegateSmall(const QFont& base)
{
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * 0.85);
    else if (base.pixelSize() > 0)
        f.setPixelSize(std::max(9, int(base.pixelSize() * 0.85 + 0.5)));
    return f;
}

// The subtitle may come as a list or as one text with line breaks. The empty text is caught first
// because splitting it would give one empty line, and the card would grow by that line's height.
QStringList cardDelegateLines(const QModelIndex& index)
{
    const QVariant v = index.data(CardRoles::SubtitleRole);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    const QString s = v.toString();
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char('\n'));
}

QList<CardRowButton> cardDelegateButtons(const QModelIndex& index)
{
    return index.data(CardRoles::ButtonsRole).value<QList<CardRowButton>>();
}

QList<CardPill> cardDelegatePills(const QModelIndex& index)
{
    return index.data(CardRoles::PillsRole).value<QList<CardPill>>();
}

QFont cardDelegatePillFont(const QFont& base)
{
    return cardDelegateBold(cardDelegateSmall(base));
}

// The pills' height: the tallest line among the card's pill texts, and room around it.
int cardDelegatePillHeight(const QFont& base, const QList<CardPill>& pills)
{
    // One height serves all pills of a card, so pillRect can find a pill by multiplying its number
    // by a fixed step.
    const QFont font = cardDelegatePillFont(base);
    int line = QFontMetrics(font).height();
    for (const CardPill& pill : pills)
        line = std::max(line, PaintedText::lineHeight(font, pill.text));
    return line + 6;
}

// The height of the title's line.
int cardDelegateTitleHeight(const QFont& base, const QModelIndex& index)
{
    return PaintedText::lineHeight(cardDelegateBold(base), index.data(Qt::DisplayRole).toString());
}

// The first two letters of the initials, each with its marks (a Myanmar letter keeps its vowel
// signs and medials).
QString cardDelegateInitials(const QString& text)
{
    // toNextBoundary returns -1 at the end of the text, so a text of one letter stops after the
    // first round with that letter, and an empty text gives an empty result.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int n = 0; n < 2; ++n) {
        const qsizetype next = letters.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

bool cardDelegateHasLead(const QModelIndex& index)
{
    return index.data(CardRoles::IconRole).isValid() || !index.data(CardRoles::IconTextRole).toString().isEmpty() ||
           index.data(Qt::DecorationRole).isValid();
}

// A valid progress value is enough for a ring, even at 0. The ring takes the place of the buttons:
// buttonRect gives no rectangles while it shows.
bool cardDelegateHasRing(const QModelIndex& index)
{
    return index.data(CardRoles::BusyRole).toBool() || index.data(CardRoles::ProgressRole).isValid();
}

bool cardDelegateEditable(const QModelIndex& index)
{
    return index.flags().testFlag(Qt::ItemIsEditable);
}

} // namespace

// The view is also the QObject parent, so the delegate is deleted with it.
CardDelegate::CardDelegate(CardListView* view) : QStyledItemDelegate(view), m_view(view) {}

// The margins are inside the item's rectangle, so two cards in a column stand 10 pixels apart, 5
// from each. sizeHint adds the same vertical margins back.
QRect CardDelegate::cardRect(const QRect& itemRect)
{
    return itemRect.adjusted(kCardDelegateCardMarginX, kCardDelegateCardMarginY, -kCardDelegateCardMarginX, -kCardDelegateCardMarginY);
}

// The height of the card without its margins and without the unfolded widget. The title and
// subtitle lines give a first value, and the lead and the right column can only raise it. With a
// title line of 20 and one subtitle line of 18 it is 10 + 20 + 10 + 18 + 2 = 60; a card with
// buttons then needs 10 + 20 + 6 + 30 + 8 = 74.
int CardDelegate::headerHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int title = cardDelegateTitleHeight(option.font, index);
    int h = 10 + title + 10;
    for (const QString& line : cardDelegateLines(index))
        h += PaintedText::lineHeight(option.font, line) + 2;
    if (cardDelegateHasLead(index))
        h = std::max(h, kCardDelegateCircle + 20);
    // Only the first case that fits is counted: the editor box, then buttons or a ring, then
    // pills. The order follows paint, where an editable card shows neither buttons nor pills.
    if (cardDelegateEditable(index))
        h = std::max(h, kCardDelegateEditorH + 20);
    else if (!cardDelegateButtons(index).isEmpty() || cardDelegateHasRing(index))
        h = std::max(h, 10 + title + 6 + kCardDelegateButtonH + 8);
    else if (const QList<CardPill> pills = cardDelegatePills(index); !pills.isEmpty()) {
        // Read once: a model makes its pills afresh on every ask, and a long list asks for
        // every card's height.
        const QString trailingText = index.data(CardRoles::TrailingRole).toString();
        const bool trailing = !trailingText.isEmpty();
        // Two pills of height 20 without a trailing text need 10 + 2 * 24 + 8 = 66. A trailing
        // text under the pills adds its own line and 2 pixels.
        h = std::max(h, 10 + int(pills.size()) * (cardDelegatePillHeight(option.font, pills) + kCardDelegatePillGap) +
                            (trailing ? PaintedText::lineHeight(option.font, trailingText) + 2 : 0) + 8);
    }
    return h;
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The optional lets the object be made only under the condition below and still live to the
    // end of the function, so that it is in place while headerHeight measures the lines.
    std::optional<PaintedText::WholeScriptLines> alike;
    if (PaintedText::sizesAlike(option.widget))
        alike.emplace();
    int h = headerHeight(option, index) + 2 * kCardDelegateCardMarginY;
    // Only the unfolded card pays for the widget. A header of 60 makes a row of 70; with a widget
    // 200 high it becomes 70 + 200 + 12 = 282. The minimum height is compared as well, since a
    // widget without a size hint of its own reports -1.
    if (m_view && index.isValid() && index == m_view->unfoldedIndex()) {
        if (QWidget* w = m_view->unfoldedWidget())
            h += std::max(w->sizeHint().height(), w->minimumHeight()) + kCardDelegatePad;
    }
    // Before the view has laid its items out the option's rectangle may have no width, and 300
    // stands in for it.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 300, h);
}

// Callers have only a rectangle and an index, so the option is rebuilt here with the view's font,
// the one thing headerHeight reads from it. Should paint or sizeHint get an option with another
// font, the header would no longer match the row. The height is capped at the card's, so the
// header never reaches below the card.
QRect CardDelegate::headerRect(const QRect& itemRect, const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.font = m_view ? m_view->font() : QFont();
    const QRect card = cardRect(itemRect);
    return QRect(card.left(), card.top(), card.width(), std::min(card.height(), headerHeight(option, index)));
}

// Takes what the header leaves of the card, less the padding at the bottom. In a row sized by
// sizeHint this is exactly the widget's height: the card is header + widget + 12, and the header
// and the 12 are taken off again.
QRect CardDelegate::unfoldRect(const QRect& itemRect, const QModelIndex& index) const
{
    const QRect card = cardRect(itemRect);
    const QRect header = headerRect(itemRect, index);
    return QRect(card.left() + kCardDelegatePad, header.bottom() + 1, card.width() - 2 * kCardDelegatePad, card.bottom() - header.bottom() - kCardDelegatePad);
}

// The width kept free for the pills: that of the widest pill, but at most 40% of the card, itself
// held between 110 and 175. An item 400 wide has a card of 376 and a bound of 150; one 250 wide
// has a card of 226, where 40% would be 90, so the bound is 110. Without pills it is 0.
int CardDelegate::pillColumnWidth(const QRect& itemRect, const QModelIndex& index) const
{
    const QList<CardPill> pills = cardDelegatePills(index);
    if (pills.isEmpty())
        return 0;
    const QFontMetrics pm(cardDelegatePillFont(m_view ? m_view->font() : QFont()));
    int widest = 0;
    for (const CardPill& pill : pills)
        widest = std::max(widest, pm.horizontalAdvance(pill.text) + 2 * kCardDelegatePillPadX + 2);
    const int bound = std::clamp(int(cardRect(itemRect).width() * 0.4), kCardDelegatePillColumnMin, kCardDelegatePillColumnMax);
    return std::min(widest, bound);
}

// Pills are stacked downwards from 10 pixels under the header's top and aligned at the right, each
// as wide as its text up to the column's width. A number out of range or an editable card gives an
// empty rectangle.
QRect CardDelegate::pillRect(const QRect& itemRect, const QModelIndex& index, int pill) const
{
    const QList<CardPill> pills = cardDelegatePills(index);
    if (pill < 0 || pill >= pills.size() || cardDelegateEditable(index))
        return {};
    const QFont base = m_view ? m_view->font() : QFont();
    const QFontMetrics pm(cardDelegatePillFont(base));
    const int column = pillColumnWidth(itemRect, index);
    const int w = std::min(column, pm.horizontalAdvance(pills.at(pill).text) + 2 * kCardDelegatePillPadX + 2);
    const int h = cardDelegatePillHeight(base, pills);
    const QRect header = headerRect(itemRect, index);
    const int right = header.right() - kCardDelegatePad;
    // QRect::right() is the last pixel inside the rectangle, not the one after it, hence the + 1
    // when a left edge is counted back from it. buttonRect and editorRect do the same.
    return QRect(right - w + 1, header.top() + 10 + pill * (h + kCardDelegatePillGap), w, h);
}

// An icon number of 0 or more makes an icon button of fixed width; a negative one makes a text
// button, measured in the small font that paint uses, with 10 pixels at each side.
int CardDelegate::buttonWidth(const QModelIndex& index, int button) const
{
    const QList<CardRowButton> buttons = cardDelegateButtons(index);
    if (button < 0 || button >= buttons.size())
        return 0;
    const CardRowButton& b = buttons.at(button);
    if (b.icon >= 0)
        return kCardDelegateIconButtonW;
    const QFontMetrics fm(cardDelegateSmall(m_view ? m_view->font() : QFont()));
    return fm.horizontalAdvance(b.text) + 20;
}

// Button 0 is the rightmost. The rectangle is empty for a number out of range and on a card whose
// right side holds the editor box or the ring.
QRect CardDelegate::buttonRect(const QRect& itemRect, const QModelIndex& index, int button) const
{
    const QList<CardRowButton> buttons = cardDelegateButtons(index);
    if (button < 0 || button >= buttons.size() || cardDelegateEditable(index) || cardDelegateHasRing(index))
        return {};
    const QRect header = headerRect(itemRect, index);
    // Buttons sit right to left along the header's bottom right.
    int right = header.right() - kCardDelegatePad + 4;
    // Each button before this one moves it left by that button's width and the gap: after one icon
    // button, by 34 + 4 = 38.
    for (int i = 0; i < button; ++i)
        right -= buttonWidth(index, i) + kCardDelegateButtonGap;
    const int w = buttonWidth(index, button);
    return QRect(right - w + 1, header.bottom() - 8 - kCardDelegateButtonH + 1, w, kCardDelegateButtonH);
}

// paint draws the resting box here and updateEditorGeometry puts the live editor here, so the
// editor covers the box exactly when editing starts.
QRect CardDelegate::editorRect(const QRect& itemRect, const QModelIndex& index) const
{
    if (!cardDelegateEditable(index))
        return {};
    const QRect header = headerRect(itemRect, index);
    return QRect(header.right() - kCardDelegatePad - kCardDelegateEditorW + 1, header.center().y() - kCardDelegateEditorH / 2, kCardDelegateEditorW, kCardDelegateEditorH);
}

// Returns at once when nothing changed, so repeated calls for the same button cost no repaint.
// Otherwise both the card left and the card entered are repainted: the old one would keep its
// highlight if it were skipped. An invalid index clears the hover.
void CardDelegate::setHover(const QModelIndex& index, int button)
{
    if (QPersistentModelIndex(index) == m_hoverIndex && button == m_hoverButton)
        return;
    const QModelIndex old = m_hoverIndex;
    m_hoverIndex = index;
    m_hoverButton = button;
    if (m_view) {
        if (old.isValid())
            m_view->update(old);
        if (index.isValid())
            m_view->update(index);
    }
}

// The right column is painted before the texts because it decides their room: rightEdge and
// badgeWidth limit the title, lowerRight limits the subtitle lines. Moving the title or the
// subtitle up would leave them with limits not yet worked out.
void CardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppColors colors = AppColors::inForce();
    const bool muted = index.data(CardRoles::MutedRole).toBool();
    const QColor surface = muted ? colors.mutedCardBg() : colors.cardBg();
    const QColor text = ColorMath::readableOn(surface, QColor::fromRgba(0xFF1A1A1A));
    const QColor grey = ColorMath::withAlpha(text, ColorMath::isDarkSurface(surface) ? 0.70 : 0.66);
    // On a muted card grey replaces the accent, so the title and the ordinary buttons fade with
    // the rest.
    const QColor accent = muted ? grey : colors.tunedForCard(colors.accentColor());

    // Paired with the restore at the end. The view paints its items with one painter, so a pen,
    // font or brush left behind would show in the next card; an early return added in between must
    // restore too.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    p->setPen(focused ? QPen(colors.accentColor(), 2) : QPen(colors.chipBorder(), 1));
    p->setBrush(surface);
    // The half-pixel inset puts the middle of a 1 pixel pen on the middle of the pixels. Without
    // it the antialiased line would be spread over two rows of pixels and look blurred. The other
    // rounded boxes below are inset for the same reason.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRect header = headerRect(option.rect, index);
    const QFont base = option.font;
    const QFont bold = cardDelegateBold(base);
    const QFont small = cardDelegateSmall(base);
    const QFontMetrics bm(bold);
    const QFontMetrics fm(base);
    const int titleHeight = cardDelegateTitleHeight(base, index);

    // The leading circle: a picture, an icon or initials.
    int textLeft = header.left() + kCardDelegatePad + 2;
    if (cardDelegateHasLead(index)) {
        const QRect circle(header.left() + kCardDelegatePad, header.center().y() - kCardDelegateCircle / 2, kCardDelegateCircle, kCardDelegateCircle);
        QColor iconColor = index.data(CardRoles::IconColorRole).value<QColor>();
        if (!iconColor.isValid())
            iconColor = colors.accentColor();
        if (muted)
            iconColor = grey;
        const QVariant decoration = index.data(Qt::DecorationRole);
        // A picture wins over an icon, and an icon over initials. The picture may be a QIcon,
        // which is asked for the circle's size, or a pixmap.
        if (decoration.isValid()) {
            const QPixmap pix = decoration.typeId() == QMetaType::QIcon
                                    ? decoration.value<QIcon>().pixmap(kCardDelegateCircle, kCardDelegateCircle)
                                    : decoration.value<QPixmap>();
            QPainterPath clip;
            clip.addEllipse(QRectF(circle));
            // The clip is kept to this inner save and restore; otherwise all that is painted later
            // would be cut to the circle.
            p->save();
            p->setClipPath(clip);
            // scaled() counts in the pixmap's own pixels, so the size is multiplied by the pixel
            // ratio. At a ratio of 2 the 40 pixel circle gets 80 pixels, and the picture stays
            // sharp on a dense screen.
            p->drawPixmap(circle, pix.scaled(circle.size() * pix.devicePixelRatio(), Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation));
            p->restore();
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(colors.statusFill(iconColor));
            p->drawEllipse(circle);
            const QVariant icon = index.data(CardRoles::IconRole);
            if (icon.isValid()) {
                LineIcons::paint(*p, LineIcons::Icon(icon.toInt()), QRectF(circle).adjusted(10, 10, -10, -10),
                                 colors.tunedForCard(iconColor));
            } else {
                p->setFont(bold);
                p->setPen(colors.tunedForCard(iconColor));
                PaintedText::draw(*p, circle, Qt::AlignCenter, cardDelegateInitials(index.data(CardRoles::IconTextRole).toString()));
            }
        }
        // right() is the circle's last pixel, so 13 leaves a gap of 12 before the text.
        textLeft = circle.right() + 13;
    }

    // The right column: the editor box, or the badge above the buttons or ring.
    const bool editable = cardDelegateEditable(index);
    int rightEdge = header.right() - kCardDelegatePad;
    int lowerRight = rightEdge; // where the subtitle lines end
    const QString badge = index.data(CardRoles::BadgeRole).toString();
    int badgeWidth = 0;
    if (editable) {
        const QRect box = editorRect(option.rect, index);
        p->setPen(QPen(colors.chipBorder(), 1));
        p->setBrush(colors.chipBg());
        p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QString value = index.data(CardRoles::EditTextRole).toString();
        p->setFont(value.isEmpty() ? base : bold);
        p->setPen(value.isEmpty() ? ColorMath::withAlpha(colors.inputTextColor(), 0.5) : colors.inputTextColor());
        const QString shown = value.isEmpty() ? index.data(CardRoles::EditPlaceholderRole).toString() : value;
        // Elided at the left, so the end of a long value stays readable. The 20 taken off the
        // width are the two insets of 10, which leaves 84 pixels for the text.
        PaintedText::draw(*p, box.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(shown, Qt::ElideLeft, box.width() - 20));
        const QString label = index.data(CardRoles::EditLabelRole).toString();
        rightEdge = box.left() - 10;
        if (!label.isEmpty()) {
            p->setFont(small);
            p->setPen(grey);
            const QFontMetrics sm(small);
            const int w = std::min(sm.horizontalAdvance(label) + 2, 120);
            PaintedText::draw(*p, QRect(box.left() - 8 - w, box.top(), w, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                        sm.elidedText(label, Qt::ElideRight, w));
            // 8 pixels between the label and the box, and 8 more between the title and the label.
            // Without a label the title ends 10 pixels before the box.
            rightEdge = box.left() - 16 - w;
        }
        lowerRight = rightEdge;
    } else {
        const QList<CardPill> pills = cardDelegatePills(index);
        const int pillColumn = pillColumnWidth(option.rect, index);
        const QFont pillFont = cardDelegatePillFont(base);
        for (int i = 0; i < pills.size(); ++i) {
            const CardPill& pill = pills.at(i);
            const QRect r = pillRect(option.rect, index, i);
            const QColor c = pill.color.isValid() ? pill.color : colors.accentColor();
            p->setPen(QPen(muted ? grey : colors.statusBorder(c), 1));
            p->setBrush(muted ? QColor(Qt::transparent) : colors.statusFill(c));
            p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2.0, r.height() / 2.0);
            QFont f = pillFont;
            const QRect textBox = r.adjusted(kCardDelegatePillPadX, 0, -kCardDelegatePillPadX, 0);
            if (pill.shrink) {
                // Shrunk to fit: the whole text, smaller.
                while (QFontMetrics(f).horizontalAdvance(pill.text) > textBox.width()) {
                    // A font sized in pixels reports a point size of -1 and so falls to the second
                    // branch. The floors, 5 points and 7 pixels, end the loop even for a text that
                    // can't fit; such a text is then elided when drawn below.
                    if (f.pointSizeF() > 5)
                        f.setPointSizeF(f.pointSizeF() - 0.5);
                    else if (f.pixelSize() > 7)
                        f.setPixelSize(f.pixelSize() - 1);
                    else
                        break;
                }
            }
            p->setFont(f);
            p->setPen(muted ? grey : colors.tunedForCard(c));
            PaintedText::draw(*p, textBox, Qt::AlignCenter, QFontMetrics(f).elidedText(pill.text, Qt::ElideRight, textBox.width()));
        }
        // Pills displace the badge, which is drawn only on a card without them. badgeWidth then
        // carries the column's width, so the title stops before the pills as it would before a
        // badge.
        if (!pills.isEmpty()) {
            badgeWidth = pillColumn;
            lowerRight = rightEdge - pillColumn - 10;
        } else if (!badge.isEmpty()) {
            QColor badgeColor = index.data(CardRoles::BadgeColorRole).value<QColor>();
            if (!badgeColor.isValid())
                badgeColor = colors.successColor();
            badgeWidth = std::min(bm.horizontalAdvance(badge) + 2, header.width() / 2);  // + 2: the advance is rounded down
            p->setFont(bold);
            p->setPen(muted ? grey : colors.tunedForCard(badgeColor));
            PaintedText::draw(*p, QRect(rightEdge - badgeWidth, header.top() + 10, badgeWidth, titleHeight),
                        Qt::AlignRight | Qt::AlignVCenter, bm.elidedText(badge, Qt::ElideLeft, badgeWidth));
        }
        const QList<CardRowButton> buttons = cardDelegateButtons(index);
        if (cardDelegateHasRing(index)) {
            // Centred on the height where buttons would stand: 8 pixels up from the header's
            // bottom, then half a button's height.
            const QRect ring(rightEdge - kCardDelegateRingSize - 6, header.bottom() - 8 - kCardDelegateButtonH / 2 - kCardDelegateRingSize / 2, kCardDelegateRingSize,
                             kCardDelegateRingSize);
            const QVariant progress = index.data(CardRoles::ProgressRole);
            if (progress.isValid()) {
                p->setPen(QPen(colors.statusBorder(colors.accentColor()), 2.5));
                p->setBrush(Qt::NoBrush);
                p->drawEllipse(ring);
                p->setPen(QPen(colors.accentColor(), 2.5, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arcs in sixteenths of a degree, from three o'clock and
                // counterclockwise. 90 * 16 therefore starts at the top, and the negative span
                // runs clockwise: a progress of 0.25 gives -1440, a quarter turn. Clamping keeps a
                // value outside 0 to 1 from drawing less than nothing or more than a full circle.
                p->drawArc(ring, 90 * 16, -int(std::clamp(progress.toDouble(), 0.0, 1.0) * 360 * 16));
            } else {
                p->setPen(QPen(colors.accentColor(), 2.5, Qt::SolidLine, Qt::RoundCap));
                p->setBrush(Qt::NoBrush);
                // With no progress value the ring is a fixed three-quarter arc without a track
                // behind it.
                p->drawArc(ring, 90 * 16, -270 * 16);
            }
            lowerRight = ring.left() - 10;
        } else if (!buttons.isEmpty()) {
            for (int i = 0; i < buttons.size(); ++i) {
                const CardRowButton& b = buttons.at(i);
                const QRect r = buttonRect(option.rect, index, i);
                QColor c = b.danger ? colors.tunedForCard(colors.dangerColor()) : accent;
                // Comes after the danger colour and overrides it, so a disabled button looks the
                // same whatever it does. The hover below also asks for an enabled button, so a
                // disabled one is not highlighted.
                if (!b.enabled)
                    c = ColorMath::withAlpha(grey, 0.45);
                const bool hover = b.enabled && m_hoverIndex == index && m_hoverButton == i;
                p->setPen(b.icon >= 0 ? Qt::NoPen : QPen(colors.statusBorder(c), 1));
                p->setBrush(hover ? colors.statusFill(c) : QColor(Qt::transparent));
                p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
                if (b.icon >= 0) {
                    LineIcons::paint(*p, LineIcons::Icon(b.icon), QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18), c);
                } else {
                    p->setFont(small);
                    p->setPen(c);
                    PaintedText::draw(*p, r, Qt::AlignCenter, b.text);
                }
                // The buttons run leftwards, so after the loop this stands 8 pixels before the
                // leftmost one, unless the pills already set a tighter limit.
                lowerRight = std::min(lowerRight, r.left() - 8);
            }
        } else {
            // The trailing text shows only on a card with neither ring nor buttons. With pills it
            // goes under the last one, in their column, where headerHeight has kept a line for it;
            // without pills it stands beside the subtitle and takes at most a third of the header.
            const QString trailing = index.data(CardRoles::TrailingRole).toString();
            if (!trailing.isEmpty() && !pills.isEmpty()) {
                p->setFont(base);
                p->setPen(grey);
                const QRect last = pillRect(option.rect, index, int(pills.size()) - 1);
                PaintedText::draw(*p, QRect(rightEdge - pillColumn, last.bottom() + 3, pillColumn, PaintedText::lineHeight(base, trailing)),
                            Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(trailing, Qt::ElideLeft, pillColumn));
            } else if (!trailing.isEmpty()) {
                p->setFont(base);
                p->setPen(grey);
                const int w = std::min(fm.horizontalAdvance(trailing) + 2, header.width() / 3);
                PaintedText::draw(*p, QRect(rightEdge - w, header.top() + 12 + titleHeight, w, PaintedText::lineHeight(base, trailing)),
                            Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(trailing, Qt::ElideLeft, w));
                lowerRight = rightEdge - w - 10;
            }
        }
    }

    // Title and its pill.
    const QString tag = index.data(CardRoles::TagRole).toString();
    const QFontMetrics sm(small);
    const int tagWidth = tag.isEmpty() ? 0 : sm.horizontalAdvance(tag) + 14;
    const int titleRight = (editable ? rightEdge : rightEdge - (badgeWidth ? badgeWidth + 12 : 0));
    // The tag's room is taken off first, so a long title is elided and the tag still follows it.
    // With the text starting at 78, a right limit of 300 and a tag of 40, the title gets 300 - 78
    // - 48 = 174. The floor of 20 keeps the width positive on a very narrow card.
    const int titleWidth = std::max(20, titleRight - textLeft - (tagWidth ? tagWidth + 8 : 0));
    const QString title = bm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleWidth);
    p->setFont(bold);
    p->setPen(muted ? grey : accent);
    PaintedText::draw(*p, QRect(textLeft, header.top() + 10, titleWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!tag.isEmpty()) {
        QColor tagColor = index.data(CardRoles::TagColorRole).value<QColor>();
        if (!tagColor.isValid())
            tagColor = colors.warningColor();
        // Placed by the width of the elided title, not of its full text, so the tag follows what
        // is really shown.
        const QRect pill(textLeft + bm.horizontalAdvance(title) + 8, header.top() + 11 + (titleHeight - bm.height()) / 2, tagWidth, bm.height() - 2);
        p->setPen(QPen(colors.statusBorder(tagColor), 1));
        p->setBrush(colors.statusFill(tagColor));
        p->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p->setFont(small);
        p->setPen(colors.tunedForCard(tagColor));
        PaintedText::draw(*p, pill, Qt::AlignCenter, tag);
    }

    // Subtitle lines.
    const QStringList lines = cardDelegateLines(index);
    const QVariantList lineColors = index.data(CardRoles::SubtitleColorsRole).toList();
    p->setFont(base);
    // The title starts at 10, and 2 pixels separate it from the first line. Each line then moves y
    // on by its height and 2, the same step headerHeight adds per line.
    int y = header.top() + 12 + titleHeight;
    for (int i = 0; i < lines.size(); ++i) {
        // The list of colours may be shorter than the lines. A line without a valid colour falls
        // back to the text colour if it is the first and to grey otherwise; on a muted card all
        // lines are grey, whatever colours the model gives.
        QColor c = i < lineColors.size() ? lineColors.at(i).value<QColor>() : QColor();
        c = c.isValid() && !muted ? colors.tunedForCard(c) : (i == 0 && !muted ? text : grey);
        p->setPen(c);
        // The first line runs beside the badge; the others end before the buttons.
        const int right = i == 0 && !editable && badgeWidth == 0 ? lowerRight : lowerRight;
        const int lineHeight = PaintedText::lineHeight(base, lines.at(i));
        PaintedText::draw(*p, QRect(textLeft, y, std::max(10, right - textLeft), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(lines.at(i), Qt::ElideRight, std::max(10, right - textLeft)));
        y += lineHeight + 2;
    }
    p->restore();
}

// The editor belongs to the parent widget and the validator to the editor, so neither needs
// deleting here. The object name has to match the selector in the style sheet below, or the editor
// loses its look.
QWidget* CardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("cardEditor"));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setPlaceholderText(index.data(CardRoles::EditPlaceholderRole).toString());
    const QString pattern = index.data(CardRoles::EditPatternRole).toString();
    if (!pattern.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    const AppColors colors = AppColors::inForce();
    edit->setStyleSheet(QStringLiteral("QLineEdit#cardEditor { background: %1; color: %2; border: 2px solid %3;"
                                       " border-radius: 8px; padding: 0 8px; font-weight: 700; }")
                            .arg(colors.chipBg().name(QColor::HexArgb), colors.inputTextColor().name(QColor::HexArgb),
                                 colors.accentColor().name(QColor::HexArgb)));
    return edit;
}

// The view may ask for this again while the editor is open, when the model's data changes. Text
// the user has already changed is kept; setText clears the modified mark, so an untouched editor
// goes on following the model.
void CardDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (!edit->isModified())
            edit->setText(index.data(CardRoles::EditTextRole).toString());
    }
}

// The text is written under Qt::EditRole but read back through EditTextRole, so a model has to
// answer both for the new value to show.
void CardDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

// The unfolded widget is placed through here too and is told apart by its pointer; any other
// editor goes over the card's box.
void CardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_view && editor == m_view->unfoldedWidget())
        editor->setGeometry(unfoldRect(option.rect, index));
    else
        editor->setGeometry(editorRect(option.rect, index));
}

bool CardDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Enter writes the value and moves on to the next editable card.
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The commit has to come before the close, since closing gives the editor up and its
            // text with it. EditNextItem makes the view open the next editor. Returning true ends
            // the key press here, so the base class does not handle Enter a second time; other
            // keys, such as Tab and Escape, go on to it.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
