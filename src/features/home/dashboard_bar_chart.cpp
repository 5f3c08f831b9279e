/*
 * Paints one slot per trend point and grows the bars once, on first show. barHeights() gives the
 * full heights on a common scale, barRect() applies the animation progress m_t and places the bar,
 * and paintEvent() draws around that rectangle. showEvent() starts the animation, whose steps set
 * m_t and ask for a repaint.
 */
#include "features/home/dashboard_bar_chart.h"

#include "core/theme/app_colors.h"
#include "l10n/tx.h"
#include "shop/dashboard/dashboard_chart_math.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr double kDashBarSide = 5;
// Used twice: between the label and the foot of the bar, and between the top of the bar and its
// value.
constexpr double kDashBarGap = 8;
constexpr double kDashBarMaxWidth = 72;
}  // namespace

DashboardBarChart::DashboardBarChart(QList<TrendPoint> points, QColor color, QWidget* parent)
    : QWidget(parent), m_points(std::move(points)), m_color(std::move(color)), m_grow(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("dashboardBarChart"));
    setMinimumHeight(120);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    m_grow->setDuration(800);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

// All values share one scale, so changing a single point can change the height of the other bars.
QList<double> DashboardBarChart::barHeights() const
{
    QList<double> values;
    for (const TrendPoint& p : m_points)
        values << p.value;
    const double scale = DashboardChartMath::scaleOf(values);
    QList<double> heights;
    for (double v : values)
        heights << DashboardChartMath::barHeight(v, scale);
    return heights;
}

void DashboardBarChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; without the flag the bars would
    // regrow on each return to the page.
    if (!m_started) {
        m_started = true;
        m_grow->start();
    }
}

QRectF DashboardBarChart::barRect(int i) const
{
    const QList<double> heights = barHeights();
    // Also covers a chart without points, before the division by the bar count below.
    if (i < 0 || i >= heights.size())
        return {};
    const QFontMetricsF fm(font());
    const double share = double(width()) / double(heights.size());
    // The bar fills its share less 5 on each side, at most 72 wide, centred in it.
    const double barWidth = std::clamp(share - 2 * kDashBarSide, 2.0, kDashBarMaxWidth);
    const double left = share * i + (share - barWidth) / 2;
    const double bottom = height() - fm.height() - kDashBarGap;
    const double h = DashboardChartMath::grownBarHeight(heights[i], m_t);
    return QRectF(left, bottom - h, barWidth, h);
}

void DashboardBarChart::paintNoData(QPainter& painter, const QRect& rect)
{
    painter.setPen(secondaryText());
    painter.drawText(rect, Qt::AlignCenter, Tx{"No chart data", "ဇယားအချက်အလက် မရှိပါ"});
}

void DashboardBarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_points.isEmpty()) {
        paintNoData(p, rect());
        return;
    }
    const QFontMetricsF fm(font());
    const double share = double(width()) / double(m_points.size());
    QFont valueFont = font();
    valueFont.setBold(true);
    const QFontMetricsF vfm(valueFont);
    for (int i = 0; i < m_points.size(); ++i) {
        const QRectF bar = barRect(i);
        const QRectF slot(share * i, 0, share, height());
        p.setFont(font());
        p.setPen(secondaryText());
        p.drawText(QRectF(slot.left(), height() - fm.height(), slot.width(), fm.height()), Qt::AlignCenter, m_points[i].label);

        QLinearGradient fill(bar.bottomLeft(), bar.topLeft());
        QColor bottom = m_color;
        bottom.setAlphaF(0.78);
        QColor top = m_color;
        top.setAlphaF(0.28);
        fill.setColorAt(0, bottom);
        fill.setColorAt(1, top);
        // Half the width and half the height limit the corners, so a bar 72 wide and 20 high gets
        // a radius of 10, not 18.
        const double radius = std::min({18.0, bar.width() / 2, bar.height() / 2});
        QPainterPath shape;
        shape.addRoundedRect(bar, radius, radius);
        p.fillPath(shape, fill);

        p.setFont(valueFont);
        p.setPen(m_color);
        // Placed from the bar's current top, so the value rises with the growing bar. It may use
        // the full slot width, which is more than the bar's, before it is elided.
        const QRectF label(slot.left(), bar.top() - kDashBarGap - vfm.height(), slot.width(), vfm.height());
        p.drawText(label, Qt::AlignCenter, vfm.elidedText(DashboardChartMath::compact(m_points[i].value), Qt::ElideRight, slot.width()));
    }
}
