#pragma once

#include <QGraphicsEffect>

// Draws a widget scaled about its centre and at an opacity: the grow-and-fade entrance of
// dialogs. Scales above 1 (an overshooting curve) may draw a little past the widget's edges.
class ScaleFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ScaleFadeEffect(QObject* parent = nullptr);

    void setScale(double scale);
    void setOpacity(double opacity);
    double scale() const { return m_scale; }
    double opacity() const { return m_opacity; }

    QRectF boundingRectFor(const QRectF& sourceRect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double m_scale = 1.0;
    double m_opacity = 1.0;
};
