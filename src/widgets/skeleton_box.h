#pragma once

#include <QWidget>

class QVariantAnimation;

// A loading placeholder: a rounded box with a sheen that sweeps left to right every 1.4 s while
// the box is shown. A width of -1 fills whatever width the layout gives.
class SkeletonBox : public QWidget {
    Q_OBJECT
public:
    SkeletonBox(int width, int height, int radius, QWidget* parent = nullptr);

    // Cycle position 0..1 of the sheen.
    double phase() const { return m_phase; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_radius;
    double m_phase = 0;
    QVariantAnimation* m_sheen;
};
