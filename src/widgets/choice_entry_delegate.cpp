/*
 * Measures and paints one card per model row, reading its title, subtitle and selected flag
 * through the roles of the model index. sizeHint() and paint() must agree on the paddings, the 3
 * px between the texts and the gap below the card, because paint() lays everything out inside the
 * rectangle that sizeHint() asked for. Both take their fonts from titleFont() and subtitleFont()
 * for the same reason.
 */
#include "widgets/choice_entry_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "widgets/line_icons.h"
#include "widgets/painted_text.h"

#include <QPainter>

QFont ChoiceEntryDelegate::titleFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(16); // 15.5 px, rounded to whole pixels
    font.setWeight(QFont::Bold);
    return font;
}

QFont ChoiceEntryDelegate::subtitleFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(13); // 12.5 px, rounded
    font.setWeight(QFont::Normal);
    return font;
}

QSize ChoiceEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int title = PaintedText::lineHeight(titleFont(option.font), index.data(TitleRole).toString());
    // The row is at least as tall as the 22 px icon. With a 20 px title and a 16 px subtitle the
    // card is 14 + 22 + 14 + 3 + 16 = 69 px, and the row with its gap is 77.
    int height = 14 + qMax(title, 22) + 14;
    const QString subtitle = index.data(SubtitleRole).toString();
    if (!subtitle.isEmpty())
        height += 3 + PaintedText::lineHeight(subtitleFont(option.font), subtitle);
    return QSize(200, height + kGap);
}

void ChoiceEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on whole pixels, and the bottom edge leaves kGap
    // unpainted as the space between cards.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -kGap - 0.5);
    const bool selected = index.data(SelectedRole).toBool();
    const bool current = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected;
    if (selected) {
        painter->setBrush(ColorMath::withAlpha(accentColor(), 0.14));
        painter->setPen(QPen(accentColor(), 1.0));
    } else {
        painter->setBrush(cardBg());
        // The keyboard's current entry gets a faint accent outline so arrow keys show where they are.
        painter->setPen(current ? QPen(ColorMath::withAlpha(accentColor(), 0.55), 1.0) : Qt::NoPen);
    }
    painter->drawRoundedRect(card, 16, 16);
    // The chosen entry already has an accent outline, so being current as well is shown by a
    // thicker one, drawn 1 px further in with the radius reduced to match.
    if (selected && current) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(accentColor(), 2.0));
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 15, 15);
    }

    const QRectF inner = card.adjusted(16, 14, -16, -14);
    const QRectF iconRect(inner.right() - 22, card.center().y() - 11, 22, 22);
    LineIcons::paint(*painter, selected ? LineIcons::Icon::CheckCircle : LineIcons::Icon::ChevronRight, iconRect,
                     selected ? accentColor() : chipBorder());

    // Leaves out the 22 px icon and 10 px of space before it, so long texts are elided before they
    // reach the icon.
    const double textWidth = inner.width() - 22 - 10;
    const QFont tFont = titleFont(option.font);
    const QFontMetrics tMetrics(tFont);
    const QString subtitle = index.data(SubtitleRole).toString();
    const QFont sFont = subtitleFont(option.font);
    const QFontMetrics sMetrics(sFont);
    const QString title = index.data(TitleRole).toString();
    const int titleHeight = PaintedText::lineHeight(tFont, title);
    const int subtitleHeight = PaintedText::lineHeight(sFont, subtitle);
    // An empty subtitle adds neither its height nor the 3 px, which keeps a lone title centred.
    // With heights of 20 and 16 the block is 39 px and starts 19.5 px above the card's centre.
    const double blockHeight = titleHeight + (subtitle.isEmpty() ? 0 : 3 + subtitleHeight);
    double y = card.center().y() - blockHeight / 2;
    painter->setFont(tFont);
    painter->setPen(primaryText());
    PaintedText::draw(*painter, QRectF(inner.left(), y, textWidth, titleHeight).toRect(), Qt::AlignLeft | Qt::AlignVCenter,
                      tMetrics.elidedText(title, Qt::ElideRight, int(textWidth)));
    if (!subtitle.isEmpty()) {
        y += titleHeight + 3;
        painter->setFont(sFont);
        painter->setPen(secondaryText());
        PaintedText::draw(*painter, QRectF(inner.left(), y, textWidth, subtitleHeight).toRect(), Qt::AlignLeft | Qt::AlignVCenter,
                          sMetrics.elidedText(subtitle, Qt::ElideRight, int(textWidth)));
    }
    painter->restore();
}
