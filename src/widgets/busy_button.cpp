/*
 * Swaps the caption for a turning ring while busy. setBusy starts or stops an endless animation,
 * whose values set m_angle and request a repaint; paintEvent then draws the ring at that angle.
 */
#include "widgets/busy_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QVariantAnimation>

BusyButton::BusyButton(QWidget* parent) : QPushButton(parent), m_spin(new QVariantAnimation(this))
{
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toDouble();
        update();
    });
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Leaving the busy state enables the button, even if it was disabled before.
    setEnabled(!busy);
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void BusyButton::paintEvent(QPaintEvent* event)
{
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button's frame without its caption, then the ring in the caption's colour.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    QPainter painter(this);
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A button 40 high gets a ring of 20, one 28 high gets 16.
    const double side = qMin(20, height() - 12);
    const QRectF ring(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    QPen pen(palette().color(QPalette::Disabled, QPalette::ButtonText), 2.4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Angles count in sixteenths of a degree: 270 * 16 is three quarters of a circle, and the
    // negative start turns it clockwise.
    painter.drawArc(ring, int(-m_angle * 16), 270 * 16);
}

// "R&D" is stored as "R&&D", which text() also returns.
void BusyButton::setLiteralText(QString text)
{
    setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
}
