#pragma once

#include "widgets/line_icons.h"

#include <QIconEngine>

#include <functional>

// Draws a line icon afresh whenever it is asked for a picture, in the colour its colour function
// gives at that moment: an icon set on a widget follows the theme without the widget doing
// anything. A disabled icon takes the theme's secondary text colour.
class LineIconEngine : public QIconEngine {
public:
    using Colour = std::function<QColor()>;

    LineIconEngine(LineIcons::Icon icon, Colour colour);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    QColor colourFor(QIcon::Mode mode) const;

    LineIcons::Icon m_icon;
    Colour m_colour;
};
