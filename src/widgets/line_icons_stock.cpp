/*
 * Draws one icon per call from fixed points, with open paths where an edge is shared or left out.
 * An icon without a case draws nothing. Most shapes are outlines, but two cases set a solid brush
 * in the pen's colour for their last small circles and leave it on the painter, so anything drawn
 * afterwards with the same painter must set its own brush.
 */
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>

// The stock-list icons on the 24 x 24 grid; the caller has set the pen.
void LineIcons::paintStock(QPainter& painter, Icon icon)
{
    switch (icon) {
    case Icon::Add:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Icon::Insights:
        painter.drawLine(QPointF(3.5, 20), QPointF(20.5, 20));
        painter.drawLine(QPointF(7, 16.5), QPointF(7, 11));
        painter.drawLine(QPointF(12, 16.5), QPointF(12, 5));
        painter.drawLine(QPointF(17, 16.5), QPointF(17, 8.5));
        break;
    // The arrowhead's corner is the line's last point. TrendingDown is this shape turned over,
    // each y becoming 24 - y (17.5 gives 6.5, 8 gives 16), so change both together.
    case Icon::TrendingUp:
        painter.drawPath(path({{3, 17.5}, {9, 11.5}, {13, 15.5}, {20.5, 8}}));
        painter.drawPath(path({{15, 8}, {20.5, 8}, {20.5, 13.5}}));
        break;
    case Icon::TrendingDown:
        painter.drawPath(path({{3, 6.5}, {9, 12.5}, {13, 8.5}, {20.5, 16}}));
        painter.drawPath(path({{15, 16}, {20.5, 16}, {20.5, 10.5}}));
        break;
    case Icon::Trophy: {
        QPainterPath cup;
        cup.moveTo(7, 4);
        cup.lineTo(17, 4);
        cup.lineTo(17, 9);
        cup.cubicTo(17, 12.5, 14.5, 14.5, 12, 14.5);
        cup.cubicTo(9.5, 14.5, 7, 12.5, 7, 9);
        // Closing draws the left wall, from (7, 9) back up to (7, 4).
        cup.closeSubpath();
        painter.drawPath(cup);
        painter.drawPath(path({{7, 6}, {4, 6}, {4, 8}, {7, 10.5}}));
        painter.drawPath(path({{17, 6}, {20, 6}, {20, 8}, {17, 10.5}}));
        painter.drawLine(QPointF(12, 14.5), QPointF(12, 18));
        painter.drawLine(QPointF(8, 20), QPointF(16, 20));
        painter.drawLine(QPointF(9.5, 18), QPointF(14.5, 18));
        break;
    }
    case Icon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(10.3, 4.2);
        // The quadratic curves round the corners and pass short of their control points: this one
        // peaks at y = (4.2 + 2 * 1.8 + 4.2) / 4 = 3, not at 1.8.
        triangle.quadTo(12, 1.8, 13.7, 4.2);
        triangle.lineTo(21.3, 17.8);
        triangle.quadTo(22.6, 20.5, 19.6, 20.5);
        triangle.lineTo(4.4, 20.5);
        triangle.quadTo(1.4, 20.5, 2.7, 17.8);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(12, 9), QPointF(12, 13.5));
        // Set only after the triangle is drawn, or the whole sign would be filled and hide its
        // mark.
        painter.setBrush(painter.pen().color());
        painter.drawEllipse(QPointF(12, 17), 0.6, 0.6);
        break;
    }
    case Icon::LocalShipping: {
        painter.drawRect(QRectF(2.5, 6, 11, 9.5));
        // The cab is left open at the back, since its ends lie on x = 13.5, the right edge of the
        // load box.
        QPainterPath cab;
        cab.moveTo(13.5, 9);
        cab.lineTo(18, 9);
        cab.lineTo(21.5, 12.5);
        cab.lineTo(21.5, 15.5);
        cab.lineTo(13.5, 15.5);
        painter.drawPath(cab);
        // The brush comes after the box and the cab so that only the wheels are solid.
        painter.setBrush(painter.pen().color());
        painter.drawEllipse(QPointF(7, 17.5), 1.8, 1.8);
        painter.drawEllipse(QPointF(17.5, 17.5), 1.8, 1.8);
        break;
    }
    case Icon::RemoveShoppingCart: {
        QPainterPath cart;
        cart.moveTo(2, 4);
        cart.lineTo(5, 4);
        cart.lineTo(7.5, 15);
        cart.lineTo(18.5, 15);
        cart.lineTo(20.5, 7.5);
        // The rim stops at x = 6, close to the sloping side, which is at about 5.8 at this height.
        cart.lineTo(6, 7.5);
        painter.drawPath(cart);
        painter.drawEllipse(QPointF(9, 19), 1.4, 1.4);
        painter.drawEllipse(QPointF(17, 19), 1.4, 1.4);
        painter.drawLine(QPointF(10.5, 11.2), QPointF(16, 11.2));
        break;
    }
    case Icon::Undo: {
        QPainterPath arc;
        arc.moveTo(5, 10);
        arc.lineTo(15, 10);
        // With both control points at x = 22 the bend reaches x = 15 + 0.75 * 7 = 20.25.
        arc.cubicTo(22, 10, 22, 19, 15, 19);
        arc.lineTo(9, 19);
        painter.drawPath(arc);
        QPainterPath head;
        head.moveTo(9, 6);
        head.lineTo(5, 10);
        head.lineTo(9, 14);
        painter.drawPath(head);
        break;
    }
    case Icon::Checklist: {
        QPainterPath ticks;
        ticks.moveTo(3, 7);
        ticks.lineTo(5, 9);
        ticks.lineTo(8.5, 5);
        // A new moveTo() lifts the pen, so the ticks stay apart. The second row is the first one 9
        // lower, ticks and lines alike.
        ticks.moveTo(3, 16);
        ticks.lineTo(5, 18);
        ticks.lineTo(8.5, 14);
        painter.drawPath(ticks);
        painter.drawLine(QPointF(12, 7.5), QPointF(21, 7.5));
        painter.drawLine(QPointF(12, 16.5), QPointF(21, 16.5));
        break;
    }
        default:
        break;
    }
}
