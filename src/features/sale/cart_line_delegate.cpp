/*
 * Draws a cart line as a card and turns mouse events on it into signals that carry the row number.
 * Painting and clicking both take their geometry from partRect(), so what is drawn and what reacts
 * stay in the same place. The texts come from the model's roles; the delegate itself keeps only
 * the interactive flag and the double-click flag. sizeHint() and paint() must agree on the heights
 * of the note and warning lines.
 */
#include "features/sale/cart_line_delegate.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/color_math.h"
#include "widgets/line_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace {

// The gap below a card belongs to its row: sizeHint() adds it, while paint() and editorEvent() cut
// it off again. All three must use the same value.
constexpr int kCartCardGap = 8;
constexpr int kCartCardBase = 92;
constexpr int kCartCardExtraLine = 20;

QPixmap cartLinePhoto(const QString& path)
{
    if (path.isEmpty())
        return {};
    // QPixmapCache is shared by the whole application, so the prefix keeps these thumbnails apart
    // from other entries under the same path.
    const QString key = QStringLiteral("cartline:") + path;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage image(path);
    // A file that cannot be read is not cached, so it is tried again at the next paint.
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image.scaled(72, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

}  // namespace

QRect CartLineDelegate::partRect(const QRect& card, Part part)
{
    // With the card's left edge at 0, left is 12: Decrease starts at 58, the quantity has the 48
    // pixels from 88, Increase starts at 136 and Price at 176.
    const int left = card.left() + 12;
    switch (part) {
    case Part::Remove:
        return QRect(card.right() - 40, card.top() + 8, 32, 32);
    case Part::Decrease:
        return QRect(left + 46, card.top() + 50, 30, 30);
    case Part::Increase:
        return QRect(left + 46 + 30 + 48, card.top() + 50, 30, 30);
    case Part::Price: {
        const int x = left + 46 + 30 + 48 + 30 + 10;
        // On a very narrow card the width stops at 0 instead of going negative.
        return QRect(x, card.top() + 50, qMax(0, card.right() - 10 - x), 30);
    }
    case Part::None:
        break;
    }
    return {};
}

CartLineDelegate::Part CartLineDelegate::partAt(const QRect& card, const QPoint& pos)
{
    // The order does not matter, since the parts do not overlap: Remove ends above the row of the
    // other three, and those stand side by side.
    for (Part part : {Part::Remove, Part::Decrease, Part::Increase, Part::Price}) {
        if (partRect(card, part).contains(pos))
            return part;
    }
    return Part::None;
}

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row is 100 high with neither line, 120 with a note or a warning and 140 with both, gap
    // included.
    int h = kCartCardBase;
    if (!index.data(NoteRole).toString().isEmpty())
        h += kCartCardExtraLine;
    if (!index.data(WarningRole).toString().isEmpty())
        h += kCartCardExtraLine;
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, h + kCartCardGap);
}

void CartLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -kCartCardGap);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel border on whole pixels, so antialiasing does not
    // blur its straight edges.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter->fillPath(path, cardBg());
    painter->setPen(QPen(chipBorder(), 1));
    painter->drawPath(path);

    const QColor primary = primaryText();
    const QColor secondary = secondaryText();
    const QColor controls = m_interactive ? accentColor() : ColorMath::withAlpha(secondary, 0.4);
    const int left = card.left() + 12;

    // Photo, or the box mark in its place.
    const QRect photo(left, card.top() + 8, 36, 36);
    QPainterPath photoPath;
    photoPath.addRoundedRect(QRectF(photo), 8, 8);
    const QPixmap pixmap = cartLinePhoto(index.data(PhotoPathRole).toString());
    if (!pixmap.isNull()) {
        // The inner save and restore confine the clip to the photo; without them the rest of the
        // card would be clipped too.
        painter->save();
        painter->setClipPath(photoPath);
        painter->drawPixmap(photo, pixmap);
        painter->restore();
    } else {
        painter->fillPath(photoPath, chipBg());
        LineIcons::paint(*painter, LineIcons::Icon::Inventory, QRectF(photo).adjusted(8, 8, -8, -8), secondary);
    }

    // Name, bold, elided before the remove button.
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(primary);
    // The name ends 48 pixels before the card's right edge, 8 short of the remove button, which
    // starts at 40.
    const QRect nameRect(left + 46, card.top() + 8, card.right() - 48 - (left + 46), 32);
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(bold).elidedText(index.data(NameRole).toString(), Qt::ElideRight, nameRect.width()));
    LineIcons::paint(*painter, LineIcons::Icon::Close, QRectF(partRect(card, Part::Remove)).adjusted(7, 7, -7, -7),
                     m_interactive ? dangerColor() : ColorMath::withAlpha(dangerColor(), 0.4));

    // Quantity row.
    painter->setFont(option.font);
    for (Part part : {Part::Decrease, Part::Increase}) {
        const QRectF r = QRectF(partRect(card, part)).adjusted(2, 2, -2, -2);
        painter->setPen(QPen(controls, 1.6));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(r);
        const QPointF c = r.center();
        painter->drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
        if (part == Part::Increase)
            painter->drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));
    }
    const QRect dec = partRect(card, Part::Decrease);
    painter->setFont(bold);
    painter->setPen(primary);
    // QRect::right() is the last pixel inside, so the + 1 starts the text right after the button,
    // and its 48 pixels end where Increase begins.
    painter->drawText(QRect(dec.right() + 1, dec.top(), 48, dec.height()), Qt::AlignCenter, index.data(QtyRole).toString());
    painter->setFont(option.font);
    const QRect price = partRect(card, Part::Price);
    // The text leaves 22 pixels for the edit mark, but a click on the mark still counts, because
    // the hit test uses the whole Price rect.
    const QRect priceText = price.adjusted(0, 0, -22, 0);
    painter->setPen(secondary);
    painter->drawText(priceText, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(index.data(PriceTextRole).toString(), Qt::ElideRight, priceText.width()));
    LineIcons::paint(*painter, LineIcons::Icon::Edit, QRectF(price.right() - 18, price.center().y() - 8, 16, 16), controls);

    // The first extra line starts 82 below the card's top (92 - 6 - 4). y moves down only after a
    // note, so a warning alone takes the note's place, as sizeHint() assumes.
    int y = card.top() + kCartCardBase - 6;
    const QFont small = AppFonts::scaled(option.font, 0.85);
    painter->setFont(small);
    const QString note = index.data(NoteRole).toString();
    if (!note.isEmpty()) {
        painter->setPen(secondary);
        const QRect r(left + 46, y - 4, card.right() - 12 - (left + 46), kCartCardExtraLine);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(small).elidedText(note, Qt::ElideRight, r.width()));
        y += kCartCardExtraLine;
    }
    const QString warning = index.data(WarningRole).toString();
    if (!warning.isEmpty()) {
        painter->setPen(warningColor());
        const QRect r(left + 46, y - 4, card.right() - 12 - (left + 46), kCartCardExtraLine);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(small).elidedText(warning, Qt::ElideRight, r.width()));
    }
    painter->restore();
}

bool CartLineDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // A second click soon after the first comes as a double click, and the list does not pass on
    // the release that follows it: on the quantity buttons the double click is that click, so
    // every click counts however fast they come. A release after it, should one arrive, is not
    // counted again.
    if (event->type() == QEvent::MouseButtonPress) {
        // A press begins a new click. Clearing the flag here keeps a double click whose release
        // never came from swallowing this click's release.
        m_doubleClickTaken = false;
    } else if (event->type() == QEvent::MouseButtonDblClick && m_interactive) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QRect card = option.rect.adjusted(0, 0, 0, -kCartCardGap);
            const Part part = partAt(card, mouse->position().toPoint());
            if (part == Part::Decrease || part == Part::Increase) {
                m_doubleClickTaken = true;
                emit adjustClicked(index.row(), part == Part::Increase ? 1 : -1);
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease && m_doubleClickTaken) {
        m_doubleClickTaken = false;
        return true;
    }
    // Single clicks act on release, at the release position. Handled clicks return true and stop
    // here; the rest goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease && m_interactive) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QRect card = option.rect.adjusted(0, 0, 0, -kCartCardGap);
            switch (partAt(card, mouse->position().toPoint())) {
            case Part::Remove: emit removeClicked(index.row()); return true;
            case Part::Decrease: emit adjustClicked(index.row(), -1); return true;
            case Part::Increase: emit adjustClicked(index.row(), 1); return true;
            case Part::Price: emit priceClicked(index.row()); return true;
            case Part::None: break;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
