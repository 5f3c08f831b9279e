/*
 * Draws the pictograms as vector strokes and shapes, and wraps them as pixmaps and icons. All
 * drawing goes through paint, which maps a 24 x 24 grid onto the target, sets a round pen and then
 * draws the icon itself or hands it to paintShop, paintAccount or paintStock. pixmap paints at
 * once in a fixed colour, while icon returns a QIcon whose engine calls paint later with a colour
 * read at that time. tinted works on finished pixels and takes any QIcon.
 */
#include "widgets/line_icons.h"

#include "core/theme/app_colors.h"
#include "widgets/line_icon_engine.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

QPainterPath LineIcons::path(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath p = strokes({points});
    if (closed)
        p.closeSubpath();
    return p;
}

QPainterPath LineIcons::strokes(std::initializer_list<std::initializer_list<QPointF>> lines)
{
    QPainterPath p;
    for (const auto& line : lines) {
        bool first = true;
        for (const QPointF& point : line) {
            // Moving to the first point starts a new subpath, so separate strokes are not joined
            // by a line; an empty list adds nothing.
            if (first)
                p.moveTo(point);
            else
                p.lineTo(point);
            first = false;
        }
    }
    return p;
}

void LineIcons::paint(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color)
{
    // Paired with the restore at the end, so the caller keeps its own pen, brush, hints and
    // transform. Each case must therefore leave by break: a return would skip the restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Icons are drawn on a 24 x 24 grid scaled into rect.
    const double side = qMin(rect.width(), rect.height());
    // The shift comes before the scale because it is in the caller's units. A 60 x 48 rect at the
    // origin gives side 48, a shift of (6, 0) and a scale of 2, so grid point (12, 12) lands on
    // the centre (30, 24).
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::Check: {
        pen.setWidthF(2.6);
        // The painter holds a copy of the pen, so a changed width counts only once the pen is set
        // again.
        painter.setPen(pen);
        painter.drawPath(path({{5, 12.5}, {10, 17.5}, {19.5, 7}}));
        break;
    }
    case Icon::CheckCircle: {
        // The check is cut out of the disc as a shape, so that whatever lies behind shows through
        // it: clearing pixels instead would punch a black hole into an opaque widget's surface.
        QPainterPathStroker cut;
        cut.setWidth(2.2);
        cut.setCapStyle(Qt::RoundCap);
        cut.setJoinStyle(Qt::RoundJoin);
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        // Without a pen the disc keeps its radius of 10, and no outline narrows the cut-out check.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(disc.subtracted(cut.createStroke(path({{7.5, 12.2}, {10.6, 15.3}, {16.5, 9.2}}))));
        break;
    }
    case Icon::Search:
    case Icon::SearchOff:
        painter.drawEllipse(QPointF(10, 10), 6, 6);
        // The lens edge at 45 degrees is about 10 + 6 x 0.71 = 14.2, so a handle from 14.5 touches
        // its stroke.
        painter.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        if (icon == Icon::SearchOff)
            painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Icon::ChevronRight: {
        painter.drawPath(path({{9.5, 6}, {15.5, 12}, {9.5, 18}}));
        break;
    }
    case Icon::ArrowDropDown: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path({{7, 10}, {17, 10}, {12, 15}}, true));
        break;
    }
    case Icon::ClearAll:
        painter.drawLine(QPointF(5, 7), QPointF(19, 7));
        painter.drawLine(QPointF(3, 12), QPointF(17, 12));
        painter.drawLine(QPointF(1, 17), QPointF(15, 17));
        break;
    case Icon::QrScanner: {
        painter.drawPath(strokes({{{3, 8}, {3, 3}, {8, 3}}, {{16, 3}, {21, 3}, {21, 8}}, {{21, 16}, {21, 21}, {16, 21}}, {{8, 21}, {3, 21}, {3, 16}}}));
        painter.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    }
    case Icon::Mail:
    case Icon::MailRead: {
        if (icon == Icon::Mail) {
            painter.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
            painter.drawPath(path({{3.5, 7}, {12, 13}, {20.5, 7}}));
        } else {
            painter.drawPath(path({{3, 10}, {12, 4}, {21, 10}, {21, 20}, {3, 20}}, true));
            painter.drawRect(QRectF(6.5, 7.5, 11, 6));
            painter.drawPath(path({{3.5, 10.5}, {12, 16}, {20.5, 10.5}}));
        }
        break;
    }
    case Icon::Lock:
        painter.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock, so this
        // is the upper half. The box has its middle at y = 3.5 + 6 = 9.5, where the two short
        // lines take over down to the body at 10.5.
        painter.drawArc(QRectF(8, 3.5, 8, 12), 0, 180 * 16);
        painter.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        painter.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
        // With the round cap a point becomes a dot as wide as the pen.
        painter.drawPoint(QPointF(12, 15.5));
        break;
    case Icon::LockReset: {
        // Runs from 120 degrees through 300 more to 420, which is 60, leaving a 60 degree gap at
        // the top.
        painter.drawArc(QRectF(2.5, 2.5, 19, 19), 120 * 16, 300 * 16);
        painter.drawPath(path({{3, 6.5}, {6.6, 5.3}, {6.4, 9.2}}));
        painter.drawRoundedRect(QRectF(9, 11.5, 6, 4.5), 0.8, 0.8);
        painter.drawArc(QRectF(10, 8.5, 4, 6), 0, 180 * 16);
        break;
    }
    case Icon::Visibility:
    case Icon::VisibilityOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        // The curve only goes halfway to its control point: its top is at y = (12 + 2 x 2 + 12) /
        // 4 = 7, and the lower lid mirrors it at 17.
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        painter.drawPath(eye);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == Icon::VisibilityOff)
            painter.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case Icon::Shield:
    case Icon::VerifiedUser: {
        QPainterPath p;
        p.moveTo(12, 2.5);
        p.lineTo(20, 5.5);
        p.lineTo(20, 11);
        p.cubicTo(20, 16, 16.5, 19.8, 12, 21.5);
        p.cubicTo(7.5, 19.8, 4, 16, 4, 11);
        p.lineTo(4, 5.5);
        p.closeSubpath();
        painter.drawPath(p);
        // The outline is already drawn at this point; paintAccount adds to it on the same grid and
        // with the same pen.
        if (icon == Icon::VerifiedUser)
            paintAccount(painter, icon);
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
        painter.drawPath(path({{3, 11}, {21, 3}, {14, 21}, {11, 13}}, true));
        painter.drawLine(QPointF(11, 13), QPointF(21, 3));
        break;
    }
    case Icon::OpenInNew: {
        painter.drawPath(path({{11, 4}, {4, 4}, {4, 20}, {20, 20}, {20, 13}}));
        painter.drawLine(QPointF(10, 14), QPointF(20, 4));
        painter.drawLine(QPointF(14, 4), QPointF(20, 4));
        painter.drawLine(QPointF(20, 4), QPointF(20, 10));
        break;
    }
    case Icon::SupportAgent:
        painter.drawEllipse(QPointF(12, 11), 5, 5.5);
        // The half circle ends at (4, 11) and (20, 11), inside the two ear pieces drawn next.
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
        // Unlike drawArc, arcTo takes whole degrees, and a negative sweep runs clockwise. The arc
        // starts at (8, 5), where the line ended, and comes down at (16, 5); the last line stops
        // at 6.5, 4 units above the body.
        shackle.arcTo(QRectF(8, 1, 8, 8), 180, -180);
        shackle.lineTo(16, 6.5);
        painter.drawPath(shackle);
        painter.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    }
    case Icon::Fingerprint: {
        // The arcs lie 2.6 apart, so a pen of 1.6 leaves gaps of 1; the usual 2 would nearly close
        // them at small sizes.
        pen.setWidthF(1.6);
        painter.setPen(pen);
        // Concentric arcs open at the bottom, the inner ones shorter.
        for (int i = 0; i < 4; ++i) {
            const double r = 3.0 + 2.6 * i;
            const QRectF box(12 - r, 12.5 - r, 2 * r, 2 * r);
            const int span = 200 + 20 * i;
            // Starting half a span before 90 degrees centres the arc on the top. The first has
            // radius 3 and runs from -10 to 190 degrees, the last has radius 10.8 and spans 260.
            painter.drawArc(box, (90 - span / 2) * 16, span * 16);
        }
        painter.drawLine(QPointF(12, 12.5), QPointF(12, 17));
        break;
    }
    case Icon::ErrorOutline:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // Turns from outline to fill for the dot, so anything stroked has to be drawn before this.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
        break;
    case Icon::Sync: {
        // Two arcs with arrow heads, turning clockwise.
        painter.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
        // Half a turn after the first arc, which covers 30 to 180 degrees; this one covers 210 to
        // 360, leaving a 30 degree gap after each.
        painter.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
        painter.drawPath(strokes({{{16.5, 2.8}, {19.2, 6.6}, {14.8, 7.6}}, {{7.5, 21.2}, {4.8, 17.4}, {9.2, 16.4}}}));
        break;
    }
    case Icon::CloudUpload:
    case Icon::CloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 19);
        // arcTo first draws a straight line to the start of its arc, which links the three bumps.
        // Each sweeps clockwise: the left one from (6, 19) up to (6, 11), then the top, then the
        // right one from (19, 10) down to (19, 19), and closing draws the base.
        cloud.arcTo(QRectF(2, 11, 8, 8), 270, -180);
        cloud.arcTo(QRectF(5.5, 4.5, 12, 12), 160, -150);
        cloud.arcTo(QRectF(15, 10, 8, 9), 90, -180);
        cloud.closeSubpath();
        painter.drawPath(cloud);
        if (icon == Icon::CloudUpload) {
            painter.drawLine(QPointF(12.5, 16.5), QPointF(12.5, 10.5));
            painter.drawPath(path({{10, 13}, {12.5, 10.5}, {15, 13}}));
        } else {
            painter.drawLine(QPointF(3, 3), QPointF(21, 21));
        }
        break;
    }
    case Icon::SystemUpdate: {
        painter.drawRoundedRect(QRectF(6, 2.5, 12, 19), 2, 2);
        painter.drawLine(QPointF(12, 7), QPointF(12, 15));
        painter.drawPath(path({{9, 12.5}, {12, 15.5}, {15, 12.5}}));
        break;
    }
    case Icon::Close:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Icon::Inventory:
        painter.drawRoundedRect(QRectF(3, 4, 18, 5), 1, 1);
        // The body starts at y = 9, exactly where the lid ends (4 + 5), so both share that edge.
        painter.drawRoundedRect(QRectF(4.5, 9, 15, 11), 1, 1);
        painter.drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
        break;
    case Icon::BrokenImage: {
        painter.drawPath(strokes({{{3, 12}, {3, 3.5}, {21, 3.5}, {21, 10}}, {{21, 14}, {21, 20.5}, {3, 20.5}, {3, 16}}}));
        // The lower tear is the upper one moved down by 4, and both end on the open ends of the
        // frame halves; a change to one point needs the same change in its partner.
        painter.drawPath(strokes({{{3, 12}, {7, 9}, {11, 13}, {15, 9.5}, {21, 10}}, {{3, 16}, {7, 13}, {11, 17}, {15, 13.5}, {21, 14}}}));
        break;
    }
    case Icon::ArrowBack: {
        painter.drawLine(QPointF(4.5, 12), QPointF(20, 12));
        painter.drawPath(path({{11, 5}, {4, 12}, {11, 19}}));
        break;
    }
    case Icon::Calendar:
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        painter.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        painter.drawLine(QPointF(8, 3), QPointF(8, 7));
        painter.drawLine(QPointF(16, 3), QPointF(16, 7));
        break;
    case Icon::Dashboard:
        // Columns run from 3.5 to 10.5 and 13.5 to 20.5, and the tall and short tiles swap places
        // between them, keeping a gap of 3 both ways.
        painter.drawRoundedRect(QRectF(3.5, 3.5, 7, 9), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(13.5, 3.5, 7, 5), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(3.5, 15.5, 7, 5), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(13.5, 11.5, 7, 9), 1.5, 1.5);
        break;
    case Icon::Cart: {
        painter.drawPath(path({{2.5, 4}, {5, 4}, {7.5, 15}, {18, 15}, {20.5, 7.5}, {6, 7.5}}));
        painter.drawEllipse(QPointF(9, 19), 1.5, 1.5);
        painter.drawEllipse(QPointF(17, 19), 1.5, 1.5);
        break;
    }
    case Icon::People:
        painter.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        // Only the upper half of the box is drawn, so the shoulders end at y = 19 although the box
        // reaches 25.
        painter.drawArc(QRectF(3, 13, 12, 12), 0, 180 * 16);
        painter.drawEllipse(QPointF(16.5, 8.5), 2.6, 2.6);
        painter.drawArc(QRectF(14, 13.5, 8, 9), 0, 180 * 16);
        break;
    case Icon::More:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (double x : {5.0, 12.0, 19.0})
            painter.drawEllipse(QPointF(x, 12), 2, 2);
        break;
    case Icon::Storefront:
    case Icon::GroupAdd:
    case Icon::Block:
    case Icon::Phone:
    case Icon::Place:
    case Icon::Bakery:
    case Icon::Grocery:
    case Icon::Medication:
    case Icon::Settings:
    case Icon::TwoWheeler:
    case Icon::ShoppingBag:
    case Icon::Edit:
        // The helper relies on the grid and pen set above. The switch has no default, so an icon
        // listed in no case draws nothing.
        paintShop(painter, icon);
        break;
    case Icon::ContentCopy:
    case Icon::Devices:
    case Icon::PersonRemove:
    case Icon::PhotoLibrary:
    case Icon::Delete:
    case Icon::Camera:
        paintAccount(painter, icon);
        break;
    case Icon::Add:
    case Icon::LocalShipping:
    case Icon::RemoveShoppingCart:
    case Icon::Undo:
    case Icon::Checklist:
    case Icon::Insights:
    case Icon::TrendingUp:
    case Icon::TrendingDown:
    case Icon::Trophy:
    case Icon::Warning:
        paintStock(painter, icon);
        break;
    }
    painter.restore();
}

QPixmap LineIcons::pixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, so it is cleared before the strokes go on.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(painter, icon, QRectF(0, 0, size, size), color);
    return pm;
}

// The parameter hides the method of the same name, hence the qualified call. primaryText is passed
// uncalled, so the colour is read at each drawing.
QIcon LineIcons::icon(Icon icon) { return LineIcons::icon(icon, primaryText); }

// The QIcon takes ownership of the engine.
QIcon LineIcons::icon(Icon icon, std::function<QColor()> colour) { return QIcon(new LineIconEngine(icon, std::move(colour))); }

QPixmap LineIcons::tinted(const QIcon& icon, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pm = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (pm.isNull())
        return pm;
    QPainter painter(&pm);
    // SourceIn keeps the fill only in proportion to the alpha already there, so the shape and its
    // soft edges stay while the old colours go.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // pm.rect() counts device pixels while the painter works in logical ones: at size 20 and ratio
    // 2 it is 40 x 40 over a 20 x 20 area, which still covers everything.
    painter.fillRect(pm.rect(), color);
    return pm;
}
