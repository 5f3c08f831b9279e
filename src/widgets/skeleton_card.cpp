/*
 * Fills its rectangle with the card colour, which is read at each paint, so a theme change needs
 * no more than a repaint.
 */
#include "widgets/skeleton_card.h"

#include "core/theme/app_colors.h"

#include <QPainter>

SkeletonCard::SkeletonCard(int radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { update(); });
}

void SkeletonCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardBg());
    p.drawRoundedRect(rect(), m_radius, m_radius);
}
