/*
 * Draws one icon per call from lines, arcs and curves at fixed coordinates around the centre (12,
 * 12), in the pen and transform the caller has set. An icon without a case draws nothing. The one
 * case that moves the painter's origin saves and restores it, so the painter leaves as it came.
 */
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>

void LineIcons::paintShop(QPainter& painter, Icon icon)
{
    switch (icon) {
    case Icon::Storefront: {
        // Awning with three scallops over a shop body with a door.
        painter.drawPath(path({{4, 4}, {20, 4}, {21.5, 9}, {2.5, 9}}, true));
        // Starting at 180 degrees and running 180 more gives the lower half of each ellipse, so
        // the scallops hang down to y = 7 + 4.5 = 11.5, where the body's walls begin. The third
        // starts at 15.2 rather than 15.1 so that it ends at 21.5, the awning's corner.
        painter.drawArc(QRectF(2.5, 7, 6.3, 4.5), 180 * 16, 180 * 16);
        painter.drawArc(QRectF(8.8, 7, 6.3, 4.5), 180 * 16, 180 * 16);
        painter.drawArc(QRectF(15.2, 7, 6.3, 4.5), 180 * 16, 180 * 16);
        painter.drawPath(path({{4, 11.5}, {4, 20.5}, {20, 20.5}, {20, 11.5}}));
        painter.drawRect(QRectF(9.5, 14.5, 5, 6));
        break;
    }
    case Icon::GroupAdd:
        painter.drawEllipse(QPointF(8, 8), 3, 3);
        painter.drawArc(QRectF(2, 13, 12, 11), 0, 180 * 16);
        painter.drawEllipse(QPointF(14.5, 8.5), 2.4, 2.4);
        painter.drawLine(QPointF(19.5, 12), QPointF(19.5, 18));
        painter.drawLine(QPointF(16.5, 15), QPointF(22.5, 15));
        break;
    // The slash ends on the circle: 9 times the cosine of 45 degrees is about 6.4, and 12 - 6.4 =
    // 5.6.
    case Icon::Block:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(5.6, 5.6), QPointF(18.4, 18.4));
        break;
    // One outline that ends at its starting point (6.5, 3.5), so it needs no closing call.
    case Icon::Phone: {
        QPainterPath p;
        p.moveTo(6.5, 3.5);
        p.lineTo(9.5, 3.5);
        p.lineTo(11, 8);
        p.lineTo(8.8, 9.6);
        p.cubicTo(10, 12, 12, 14, 14.4, 15.2);
        p.lineTo(16, 13);
        p.lineTo(20.5, 14.5);
        p.lineTo(20.5, 17.5);
        p.cubicTo(20.5, 19.5, 19, 20.5, 17.5, 20.5);
        p.cubicTo(10, 20, 4, 14, 3.5, 6.5);
        p.cubicTo(3.5, 5, 4.5, 3.5, 6.5, 3.5);
        painter.drawPath(p);
        break;
    }
    // The left and right halves mirror each other about x = 12. The control points beside (5, 9.5)
    // and (19, 9.5) share its x, which keeps the sides smooth; only the tip at (12, 21.5) is a
    // corner.
    case Icon::Place: {
        QPainterPath pin;
        pin.moveTo(12, 21.5);
        pin.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
        pin.cubicTo(5, 5.5, 8, 2.5, 12, 2.5);
        pin.cubicTo(16, 2.5, 19, 5.5, 19, 9.5);
        pin.cubicTo(19, 12.5, 17, 15.5, 12, 21.5);
        painter.drawPath(pin);
        painter.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    }
    case Icon::Bakery: {
        QPainterPath p;
        p.moveTo(3, 15);
        p.cubicTo(3, 9, 8, 6, 12, 6);
        p.cubicTo(16, 6, 21, 9, 21, 15);
        // A curve does not reach its control points: with these at 17.5 the underside gets down to
        // about 16.9, which is why the two cuts stop at 16.5.
        p.cubicTo(18, 17.5, 6, 17.5, 3, 15);
        painter.drawPath(p);
        painter.drawLine(QPointF(9, 7), QPointF(10, 16.5));
        painter.drawLine(QPointF(15, 7), QPointF(14, 16.5));
        break;
    }
    case Icon::Grocery: {
        painter.drawPath(path({{2.5, 9}, {21.5, 9}, {19, 20}, {5, 20}}, true));
        painter.drawLine(QPointF(8, 9), QPointF(11, 3.5));
        painter.drawLine(QPointF(16, 9), QPointF(13, 3.5));
        painter.drawLine(QPointF(9, 12.5), QPointF(9, 16.5));
        painter.drawLine(QPointF(15, 12.5), QPointF(15, 16.5));
        break;
    }
    case Icon::Medication:
        painter.drawRoundedRect(QRectF(6, 2.5, 12, 4), 1, 1);
        painter.drawRoundedRect(QRectF(5, 6.5, 14, 15), 2, 2);
        painter.drawLine(QPointF(12, 10.5), QPointF(12, 17.5));
        painter.drawLine(QPointF(8.5, 14), QPointF(15.5, 14));
        break;
    case Icon::Settings: {
        for (int i = 0; i < 8; ++i) {
            // Each tooth needs a fresh transform, since translate() and rotate() add to what is
            // there: without the restore the second tooth would turn about (24, 24). Tooth 0 runs
            // from (12, 5) up to (12, 2.5), and tooth 2, turned by 90 degrees, points right.
            painter.save();
            painter.translate(12, 12);
            painter.rotate(i * 45.0);
            painter.drawLine(QPointF(0, -7), QPointF(0, -9.5));
            painter.restore();
        }
        painter.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        painter.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    }
    case Icon::TwoWheeler: {
        painter.drawEllipse(QPointF(5.5, 16), 3.5, 3.5);
        painter.drawEllipse(QPointF(18.5, 16), 3.5, 3.5);
        painter.drawPath(strokes({{{5.5, 16}, {10, 11}, {15, 11}, {18.5, 16}}, {{15, 11}, {13.5, 6.5}, {16.5, 6.5}}, {{10, 11}, {12, 16}}}));
        break;
    }
    case Icon::ShoppingBag: {
        painter.drawRoundedRect(QRectF(4, 7.5, 16, 13.5), 1.5, 1.5);
        // The half circle ends at y = 3 + 8 / 2 = 7, where the two straight ends of the handle
        // take over.
        painter.drawArc(QRectF(8.5, 3, 7, 8), 0, 180 * 16);
        painter.drawLine(QPointF(8.5, 7), QPointF(8.5, 10));
        painter.drawLine(QPointF(15.5, 7), QPointF(15.5, 10));
        break;
    }
    case Icon::Edit: {
        painter.drawPath(path({{4, 20}, {4.8, 16}, {15.5, 5.3}, {18.7, 8.5}, {8, 19.2}}, true));
        // Both ends lie on the shaft's long edges, where x + y is 20.8 and 27.2; move the outline
        // and this line must move with it.
        painter.drawLine(QPointF(13.5, 7.3), QPointF(16.7, 10.5));
        break;
    }
    default:
        break;
    }
}
