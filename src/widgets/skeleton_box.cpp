/*
 * Paints a rounded placeholder with a moving highlight. An endless animation stores its value in
 * m_phase and asks for a repaint, and paintEvent() turns that phase into a gradient. Showing the
 * box starts the animation and hiding it stops it, so a hidden box does no work.
 */
#include "widgets/skeleton_box.h"

#include "core/theme/app_theme_settings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

SkeletonBox::SkeletonBox(int width, int height, int radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_sheen(new QVariantAnimation(this))
{
    // A negative width fixes only the height and lets the layout stretch the box.
    if (width >= 0)
        setFixedSize(width, height);
    else {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sheen->setStartValue(0.0);
    m_sheen->setEndValue(1.0);
    m_sheen->setDuration(1400);
    m_sheen->setLoopCount(-1);
    connect(m_sheen, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toDouble();
        update();
    });
}

bool SkeletonBox::isAnimating() const { return m_sheen->state() == QAbstractAnimation::Running; }

void SkeletonBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_sheen->start();
}

void SkeletonBox::hideEvent(QHideEvent* event)
{
    m_sheen->stop();
    QWidget::hideEvent(event);
}

void SkeletonBox::paintEvent(QPaintEvent*)
{
    const bool dark = appThemeNotifier().value().brightness() == AppBrightness::dark;
    QColor base = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    QColor sheen = base;
    base.setAlphaF(dark ? 0.07f : 0.06f);
    sheen.setAlphaF(dark ? 0.18f : 0.12f);
    // x runs from -1 at the left edge to 1 at the right; the sheen's centre c from -1.5 to 1.5.
    const double w = width();
    const double c = 3 * m_phase - 1.5;
    auto toPx = [w](double x) { return (x + 1) / 2 * w; };
    // In a 200 px box the gradient spans -110 to 10 px at phase 0, 40 to 160 at 0.5 and 190 to 310
    // at 1. The bright centre is outside the box at both ends, which hides the jump when the loop
    // restarts.
    QLinearGradient g(toPx(c - 0.6), 0, toPx(c + 0.6), 0);
    g.setColorAt(0, base);
    g.setColorAt(0.5, sheen);
    g.setColorAt(1, base);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(rect(), m_radius, m_radius);
}
