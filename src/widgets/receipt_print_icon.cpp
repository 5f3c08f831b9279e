/*
 * Draws a printer as three outlined shapes placed by fractions of the given rectangle, either with
 * a caller's painter or into a pixmap for an icon.
 */
#include "widgets/receipt_print_icon.h"

#include <QPainter>
#include <QPixmap>

void ReceiptPrintIcon::paint(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line thickens with the width but stays at least 1.2: a width of 25 gives 2, while the
    // default icon's 14.4 would give 1.15 and gets 1.2.
    painter.setPen(QPen(color, qMax(1.2, rect.width() / 12.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF& r = rect;
    const double inset = r.width() * 0.2;
    painter.drawRect(QRectF(r.left() + inset, r.top(), r.width() - 2 * inset, r.height() * 0.3));
    painter.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.3, r.width(), r.height() * 0.45), 2, 2);
    painter.drawRect(QRectF(r.left() + inset, r.top() + r.height() * 0.6, r.width() - 2 * inset, r.height() * 0.4));
    painter.restore();
}

QIcon ReceiptPrintIcon::icon(const QColor& color, int size)
{
    QPixmap pixmap(QSize(size, size) * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The margin leaves room for the half of the stroke that falls outside the shapes.
    const double pad = size * 0.1;
    paint(painter, QRectF(pad, pad, size - 2 * pad, size - 2 * pad), color);
    painter.end();
    return QIcon(pixmap);
}
