/*
 * Paints a blurred rounded rectangle and then the widget over it. draw looks up the blurred
 * picture in QPixmapCache and calls blurredShape only on a miss. The key holds what shapes the
 * pixels: size, corner radius, colour, blur and pixel ratio. The offset is left out because it
 * only moves the finished picture. Both functions must take their padding from paddingFor, or the
 * shadow would land out of place.
 */
#include "widgets/rounded_shadow_effect.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <atomic>
#include <cmath>

namespace {

// Raised on each cache miss, so a picture that the cache has dropped counts again when it is
// rebuilt.
std::atomic_int blurred = 0;

// Room around the shape for the blur to spread into: the blur reaches about two and a half radii.
int paddingFor(double blur) { return int(std::ceil(blur * 3)) + 2; }

// The shape filled with the shadow's colour and blurred as a drop shadow blurs a widget's solid
// part, at the painter's resolution, with padding on every side.
QPixmap blurredShape(const QSizeF& shape, double radius, const QColor& color, double blur, qreal ratio)
{
    ++blurred;
    const int pad = paddingFor(blur);
    // Blur 16 pads by 50, so a 200 by 80 shape needs 300 by 180, or 600 by 360 pixels at ratio 2.
    const QSize size = (QSizeF(shape.width() + 2 * pad, shape.height() + 2 * pad) * ratio).toSize();
    QImage solid(size, QImage::Format_ARGB32_Premultiplied);
    solid.fill(Qt::transparent);
    {
        QPainter p(&solid);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(QPointF(pad, pad), shape), radius, radius);
    }
    QGraphicsScene scene;
    // The scene takes over the item and the item its effect, so both are freed with the scene on
    // return.
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(solid));
    // The scene works in device pixels, so the radius is scaled too: blur 16 at ratio 2 gives
    // 12.8.
    auto* effect = new QGraphicsBlurEffect;
    // A blur effect spreads two and a half times as far as a drop shadow of the same radius.
    effect->setBlurRadius(blur * ratio / 2.5);
    effect->setBlurHints(QGraphicsBlurEffect::PerformanceHint);  // as a drop shadow blurs
    item->setGraphicsEffect(effect);
    scene.addItem(item);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        // Equal source and target rectangles draw the scene one to one; by default it would be
        // fitted from the items' bounds, which the blur enlarges.
        scene.render(&p, QRectF(0, 0, size.width(), size.height()), QRectF(0, 0, size.width(), size.height()));
    }
    QPixmap picture = QPixmap::fromImage(out);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

}  // namespace

RoundedShadowEffect::RoundedShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

int RoundedShadowEffect::picturesBlurred() { return blurred.load(); }

void RoundedShadowEffect::setShape(const QMargins& inset, std::optional<double> radius)
{
    m_inset = inset;
    m_radius = radius;
    changed();
}

void RoundedShadowEffect::setColor(const QColor& color)
{
    m_color = color;
    changed();
}

void RoundedShadowEffect::setOffset(const QPointF& offset)
{
    m_offset = offset;
    changed();
}

void RoundedShadowEffect::setBlurRadius(double radius)
{
    m_blur = std::max(0.0, radius);
    changed();
}

void RoundedShadowEffect::changed()
{
    updateBoundingRect();
    update();
}

QRectF RoundedShadowEffect::boundingRectFor(const QRectF& rect) const
{
    // For a 200 by 80 widget at the origin with offset (0, 8) and blur 16, the area runs from
    // (-16, -8) to (216, 104).
    return rect.united(rect.translated(m_offset).adjusted(-m_blur, -m_blur, m_blur, m_blur));
}

void RoundedShadowEffect::draw(QPainter* painter)
{
    const QRectF shape = sourceBoundingRect(Qt::LogicalCoordinates)
                             .adjusted(m_inset.left(), m_inset.top(), -m_inset.right(), -m_inset.bottom());
    // A transparent colour or an inset that leaves no area skips the shadow, but the widget is
    // still drawn below.
    if (m_color.alpha() > 0 && shape.width() > 0 && shape.height() > 0) {
        const double radius = m_radius ? *m_radius : shape.height() / 2;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QString key = QStringLiteral("rounded-shadow:%1x%2:%3:%4:%5:%6")
                                .arg(shape.width())
                                .arg(shape.height())
                                .arg(radius)
                                .arg(m_color.rgba(), 0, 16)
                                .arg(m_blur)
                                .arg(ratio);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = blurredShape(shape.size(), radius, m_color, m_blur, ratio);
            QPixmapCache::insert(key, picture);
        }
        const int pad = paddingFor(m_blur);
        // Stepping back by the padding puts the shape inside the picture, not the picture's
        // corner, at the offset position.
        painter->drawPixmap(shape.topLeft() + m_offset - QPointF(pad, pad), picture);
    }
    drawSource(painter);
}
