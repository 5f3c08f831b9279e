/*
 * Draws the movement pictograms as line strokes, with coordinates given as fractions of a box so
 * that one drawing serves every size. Both entry points prepare a transparent canvas and hand it
 * to the same paint routine. The circle variant adds a tinted disc and keeps its result in
 * QPixmapCache, while the bare one paints afresh on each call. As they work on pixmaps, call them
 * from the GUI thread.
 */
#include "shop/stock/movement_icons.h"

#include "core/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace {

// The stroke grows with the box but never falls below 1.6: a box 19.2 wide gets about 1.75, one 11
// wide gets 1.6.
void movementIconPaint(QPainter& p, MovementIcons::Kind kind, const QRectF& r, const QColor& color)
{
    p.setPen(QPen(color, std::max(1.6, r.width() / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
    // Maps fractions of the box to points; y grows downwards, so 0.12 is near the top.
    const auto at = [&](double fx, double fy) { return QPointF(x0 + fx * w, y0 + fy * h); };
    switch (kind) {
    case MovementIcons::Kind::In:
    case MovementIcons::Kind::Out: {
        // The tray.
        QPainterPath tray;
        tray.moveTo(at(0.15, 0.62));
        tray.lineTo(at(0.15, 0.85));
        tray.lineTo(at(0.85, 0.85));
        tray.lineTo(at(0.85, 0.62));
        p.drawPath(tray);
        const bool in = kind == MovementIcons::Kind::In;
        p.drawLine(at(0.5, 0.12), at(0.5, 0.66));
        // The shaft is shared, and only the head differs: its tip is at the lower end, inside the
        // tray, for In and at the upper end for Out.
        if (in) {
            p.drawLine(at(0.30, 0.46), at(0.5, 0.66));
            p.drawLine(at(0.70, 0.46), at(0.5, 0.66));
        } else {
            p.drawLine(at(0.30, 0.32), at(0.5, 0.12));
            p.drawLine(at(0.70, 0.32), at(0.5, 0.12));
        }
        break;
    }
    case MovementIcons::Kind::Net:
        p.drawLine(at(0.33, 0.85), at(0.33, 0.15));
        p.drawLine(at(0.15, 0.33), at(0.33, 0.15));
        p.drawLine(at(0.51, 0.33), at(0.33, 0.15));
        p.drawLine(at(0.67, 0.15), at(0.67, 0.85));
        p.drawLine(at(0.49, 0.67), at(0.67, 0.85));
        p.drawLine(at(0.85, 0.67), at(0.67, 0.85));
        break;
    case MovementIcons::Kind::Profit: {
        QPainterPath line;
        line.moveTo(at(0.1, 0.78));
        line.lineTo(at(0.38, 0.50));
        line.lineTo(at(0.56, 0.66));
        line.lineTo(at(0.88, 0.30));
        p.drawPath(line);
        p.drawLine(at(0.88, 0.30), at(0.66, 0.30));
        p.drawLine(at(0.88, 0.30), at(0.88, 0.52));
        break;
    }
    case MovementIcons::Kind::Info:
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        p.drawLine(at(0.5, 0.45), at(0.5, 0.72));
        p.setBrush(color);
        // The round cap makes this single point a dot as wide as the strokes.
        p.drawPoint(at(0.5, 0.30));
        break;
    }
}

// Size 40 at ratio 2.0 allocates 80 × 80 pixels, yet callers still paint in 0 to 40. The fill is
// needed because a new pixmap's content is undefined.
QPixmap movementIconCanvas(int size, qreal dpr)
{
    QPixmap pix(QSize(size, size) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    return pix;
}

}  // namespace

QPixmap MovementIcons::circle(Kind kind, const QColor& color, int size, qreal dpr)
{
    // Painted once per look: a list asks every card for its circle when it measures the cards.
    const QString key = QStringLiteral("movementCircle:%1:%2:%3:%4").arg(int(kind)).arg(color.rgba()).arg(size).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pix = movementIconCanvas(size, dpr);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(statusFill(color));
    p.drawEllipse(QRectF(0, 0, size, size));
    // At size 40 the inset is 10.4, leaving a 19.2 box centred in the disc.
    const double inset = size * 0.26;
    movementIconPaint(p, kind, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), color);
    // Ended first, so the cache receives a pixmap that no painter is active on.
    p.end();
    QPixmapCache::insert(key, pix);
    return pix;
}

QPixmap MovementIcons::bare(Kind kind, const QColor& color, int size, qreal dpr)
{
    QPixmap pix = movementIconCanvas(size, dpr);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    movementIconPaint(p, kind, QRectF(1, 1, size - 2, size - 2), color);
    return pix;
}
