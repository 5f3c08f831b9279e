#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QMargins>
#include <QPointF>

#include <optional>

// The soft shadow under a widget whose solid part is one rounded rectangle (a card, the bottom
// bar's capsule). It looks as a drop shadow of the widget does, but the blurred shape is drawn
// once for each size and colour and kept: a drop shadow blurs the widget's whole picture again at
// every repaint of anything inside it, which on a page of cards took a tenth of a second on the UI
// thread at each visit. The widget and its children paint straight onto the page.
class RoundedShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit RoundedShadowEffect(QObject* parent = nullptr);

    // The solid shape: the widget's rectangle less inset, with corners of radius, or fully
    // rounded ends (half the height) when none.
    void setShape(const QMargins& inset, std::optional<double> radius);
    void setColor(const QColor& color);
    void setOffset(const QPointF& offset);
    void setOffset(qreal dx, qreal dy) { setOffset(QPointF(dx, dy)); }
    void setBlurRadius(double radius);
    QColor color() const { return m_color; }
    QPointF offset() const { return m_offset; }
    double blurRadius() const { return m_blur; }

    QRectF boundingRectFor(const QRectF& rect) const override;

    // How many shadow pictures were blurred in this process: one for each shape, size and colour
    // met, not one for each repaint.
    static int picturesBlurred();

protected:
    void draw(QPainter* painter) override;

private:
    void changed();

    QMargins m_inset;
    std::optional<double> m_radius;
    QColor m_color{0, 0, 0, 60};
    QPointF m_offset{0, 8};
    double m_blur = 16;
};
