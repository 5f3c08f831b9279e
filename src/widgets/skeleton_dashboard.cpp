/*
 * Stacks placeholder pieces in one scrolling column: the KPI grid, two chart cards and three list
 * rows. Each resize hands the dashboard's width to the grid, which chooses its column count from
 * it.
 */
#include "widgets/skeleton_dashboard.h"

#include "widgets/skeleton_box.h"
#include "widgets/skeleton_card.h"
#include "widgets/skeleton_kpi_grid.h"
#include "widgets/skeleton_list_tile.h"

#include <QVBoxLayout>

namespace {
constexpr int kChartHeight = 260;
constexpr int kChartPad = 18;

// The bars and gaps are counted again in the height of the plot box, 260 - 2 * 18 - 16 - 8 - 12 -
// 16 = 172 px, so a change to one of them must be made in that sum too.
QWidget* makeChart(QWidget* parent)
{
    auto* chart = new SkeletonCard(22, parent);
    chart->setFixedHeight(kChartHeight);
    auto* column = new QVBoxLayout(chart);
    column->setContentsMargins(kChartPad, kChartPad, kChartPad, kChartPad);
    column->setSpacing(0);
    column->addWidget(new SkeletonBox(160, 16, 8, chart));
    column->addSpacing(8);
    column->addWidget(new SkeletonBox(200, 12, 8, chart));
    column->addSpacing(16);
    // The plot area fills the rest of the card.
    column->addWidget(new SkeletonBox(-1, kChartHeight - 2 * kChartPad - 16 - 8 - 12 - 16, 16, chart));
    return chart;
}

} // namespace

SkeletonDashboard::SkeletonDashboard(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(0);
    auto* grid = new SkeletonKpiGrid(content);
    column->addWidget(grid);
    column->addSpacing(16);
    column->addWidget(makeChart(content));
    column->addSpacing(16);
    column->addWidget(makeChart(content));
    column->addSpacing(16);
    // No spacing is added between the rows, because each tile carries its own gap below its card.
    for (int i = 0; i < 3; ++i)
        column->addWidget(new SkeletonListTile(false, content));
    column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    m_grid = grid;
}

void SkeletonDashboard::resizeEvent(QResizeEvent* event)
{
    // At 680 px the 18 px margins leave the grid at most 644 px, which alone would give two
    // columns; the width passed on gives four.
    QScrollArea::resizeEvent(event);
    // The number of KPI placeholders per row follows the dashboard's width, not the grid's.
    m_grid->setDecidingWidth(width());
}

QList<QWidget*> SkeletonDashboard::kpiTiles() const { return m_grid->tiles(); }

int SkeletonDashboard::kpiColumns() const { return m_grid->columns(); }
