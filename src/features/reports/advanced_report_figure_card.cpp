#include "features/reports/advanced_report_figure_card.h"

#include "core/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

AdvancedReportFigureCard::AdvancedReportFigureCard(LineIcons::Icon icon, QColor color, QString label, QString value, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(std::move(color)), m_label(std::move(label)), m_value(std::move(value))
{
    setFixedHeight(86);
    setMinimumWidth(80);
    setProperty("label", m_label);
    setProperty("value", m_value);
}

void AdvancedReportFigureCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(bg, cardBg());
    const QRectF circle(12, 12, 30, 30);
    QColor fill = m_color;
    fill.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    LineIcons::paint(p, m_icon, circle.adjusted(6, 6, -6, -6), m_color);
    QFont lf = font();
    lf.setPixelSize(12);
    p.setFont(lf);
    p.setPen(secondaryText());
    const QRectF labelBox(50, 12, width() - 62, 30);
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(lf).elidedText(m_label, Qt::ElideRight, int(labelBox.width())));
    QFont vf = font();
    vf.setBold(true);
    int px = 22;
    vf.setPixelSize(px);
    const double room = width() - 24;
    while (px > 9 && QFontMetricsF(vf).horizontalAdvance(m_value) > room) {
        vf.setPixelSize(--px);
    }
    p.setFont(vf);
    p.setPen(primaryText());
    p.drawText(QRectF(12, 46, room, 32), Qt::AlignVCenter | Qt::AlignLeft, m_value);
}
