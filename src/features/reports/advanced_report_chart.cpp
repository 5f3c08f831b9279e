/*
 * Draws daily bars in a strip inside a scroll area and animates them between data sets. setPoints
 * turns the values into target heights and records the heights on show as the starting ones; the
 * animation then moves m_t from 0 to 1 and repaints the strip, which hands its painting back to
 * the chart. Heights lie in flat lists, one entry per day or two when profit is shown, and
 * setPoints and paintStrip must agree on that order. Slot width comes from one function for both
 * layout and painting, so the drawn slots fill the strip exactly.
 */
#include "features/reports/advanced_report_chart.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"

#include <QDate>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// The scroll area owns this widget once setWidget has taken it, so the chart pointer stays valid
// for as long as the strip can be painted.
class AdvReportChartStrip : public QWidget {
public:
    AdvReportChartStrip(_AdvancedReportChart* chart, QWidget* parent) : QWidget(parent), m_chart(chart)
    {
        setObjectName(QStringLiteral("advancedReportChartStrip"));
    }

protected:
    void paintEvent(QPaintEvent*) override { m_chart->paintStrip(this); }

private:
    _AdvancedReportChart* m_chart;
};

_AdvancedReportChart::_AdvancedReportChart(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("advancedReportChart"));
    setFrameShape(QFrame::NoFrame);
    // relayout sets the strip's size itself; a resizable widget would be resized by the scroll
    // area as well.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    m_strip = new AdvReportChartStrip(this, this);
    m_strip->setAttribute(Qt::WA_TranslucentBackground);
    setWidget(m_strip);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(650);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // The strip's size does not depend on m_t, so a frame needs a repaint but no relayout.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        m_strip->update();
    });
}

// Four days in 300 get 75 each. Five in 200 would get 40, are raised to 58, and the 290 wide strip
// scrolls. The first test also keeps an empty list from dividing by zero.
double _AdvancedReportChart::slotWidth(double available, int n)
{
    if (n <= 0)
        return 62;
    if (n <= 5)
        return std::clamp(available / n, 58.0, 86.0);
    return 62;
}

// Losses count by size: revenue 100 with profit -250 gives 250 when profit is drawn and 100 when
// it is not.
double _AdvancedReportChart::scaleOf(const QList<DailyPoint>& points, bool withProfit)
{
    double m = 0;
    for (const DailyPoint& p : points) {
        m = std::max(m, std::abs(p.revenue));
        if (withProfit)
            m = std::max(m, std::abs(p.profit));
    }
    return m;
}

// At scale 200 a value of 50 gives 6 + 120 * 0.25 = 36, and -50 gives the same since the sign is
// dropped. Heights run from 12, for a value of 0, to 126.
double _AdvancedReportChart::barHeight(double value, double scale)
{
    const double f = scale > 0 ? std::clamp(std::abs(value) / scale, 0.05, 1.0) : 0.05;
    return 6 + 120 * f;
}

// Infinity and NaN are turned away first because converting them to a whole number is undefined.
// 1,250,000 becomes 12.5 tenths of a million, rounds to 13 and reads "1.3M".
QString _AdvancedReportChart::compact(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("0");
    const double a = std::abs(x);
    const QString sign = x < 0 ? QStringLiteral("-") : QString();
    // Halves round away from zero, as the other compact figures of the app do.
    if (a >= 1e6)
        return sign + QString::number(std::round(a / 1e5) / 10.0, 'f', 1) + QLatin1Char('M');
    if (a >= 1e3)
        return sign + QString::number(qint64(std::round(a / 1e3))) + QLatin1Char('K');
    // Cut through a whole number type: -0.4 reads "0", never "-0".
    return QString::number(qint64(x));
}

QString _AdvancedReportChart::dayLabel(const QString& day)
{
    const QDate d = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("MM/dd")) : day;
}

void _AdvancedReportChart::setPoints(const QList<DailyPoint>& points, bool showProfit)
{
    // Unchanged data must not restart the animation, or each refresh would make the bars grow
    // again.
    if (points == m_points && showProfit == m_showProfit) {
        relayout();
        return;
    }
    // Each bar grows from the height it shows now (0 for a new one).
    QList<double> shownNow;
    // m_from, m_target and m_t still describe the previous run here, so this has to come before
    // they are overwritten. A bar going from 12 to 126 and caught at m_t 0.5 starts the new run at
    // 69.
    for (int i = 0; i < m_target.size(); ++i) {
        const double from = i < m_from.size() ? m_from[i] : 0;
        shownNow << from + (m_target[i] - from) * m_t;
    }
    m_points = points;
    m_showProfit = showProfit;
    const double scale = scaleOf(points, showProfit);
    m_target.clear();
    // With profit, day i has its revenue at 2 * i and its profit at 2 * i + 1; without it, its
    // revenue is at i.
    for (const DailyPoint& p : points) {
        m_target << barHeight(p.revenue, scale);
        if (showProfit)
            m_target << barHeight(p.profit, scale);
    }
    m_from.clear();
    // Bars are matched by position in the list, not by date.
    for (int i = 0; i < m_target.size(); ++i)
        m_from << (i < shownNow.size() ? shownNow[i] : 0.0);
    m_t = 0;
    // Starting an animation that is already running does nothing, so it is stopped first to begin
    // again from 0.
    m_anim->stop();
    m_anim->start();
    relayout();
}

double _AdvancedReportChart::currentSlotWidth() const
{
    return slotWidth(viewport()->width(), int(m_points.size()));
}

void _AdvancedReportChart::relayout()
{
    const double slot = currentSlotWidth();
    const int w = std::max(int(std::ceil(slot * m_points.size())), 1);
    // At 170 the tallest bar, 126, stands on 146 and its value label begins at 2, so it just fits.
    // The width of at least 1 covers an empty list.
    const int h = std::max(viewport()->height(), 170);
    m_strip->resize(w, h);
    m_strip->update();
}

void _AdvancedReportChart::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void _AdvancedReportChart::paintStrip(QWidget* strip)
{
    QPainter p(strip);
    p.setRenderHint(QPainter::Antialiasing);
    const double slot = currentSlotWidth();
    const double bottom = strip->height() - 4;
    const QColor revenueColor = accentColor();
    const QColor profitColor = successColor();
    QFont small = p.font();
    small.setPixelSize(10);
    for (int i = 0; i < m_points.size(); ++i) {
        const DailyPoint& point = m_points[i];
        const double x0 = i * slot;
        const QRectF dayBox(x0, bottom - kLabelHeight, slot, kLabelHeight);
        p.setFont(small);
        p.setPen(secondaryText());
        p.drawText(dayBox, Qt::AlignCenter, dayLabel(point.day));

        const int per = m_showProfit ? 2 : 1;
        double tallest = 0;
        const double pairWidth = m_showProfit ? kBarWidth * 2 + kBarGap : kBarWidth;
        // Centres the bars in the slot: two bars and their gap take 30, so in a slot of 62 they
        // start 16 from its left edge.
        double bx = x0 + (slot - pairWidth) / 2;
        const double barBottom = bottom - kLabelHeight - 4;
        for (int b = 0; b < per; ++b) {
            const int at = i * per + b;
            const double from = at < m_from.size() ? m_from[at] : 0;
            const double target = at < m_target.size() ? m_target[at] : 0;
            const double h = from + (target - from) * m_t;
            tallest = std::max(tallest, h);
            QPainterPath bar;
            bar.addRoundedRect(QRectF(bx, barBottom - h, kBarWidth, h), 4, 4);
            p.fillPath(bar, b == 0 ? revenueColor : profitColor);
            bx += kBarWidth + kBarGap;
        }
        // The value label sits just above the bars, shrunk to fit the slot.
        const QString label = compact(point.revenue);
        QFont valueFont = small;
        valueFont.setBold(true);
        QFontMetricsF fm(valueFont);
        // Shrinks from 10 pixels down to 6 at the least. The metrics belong to the font they were
        // made from, so they are rebuilt at each step.
        while (fm.horizontalAdvance(label) > slot - 4 && valueFont.pixelSize() > 6) {
            valueFont.setPixelSize(valueFont.pixelSize() - 1);
            fm = QFontMetricsF(valueFont);
        }
        p.setFont(valueFont);
        p.setPen(primaryText());
        // Placed over the taller bar of the pair, so the revenue figure clears a higher profit bar
        // and moves with the animation.
        p.drawText(QRectF(x0, barBottom - tallest - 2 - kLabelHeight, slot, kLabelHeight), Qt::AlignCenter, label);
    }
}
