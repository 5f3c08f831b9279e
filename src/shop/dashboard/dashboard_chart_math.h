#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

// The rules of the dashboard's charts, apart from any widget: compact value labels, bar
// heights, the line chart's points and curve, the rank bars' share, and the ease of their
// growth.
class DashboardChartMath {
public:
    // "1.50M", "25M", "2.5K", "48K", "-1.2K"; below 1,000 the plain number form (F::numOnly,
    // Burmese digits when that setting is on). Never "-0".
    static QString compact(double x);

    // The largest magnitude among the values, 0 for none.
    static double scaleOf(const QList<double>& values);
    // 8 + 135 x (|value| / scale clamped to 0.05..1); 0.05 when the scale is 0: 14.75 to 143.
    static double barHeight(double value, double scale);
    // A bar growing from 8 toward its height; t runs 0..1 over 800 ms and is eased here.
    static double grownBarHeight(double height, double t);

    // max - min, or 1 when that is below 0.001 (a flat series lies along the bottom).
    static double lineSpan(const QList<double>& values);
    // Point i of n: x = w/2 when n is 1, else i x w / (n - 1); y = h - ((v - min) / span) x (h - 16) - 8.
    static QList<QPointF> linePoints(const QList<double>& values, double w, double h);
    // Where the line chart puts its parts across a width w with n points: each point owns an
    // equal share of w and its labels are centred in that share; the canvas the line is painted
    // on (linePoints' x counted from canvasLeft) runs from the middle of the first share to the
    // middle of the last, so every point stands right above its labels.
    struct LineColumns {
        double canvasLeft = 0;
        double canvasWidth = 0;
        QList<double> labelLefts;  // per point, the left edge of its label slot
        double labelWidth = 0;     // the width of every label slot
    };
    static LineColumns lineColumns(qsizetype n, double w);
    // From the first point, each next one reached by a cubic whose two control points lie at
    // the middle x, the first at the previous point's height, the second at the next one's.
    static QPainterPath linePath(const QList<QPointF>& points);
    // The same path closed down to the bottom edge at both ends.
    static QPainterPath areaPath(const QList<QPointF>& points, double h);

    // The filled share of a rank bar: qty / scale clamped to 0.05..1; 0.05 when the scale is 0.
    static double rankShare(double qty, double scale);

    // Ease-out cubic: 1 - (1 - t)^3, t clamped to 0..1.
    static double easeOutCubic(double t);
};
