/*
 * Places four card placeholders by hand, without a layout. heightForWidth() and place() repeat the
 * same tile arithmetic, so the height reported to the parent layout fits the geometry set on
 * resize; a new ratio or gap rule must go into both.
 */
#include "widgets/skeleton_kpi_grid.h"

#include "widgets/skeleton_box.h"
#include "widgets/skeleton_card.h"

#include <QVBoxLayout>

namespace {
constexpr int kGap = 14;
constexpr int kWideAbove = 650;

QWidget* makeKpiTile(QWidget* parent)
{
    auto* tile = new SkeletonCard(22, parent);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new SkeletonBox(46, 46, 23, tile));
    column->addStretch(1);
    column->addWidget(new SkeletonBox(90, 13, 8, tile));
    column->addSpacing(8);
    column->addWidget(new SkeletonBox(70, 20, 8, tile));
    return tile;
}
} // namespace

SkeletonKpiGrid::SkeletonKpiGrid(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < 4; ++i)
        m_tiles << makeKpiTile(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Until a deciding width is set, the grid's own width is used. Exactly 650 still gives two
// columns.
int SkeletonKpiGrid::columns() const { return (m_decidingWidth > 0 ? m_decidingWidth : width()) > kWideAbove ? 4 : 2; }

void SkeletonKpiGrid::setDecidingWidth(int width)
{
    if (width == m_decidingWidth)
        return;
    m_decidingWidth = width;
    // A new column count changes the height even at the same width, and then no resize event is
    // certain to come, so the tiles are also placed at once.
    updateGeometry();
    place();
}

int SkeletonKpiGrid::heightForWidth(int width) const
{
    const int cols = columns();
    const double ratio = cols == 4 ? 1.25 : 1.15;
    const double tileWidth = (width - kGap * (cols - 1)) / double(cols);
    // Rounds up to whole rows. For a width of 400 with two columns, a tile is (400 - 14) / 2 = 193
    // px wide and about 167.8 px high, so two rows and one gap give 350.
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return qRound(rows * (tileWidth / ratio) + (rows - 1) * kGap);
}

QSize SkeletonKpiGrid::sizeHint() const { return QSize(400, heightForWidth(400)); }

void SkeletonKpiGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void SkeletonKpiGrid::place()
{
    const int cols = columns();
    const double ratio = cols == 4 ? 1.25 : 1.15;
    const double tileWidth = (width() - kGap * (cols - 1)) / double(cols);
    const double tileHeight = tileWidth / ratio;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int r = i / cols;
        const int c = i % cols;
        m_tiles[i]->setGeometry(qRound(c * (tileWidth + kGap)), qRound(r * (tileHeight + kGap)), qRound(tileWidth),
                                qRound(tileHeight));
    }
}
