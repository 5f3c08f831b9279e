#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small indeterminate progress indicator: an arc turning in the accent colour (or a given
// colour, e.g. onAccent inside a filled button). It turns only while visible.
class ProgressCircle : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCircle(int diameter, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
    double m_turn = 0.0;
    QVariantAnimation* m_animation;
};
