#pragma once

#include "shop/dashboard/dashboard_stats.h"

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// Revenue per day as bars: per point, from the bottom up, its label, the bar (8 + 135 x its
// share of the largest magnitude, at least 14.75), and its compact value in the bar colour.
// The bars grow from 8 over 800 ms when the chart is first shown. "No chart data" without points.
class DashboardBarChart : public QWidget {
    Q_OBJECT
public:
    DashboardBarChart(QList<TrendPoint> points, QColor color, QWidget* parent = nullptr);

    const QList<TrendPoint>& points() const { return m_points; }
    // The full heights of the bars, in order.
    QList<double> barHeights() const;
    // The rectangle of bar i as painted now.
    QRectF barRect(int i) const;
    // A chart without points: "No chart data", centred, in the secondary text colour.
    static void paintNoData(QPainter& painter, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<TrendPoint> m_points;
    QColor m_color;
    QVariantAnimation* m_grow;
    double m_t = 0;
    bool m_started = false;
};
