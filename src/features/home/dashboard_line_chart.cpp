/*
 * Draws the trend in two layers: paintLine() paints grid, area, curve and dots on a canvas
 * starting at 0, 0, and paintEvent() places that canvas in the widget and writes the values and
 * labels below it. DashboardChartMath supplies the geometry for both, which keeps the labels under
 * their dots.
 */
#include "features/home/dashboard_line_chart.h"

#include "core/theme/app_colors.h"
#include "features/home/dashboard_bar_chart.h"
#include "shop/dashboard/dashboard_chart_math.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

DashboardLineChart::DashboardLineChart(QList<TrendPoint> points, QColor color, QWidget* parent)
    : QWidget(parent), m_points(std::move(points)), m_color(std::move(color))
{
    setObjectName(QStringLiteral("dashboardLineChart"));
    setMinimumHeight(120);
}

// One bold line for the value, a gap of 4 and one normal line for the label. paintEvent() lays out
// its text with the same measures, so both must change together.
double DashboardLineChart::labelRowHeight() const
{
    QFont bold = font();
    bold.setBold(true);
    return QFontMetricsF(bold).height() + 4 + QFontMetricsF(font()).height();
}

// The 8 is the gap above the label row, used again in paintEvent(). In a widget 210 high with a
// label row of 36 the plot is 166 high; a widget too low for its labels gets 0 instead of a
// negative height.
QRectF DashboardLineChart::plotRect() const { return QRectF(0, 0, width(), std::max(0.0, height() - labelRowHeight() - 8)); }

void DashboardLineChart::paintLine(QPainter& p, const QSizeF& size, const QList<double>& values, const QColor& line,
                                   const QColor& grid, const QColor& dot)
{
    if (values.isEmpty())
        return;
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(grid, 1));
    for (double y : {h / 4, h / 2, 3 * h / 4})
        p.drawLine(QPointF(0, y), QPointF(w, y));

    const QList<QPointF> points = DashboardChartMath::linePoints(values, w, h);
    QLinearGradient area(0, 0, 0, h);
    QColor top = line;
    top.setAlphaF(0.25);
    QColor bottom = line;
    bottom.setAlphaF(0.02);
    area.setColorAt(0, top);
    area.setColorAt(1, bottom);
    // The order of painting is the stacking order: the area covers the grid lightly, the curve
    // lies over the area, and the dots come last.
    p.fillPath(DashboardChartMath::areaPath(points, h), area);

    QPen stroke(line, 4);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    p.drawPath(DashboardChartMath::linePath(points));

    p.setPen(Qt::NoPen);
    for (const QPointF& pt : points) {
        // The larger disc leaves a ring 2 wide around the smaller one. paintEvent() passes the
        // card's background for it, so the dot looks cut out of the curve.
        p.setBrush(dot);
        p.drawEllipse(pt, 6, 6);
        p.setBrush(line);
        p.drawEllipse(pt, 4, 4);
    }
    p.restore();
}

void DashboardLineChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_points.isEmpty()) {
        DashboardBarChart::paintNoData(p, rect());
        return;
    }
    QList<double> values;
    for (const TrendPoint& pt : m_points)
        values << pt.value;
    QColor grid = primaryText();
    grid.setAlphaF(0.08);
    const QRectF plot = plotRect();
    // Each point stands over the centre of its share of the width, where its labels are.
    const DashboardChartMath::LineColumns columns = DashboardChartMath::lineColumns(m_points.size(), plot.width());
    // The shift applies to the canvas alone. It is undone before the labels are drawn, because
    // their lefts are already in widget coordinates.
    p.save();
    p.translate(columns.canvasLeft, 0);
    paintLine(p, QSizeF(columns.canvasWidth, plot.height()), values, m_color, grid, cardBg());
    p.restore();

    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF bfm(bold);
    const QFontMetricsF fm(font());
    const double top = plot.bottom() + 8;
    for (int i = 0; i < m_points.size(); ++i) {
        const QRectF slot(columns.labelLefts[i], top, columns.labelWidth, labelRowHeight());
        p.setFont(bold);
        p.setPen(m_color);
        // A value too wide for its column is shortened with an ellipsis; the label below is drawn
        // unshortened.
        p.drawText(QRectF(slot.left(), slot.top(), slot.width(), bfm.height()), Qt::AlignCenter,
                   bfm.elidedText(DashboardChartMath::compact(m_points[i].value), Qt::ElideRight, slot.width()));
        p.setFont(font());
        p.setPen(secondaryText());
        p.drawText(QRectF(slot.left(), slot.top() + bfm.height() + 4, slot.width(), fm.height()), Qt::AlignCenter,
                   m_points[i].label);
    }
}
