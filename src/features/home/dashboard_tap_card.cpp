/*
 * Paints a rounded card and turns the presence of an action into its cursor and focus behaviour.
 * setOnTap keeps these in step with m_onTap, and activate runs whatever action is set at that
 * moment.
 */
#include "features/home/dashboard_tap_card.h"

#include "core/theme/app_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

DashboardTapCard::DashboardTapCard(std::function<void()> onTap, QWidget* parent) : TappableStrip(parent)
{
    setOnTap(std::move(onTap));
}

void DashboardTapCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    TappableStrip::changeEvent(event);
}

void DashboardTapCard::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
}

void DashboardTapCard::setTint(const QColor& color)
{
    m_tint = color;
    update();
}

void DashboardTapCard::activate()
{
    if (m_onTap) {
        // The copy keeps the callable alive while it runs, even if the action replaces m_onTap
        // through setOnTap.
        const std::function<void()> tap = m_onTap;
        tap();
    }
}

void DashboardTapCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, a pen 1 wide covers whole pixels and stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 18, 18);
    p.fillPath(shape, cardBg());
    QColor border = chipBorder();
    // An invalid colour means no tint.
    if (m_tint.isValid()) {
        QColor wash = m_tint;
        wash.setAlphaF(0.06);
        p.fillPath(shape, wash);
        border = m_tint;
        border.setAlphaF(0.35);
    }
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
    if (hasFocus()) {
        p.setPen(QPen(accentColor(), 2));
        p.drawPath(shape);
    }
}
