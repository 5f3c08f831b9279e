#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

void LineIcons::paint(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Icons are drawn on a 24 x 24 grid scaled into rect.
    const double side = qMin(rect.width(), rect.height());
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::Check: {
        pen.setWidthF(2.6);
        painter.setPen(pen);
        QPainterPath p;
        p.moveTo(5, 12.5);
        p.lineTo(10, 17.5);
        p.lineTo(19.5, 7);
        painter.drawPath(p);
        break;
    }
    case Icon::CheckCircle: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 12), 10, 10);
        // The check is cut out of the disc.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        QPen cut(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(cut);
        painter.setBrush(Qt::NoBrush);
        QPainterPath p;
        p.moveTo(7.5, 12.2);
        p.lineTo(10.6, 15.3);
        p.lineTo(16.5, 9.2);
        painter.drawPath(p);
        break;
    }
    case Icon::Search:
    case Icon::SearchOff:
        painter.drawEllipse(QPointF(10, 10), 6, 6);
        painter.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        if (icon == Icon::SearchOff)
            painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Icon::ChevronRight: {
        QPainterPath p;
        p.moveTo(9.5, 6);
        p.lineTo(15.5, 12);
        p.lineTo(9.5, 18);
        painter.drawPath(p);
        break;
    }
    case Icon::ArrowDropDown: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath p;
        p.moveTo(7, 10);
        p.lineTo(17, 10);
        p.lineTo(12, 15);
        p.closeSubpath();
        painter.drawPath(p);
        break;
    }
    case Icon::ClearAll:
        painter.drawLine(QPointF(5, 7), QPointF(19, 7));
        painter.drawLine(QPointF(3, 12), QPointF(17, 12));
        painter.drawLine(QPointF(1, 17), QPointF(15, 17));
        break;
    case Icon::QrScanner: {
        QPainterPath p;
        p.moveTo(3, 8); p.lineTo(3, 3); p.lineTo(8, 3);
        p.moveTo(16, 3); p.lineTo(21, 3); p.lineTo(21, 8);
        p.moveTo(21, 16); p.lineTo(21, 21); p.lineTo(16, 21);
        p.moveTo(8, 21); p.lineTo(3, 21); p.lineTo(3, 16);
        painter.drawPath(p);
        painter.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    }
    case Icon::Lock:
    case Icon::LockOpen: {
        painter.drawRoundedRect(QRectF(4.5, 10.5, 15, 11), 2.5, 2.5);
        QPainterPath shackle;
        if (icon == Icon::Lock) {
            shackle.moveTo(8, 10.5);
            shackle.lineTo(8, 7);
            shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
            shackle.lineTo(16, 10.5);
        } else {
            // Lifted out of the body on the right.
            shackle.moveTo(8, 10.5);
            shackle.lineTo(8, 5);
            shackle.arcTo(QRectF(8, 1, 8, 8), 180, -180);
            shackle.lineTo(16, 6.5);
        }
        painter.drawPath(shackle);
        painter.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    }
    case Icon::Fingerprint: {
        pen.setWidthF(1.6);
        painter.setPen(pen);
        // Concentric arcs open at the bottom, the inner ones shorter.
        for (int i = 0; i < 4; ++i) {
            const double r = 3.0 + 2.6 * i;
            const QRectF box(12 - r, 12.5 - r, 2 * r, 2 * r);
            const int span = 200 + 20 * i;
            painter.drawArc(box, (90 - span / 2) * 16, span * 16);
        }
        painter.drawLine(QPointF(12, 12.5), QPointF(12, 17));
        break;
    }
    }
    painter.restore();
}

QPixmap LineIcons::pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(painter, icon, QRectF(0, 0, size, size), color);
    return pm;
}
