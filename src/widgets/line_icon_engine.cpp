/*
 * Lets a QIcon draw a line pictogram on request instead of holding finished pictures. Both the
 * direct and the pixmap route end in LineIcons::paint, with the colour asked from colourFor at
 * each call.
 */
#include "widgets/line_icon_engine.h"

#include "core/theme/app_colors.h"

#include <QPainter>

LineIconEngine::LineIconEngine(LineIcons::Icon icon, Colour colour) : m_icon(icon), m_colour(std::move(colour)) {}

QColor LineIconEngine::colourFor(QIcon::Mode mode) const { return mode == QIcon::Disabled ? secondaryText() : m_colour(); }

void LineIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    const int side = qMin(rect.width(), rect.height());
    // Centres the largest square: a 40 x 24 rect at the origin gives side 24 at x = 8, y = 0.
    const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
    LineIcons::paint(*painter, m_icon, square, colourFor(mode));
}

QPixmap LineIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap LineIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    QPixmap pm(size * scale);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(scale);
    QPainter painter(&pm);
    // Measured in logical units, because the pixmap already carries its ratio: size 24 at scale 2
    // has 48 pixels but is painted as 24.
    const int side = qMin(size.width(), size.height());
    LineIcons::paint(painter, m_icon, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side), colourFor(mode));
    return pm;
}

QSize LineIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) { return size; }

QIconEngine* LineIconEngine::clone() const { return new LineIconEngine(m_icon, m_colour); }

QString LineIconEngine::key() const { return QStringLiteral("LineIconEngine"); }
