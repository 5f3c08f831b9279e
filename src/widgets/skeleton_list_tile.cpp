/*
 * Arranges animated boxes as a list row and paints a card behind them. The widget is 12 px taller
 * than its card, and that empty strip is the gap to the next row.
 */
#include "widgets/skeleton_list_tile.h"

#include "core/theme/app_colors.h"
#include "widgets/skeleton_box.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kBelow = 12;
}

SkeletonListTile::SkeletonListTile(bool threeLine, QWidget* parent) : QWidget(parent), m_threeLine(threeLine)
{
    auto* row = new QHBoxLayout(this);
    // The bottom margin includes the strip, so the content stays 16 px from the painted edge.
    row->setContentsMargins(16, 16, 16, 16 + kBelow);
    row->setSpacing(0);
    row->addWidget(new SkeletonBox(44, 44, 22, this), 0, Qt::AlignTop);
    row->addSpacing(14);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(new SkeletonBox(-1, 14, 8, this));
    column->addSpacing(8);
    column->addWidget(new SkeletonBox(160, 11, 8, this));
    if (threeLine) {
        column->addSpacing(6);
        column->addWidget(new SkeletonBox(100, 11, 8, this));
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addSpacing(12);
    row->addWidget(new SkeletonBox(56, 16, 8, this), 0, Qt::AlignTop);
    // The height follows the content: 88 px with two bars, where the 44 px avatar decides, and 94
    // px with three, whose column is 50 px high.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SkeletonListTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardBg());
    p.drawRoundedRect(rect().adjusted(0, 0, 0, -kBelow), 18, 18);
}
