/*
 * Draws a three-quarter ring that turns for as long as the widget is visible. The animation writes
 * the part of a turn done so far into m_turn and asks for a repaint, and paintEvent converts it to
 * an angle. Showing the widget starts the animation and hiding it stops it, so a hidden circle
 * causes no timer work.
 */
#include "widgets/progress_circle.h"

#include "core/theme/app_colors.h"

#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

ProgressCircle::ProgressCircle(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_animation(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1000);
    // -1 repeats without end; only hideEvent stops it.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_turn = v.toDouble();
        update();
    });
}

void ProgressCircle::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize ProgressCircle::sizeHint() const { return QSize(m_diameter, m_diameter); }

void ProgressCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tenth of the diameter but at least 2 px: 24 gives 2.4, 16 gives 2.
    const double stroke = qMax(2.0, m_diameter / 10.0);
    // Until a valid colour is set, the accent is read at each paint and so follows the theme.
    QPen pen(m_color.isValid() ? m_color : accentColor(), stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the arc, so half the stroke is taken off each side to keep the ring
    // from being cut.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign makes the
    // ring turn clockwise. A quarter turn gives -1440.
    const int start = int(-m_turn * 360.0 * 16);
    painter.drawArc(box, start, 270 * 16);
}

void ProgressCircle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void ProgressCircle::hideEvent(QHideEvent* event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}
