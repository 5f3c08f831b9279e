/*
 * Takes the widget as a pixmap and draws it scaled about its centre with reduced opacity. The
 * setters ignore unchanged values; a new scale also updates the bounds, while a new opacity only
 * repaints.
 */
#include "widgets/scale_fade_effect.h"

#include <QPainter>

ScaleFadeEffect::ScaleFadeEffect(QObject* parent) : QGraphicsEffect(parent) {}

void ScaleFadeEffect::setScale(double scale)
{
    if (qFuzzyCompare(m_scale, scale))
        return;
    m_scale = scale;
    updateBoundingRect();
    update();
}

void ScaleFadeEffect::setOpacity(double opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

QRectF ScaleFadeEffect::boundingRectFor(const QRectF& sourceRect) const
{
    if (m_scale <= 1.0)
        return sourceRect;
    // Half the growth goes to each side, plus one pixel of slack: 200 wide at scale 1.1 gives 11.
    const double dx = sourceRect.width() * (m_scale - 1.0) / 2 + 1;
    const double dy = sourceRect.height() * (m_scale - 1.0) / 2 + 1;
    return sourceRect.adjusted(-dx, -dy, dx, dy);
}

void ScaleFadeEffect::draw(QPainter* painter)
{
    if (m_opacity <= 0.0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    // The pixmap's size is in device pixels, so 400 at ratio 2 is 200 in the painter's units.
    const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF centre = QPointF(offset) + QPointF(logical.width() / 2, logical.height() / 2);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying keeps an opacity already set on the painter.
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
