/*
 * Paints one fixed figure as a rounded card. The constructor stores the contents and publishes the
 * texts as properties; there are no setters, so a new figure takes a new card. Colours are fetched
 * during painting, and long labels are elided while a long value gets smaller type.
 */
#include "features/reports/advanced_report_figure_card.h"

#include "core/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

AdvancedReportFigureCard::AdvancedReportFigureCard(LineIcons::Icon icon, QColor color, QString label, QString value, QWidget* parent,
                                                   QString basis)
    : QWidget(parent), m_icon(icon), m_color(std::move(color)), m_label(std::move(label)), m_value(std::move(value)),
      m_basis(std::move(basis))
{
    setFixedHeight(86);
    setMinimumWidth(80);
    // The members are read from here on, since the parameters have been moved from.
    setProperty("label", m_label);
    setProperty("value", m_value);
    setProperty("basis", m_basis);
    // Gives the full text of lines that may be elided, such as "Revenue (after returns)".
    setToolTip(m_basis.isEmpty() ? QString() : m_label + QStringLiteral(" (") + m_basis + QLatin1Char(')'));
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
    // A lone label is centred beside the icon circle, from 12 to 42. With a basis, two lines of 18
    // share the space from 8 to 44.
    if (m_basis.isEmpty()) {
        const QRectF labelBox(50, 12, width() - 62, 30);
        p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(lf).elidedText(m_label, Qt::ElideRight, int(labelBox.width())));
    } else {
        const QRectF labelBox(50, 8, width() - 62, 18);
        p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(lf).elidedText(m_label, Qt::ElideRight, int(labelBox.width())));
        QFont bf = font();
        bf.setPixelSize(10);
        p.setFont(bf);
        const QRectF basisBox(50, 26, width() - 62, 18);
        p.drawText(basisBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(bf).elidedText(m_basis, Qt::ElideRight, int(basisBox.width())));
    }
    QFont vf = font();
    vf.setBold(true);
    int px = 22;
    vf.setPixelSize(px);
    const double room = width() - 24;
    // Steps down from 22 to 9 pixels, so digits are shrunk, not elided. A card 80 wide leaves 56
    // for the value.
    while (px > 9 && QFontMetricsF(vf).horizontalAdvance(m_value) > room) {
        vf.setPixelSize(--px);
    }
    p.setFont(vf);
    p.setPen(primaryText());
    p.drawText(QRectF(12, 46, room, 32), Qt::AlignVCenter | Qt::AlignLeft, m_value);
}
