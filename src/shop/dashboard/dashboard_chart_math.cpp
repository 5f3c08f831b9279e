/*
 * Turns plain numbers into what the dashboard's charts draw: label texts, bar heights, curve
 * points and painter paths. Nothing is kept between calls. The results chain: scaleOf gives the
 * scale barHeight divides by, grownBarHeight eases that height in, and linePoints gives the points
 * linePath and areaPath join. Heights along the line run downward, so a larger value has a smaller
 * y.
 */
#include "shop/dashboard/dashboard_chart_math.h"

#include "ground/f.h"

#include <algorithm>
#include <cmath>

QString DashboardChartMath::compact(double x)
{
    if (!std::isfinite(x))
        x = 0;
    const double a = std::fabs(x);
    const QString sign = x < 0 ? QStringLiteral("-") : QString();
    // Decimals go once two digits stand before the point: 1,234,567 gives "1.23M" and 12,345,678
    // gives "12M".
    if (a >= 1000000.0)
        return sign + QString::number(a / 1000000.0, 'f', a >= 10000000.0 ? 0 : 2) + QLatin1Char('M');
    if (a >= 1000.0)
        return sign + QString::number(a / 1000.0, 'f', a >= 10000.0 ? 0 : 1) + QLatin1Char('K');
    // Below a thousand the plain form, whose rounding may leave nothing to sign.
    const QString magnitude = F::numOnly(a);
    // -0.4 rounds to 0 and loses its sign, while -0.6 rounds to 1 and keeps it.
    return std::llround(a) == 0 ? magnitude : sign + magnitude;
}

double DashboardChartMath::scaleOf(const QList<double>& values)
{
    double scale = 0;
    for (double v : values)
        scale = std::max(scale, std::fabs(v));
    return scale;
}

double DashboardChartMath::barHeight(double value, double scale)
{
    // The sign is dropped, so a loss stands as tall as an equal gain. 50 on a scale of 200 gives
    // 0.25, a height of 41.75.
    const double r = scale == 0 ? 0.05 : std::clamp(std::fabs(value) / scale, 0.05, 1.0);
    return 8.0 + 135.0 * r;
}

double DashboardChartMath::grownBarHeight(double height, double t) { return 8.0 + (height - 8.0) * easeOutCubic(t); }

double DashboardChartMath::lineSpan(const QList<double>& values)
{
    if (values.isEmpty())
        return 1;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double span = *hi - *lo;
    // linePoints divides by this, so it must not be 0.
    return std::fabs(span) < 0.001 ? 1.0 : span;
}

QList<QPointF> DashboardChartMath::linePoints(const QList<double>& values, double w, double h)
{
    QList<QPointF> points;
    if (values.isEmpty())
        return points;
    const double min = *std::min_element(values.begin(), values.end());
    const double span = lineSpan(values);
    const qsizetype n = values.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A single point is centred, since n - 1 would be 0.
        const double x = n == 1 ? w / 2.0 : double(i) * w / double(n - 1);
        // Leaves 8 free above and below: with h = 100 the smallest value lies at 92 and the
        // largest at 8.
        const double y = h - ((values[i] - min) / span) * (h - 16.0) - 8.0;
        points.append(QPointF(x, y));
    }
    return points;
}

DashboardChartMath::LineColumns DashboardChartMath::lineColumns(qsizetype n, double w)
{
    LineColumns columns;
    if (n <= 0 || w <= 0)
        return columns;
    const double share = w / double(n);
    // With w = 700 and n = 7 the canvas starts at 50 and is 600 wide, so linePoints sets its
    // points 100 apart, exactly one share.
    columns.canvasLeft = share / 2.0;
    columns.canvasWidth = w - share;
    columns.labelWidth = share;
    for (qsizetype i = 0; i < n; ++i)
        columns.labelLefts.append(share * double(i));
    return columns;
}

QPainterPath DashboardChartMath::linePath(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF& a = points[i - 1];
        const QPointF& b = points[i];
        // Control points level with their ends make the curve flat at each point, so pieces join
        // without a kink and never overshoot.
        const double midX = (a.x() + b.x()) / 2.0;
        path.cubicTo(QPointF(midX, a.y()), QPointF(midX, b.y()), b);
    }
    return path;
}

QPainterPath DashboardChartMath::areaPath(const QList<QPointF>& points, double h)
{
    QPainterPath area;
    if (points.isEmpty())
        return area;
    area.moveTo(points.first().x(), h);
    area.lineTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF& a = points[i - 1];
        const QPointF& b = points[i];
        // Must stay the same curve as in linePath, or the fill would part from the line.
        const double midX = (a.x() + b.x()) / 2.0;
        area.cubicTo(QPointF(midX, a.y()), QPointF(midX, b.y()), b);
    }
    area.lineTo(points.last().x(), h);
    area.closeSubpath();
    return area;
}

double DashboardChartMath::rankShare(double qty, double scale)
{
    if (scale == 0)
        return 0.05;
    // The sign counts here, unlike in barHeight: a negative quantity gets the 0.05 floor.
    return std::clamp(qty / scale, 0.05, 1.0);
}

double DashboardChartMath::easeOutCubic(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}
