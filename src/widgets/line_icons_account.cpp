/*
 * Draws one icon per call as plain line work in fixed coordinates, so size, position and colour
 * must already be in the painter's transform and pen. The switch picks the strokes, and an icon
 * without a case here draws nothing. No painter state is changed, so the caller gets its painter
 * back as it was.
 */
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

void LineIcons::paintAccount(QPainter& painter, Icon icon)
{
    switch (icon) {
    case Icon::VerifiedUser: {
        // The check inside the shield that paint() has drawn.
        painter.drawPath(path({{8.5, 12}, {11, 14.5}, {15.5, 9.5}}));
        break;
    }
    // The back sheet is only its left and top edges, an open line, so nothing shows through the
    // front sheet.
    case Icon::ContentCopy:
        painter.drawRoundedRect(QRectF(8.5, 7.5, 11, 13), 1.5, 1.5);
        painter.drawPolyline(QPolygonF({QPointF(5, 16.5), QPointF(5, 4.5), QPointF(15, 4.5)}));
        break;
    case Icon::Devices:
        painter.drawRoundedRect(QRectF(2.5, 4.5, 14, 10), 1.2, 1.2);
        painter.drawLine(QPointF(6, 19), QPointF(12, 19));
        painter.drawLine(QPointF(9.5, 14.5), QPointF(9.5, 19));
        painter.drawRoundedRect(QRectF(16.5, 9, 5, 10.5), 1.2, 1.2);
        break;
    case Icon::PhotoLibrary: {
        painter.drawRoundedRect(QRectF(7, 3, 14, 14), 1.5, 1.5);
        painter.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        painter.drawPolyline(QPolygonF({QPointF(9, 14.5), QPointF(12, 10.5), QPointF(14.5, 13), QPointF(16, 11.5), QPointF(19, 14.5)}));
        break;
    }
    case Icon::Delete:
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        painter.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        painter.drawLine(QPointF(10, 10), QPointF(10, 17));
        painter.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    // The hump starts and ends at y = 7, the body's top edge, and the lens sits on the body's
    // centre: 2.5 + 19 / 2 = 12 and 7 + 13 / 2 = 13.5.
    case Icon::Camera:
        painter.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(16, 7)}));
        painter.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
        break;
    case Icon::PersonRemove:
        painter.drawEllipse(QPointF(9.5, 8), 3.5, 3.5);
        // Qt counts arc angles in sixteenths of a degree from three o'clock, so this is the upper
        // half of the ellipse: shoulders from (3, 20) over y = 14 to (16, 20).
        painter.drawArc(QRectF(3, 14, 13, 12), 0, 180 * 16);
        painter.drawLine(QPointF(17, 10), QPointF(22, 10));
        break;
    default:
        break;
    }
}
