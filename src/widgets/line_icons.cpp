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
    case Icon::CloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 19);
        cloud.cubicTo(3.5, 19, 2, 16.5, 2, 14.5);
        cloud.cubicTo(2, 12, 4, 10.2, 6.3, 10.1);
        cloud.cubicTo(7.2, 6.8, 9.6, 5, 12.5, 5);
        cloud.cubicTo(16, 5, 18.6, 7.6, 18.9, 10.9);
        cloud.cubicTo(21, 11.3, 22.5, 13, 22.5, 15.1);
        cloud.cubicTo(22.5, 17.3, 20.8, 19, 18.5, 19);
        cloud.closeSubpath();
        painter.drawPath(cloud);
        painter.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    case Icon::Mail:
    case Icon::MailRead: {
        if (icon == Icon::Mail) {
            painter.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
            QPainterPath p;
            p.moveTo(3.5, 7);
            p.lineTo(12, 13);
            p.lineTo(20.5, 7);
            painter.drawPath(p);
        } else {
            QPainterPath env;
            env.moveTo(3, 10);
            env.lineTo(12, 4);
            env.lineTo(21, 10);
            env.lineTo(21, 20);
            env.lineTo(3, 20);
            env.closeSubpath();
            painter.drawPath(env);
            painter.drawRect(QRectF(6.5, 7.5, 11, 6));
            QPainterPath fold;
            fold.moveTo(3.5, 10.5);
            fold.lineTo(12, 16);
            fold.lineTo(20.5, 10.5);
            painter.drawPath(fold);
        }
        break;
    }
    case Icon::Lock:
        painter.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        painter.drawArc(QRectF(8, 3.5, 8, 12), 0, 180 * 16);
        painter.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        painter.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
        painter.drawPoint(QPointF(12, 15.5));
        break;
    case Icon::LockReset: {
        painter.drawArc(QRectF(2.5, 2.5, 19, 19), 120 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(3, 6.5);
        head.lineTo(6.6, 5.3);
        head.lineTo(6.4, 9.2);
        painter.drawPath(head);
        painter.drawRoundedRect(QRectF(9, 11.5, 6, 4.5), 0.8, 0.8);
        painter.drawArc(QRectF(10, 8.5, 4, 6), 0, 180 * 16);
        break;
    }
    case Icon::Visibility:
    case Icon::VisibilityOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        painter.drawPath(eye);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == Icon::VisibilityOff)
            painter.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case Icon::ArrowBack:
        painter.drawLine(QPointF(20, 12), QPointF(4.5, 12));
        painter.drawLine(QPointF(4.5, 12), QPointF(11, 5.5));
        painter.drawLine(QPointF(4.5, 12), QPointF(11, 18.5));
        break;
    case Icon::Shield: {
        QPainterPath p;
        p.moveTo(12, 2.5);
        p.lineTo(20, 5.5);
        p.lineTo(20, 11);
        p.cubicTo(20, 16, 16.5, 19.8, 12, 21.5);
        p.cubicTo(7.5, 19.8, 4, 16, 4, 11);
        p.lineTo(4, 5.5);
        p.closeSubpath();
        painter.drawPath(p);
        break;
    }
    case Icon::Help: {
        painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath q;
        q.moveTo(9.2, 9.5);
        q.cubicTo(9.2, 6, 14.8, 6, 14.8, 9.5);
        q.cubicTo(14.8, 11.5, 12, 11.8, 12, 14);
        painter.drawPath(q);
        painter.drawPoint(QPointF(12, 17.3));
        break;
    }
    case Icon::Send: {
        QPainterPath p;
        p.moveTo(3, 11);
        p.lineTo(21, 3);
        p.lineTo(14, 21);
        p.lineTo(11, 13);
        p.closeSubpath();
        painter.drawPath(p);
        painter.drawLine(QPointF(11, 13), QPointF(21, 3));
        break;
    }
    case Icon::OpenInNew: {
        QPainterPath box;
        box.moveTo(11, 4);
        box.lineTo(4, 4);
        box.lineTo(4, 20);
        box.lineTo(20, 20);
        box.lineTo(20, 13);
        painter.drawPath(box);
        painter.drawLine(QPointF(10, 14), QPointF(20, 4));
        painter.drawLine(QPointF(14, 4), QPointF(20, 4));
        painter.drawLine(QPointF(20, 4), QPointF(20, 10));
        break;
    }
    case Icon::SupportAgent:
        painter.drawEllipse(QPointF(12, 11), 5, 5.5);
        painter.drawArc(QRectF(4, 3, 16, 16), 0, 180 * 16);
        painter.drawRoundedRect(QRectF(3, 10, 3, 5), 1, 1);
        painter.drawRoundedRect(QRectF(18, 10, 3, 5), 1, 1);
        painter.drawLine(QPointF(19.5, 15), QPointF(19.5, 17));
        painter.drawLine(QPointF(19.5, 17), QPointF(14, 17.5));
        painter.drawLine(QPointF(6, 21.5), QPointF(18, 21.5));
        break;
    case Icon::LockOpen: {
        painter.drawRoundedRect(QRectF(4.5, 10.5, 15, 11), 2.5, 2.5);
        // The shackle lifted out of the body on the right.
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 5);
        shackle.arcTo(QRectF(8, 1, 8, 8), 180, -180);
        shackle.lineTo(16, 6.5);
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
