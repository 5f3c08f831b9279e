#pragma once

#include "shop/dashboard/dashboard_stats.h"

#include <QColor>
#include <QWidget>

class QPainter;

// Profit per period as a smoothed line over a soft area, with a row of labels under it: per
// point its compact value in the line colour above its label. "No chart data" without points.
class DashboardLineChart : public QWidget {
    Q_OBJECT
public:
    DashboardLineChart(QList<TrendPoint> points, QColor color, QWidget* parent = nullptr);

    const QList<TrendPoint>& points() const { return m_points; }
    // The painted area of the line (above the label row).
    QRectF plotRect() const;

    // Paints values on a canvas of the size: grid lines at h/4, h/2 and 3h/4, the area, the
    // line 4 wide and the dots (radius 6 in the dot colour, then 4 in the line colour).
    static void paintLine(QPainter& painter, const QSizeF& size, const QList<double>& values, const QColor& line,
                          const QColor& grid, const QColor& dot);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double labelRowHeight() const;

    QList<TrendPoint> m_points;
    QColor m_color;
};
