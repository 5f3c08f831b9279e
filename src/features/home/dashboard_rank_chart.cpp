/*
 * Draws a ranked bar list by hand with QPainter and lets its bars grow once. The first showEvent
 * starts m_grow, whose ticks write the progress into m_t and ask for a repaint; paintEvent then
 * scales the share of each row by the eased progress. sizeHint and paintEvent both build on
 * rowHeight and the same gap, so the row layout must be changed in step or the last row no longer
 * fits.
 */
#include "features/home/dashboard_rank_chart.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/tx.h"
#include "shop/dashboard/dashboard_chart_math.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr double kDashRankGap = 14;
constexpr double kDashRankBarGap = 6;
constexpr double kDashRankBar = 10;
}  // namespace

DashboardRankChart::DashboardRankChart(QList<BestSeller> rows, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_grow(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("dashboardRankChart"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The animated value is a plain fraction of the growth; paintEvent applies the easing to it.
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    m_grow->setDuration(700);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

QColor DashboardRankChart::rowColor(int i)
{
    const QColor base = i == 0 ? QColor(0xF9, 0x73, 0x16) : i == 1 ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x14, 0xB8, 0xA6);
    return tunedForCard(base);
}

QString DashboardRankChart::figuresText(const BestSeller& row)
{
    return F::numOnly(row.qty) + QStringLiteral(" pcs • ") + F::mmk(row.revenue);
}

QList<double> DashboardRankChart::shares() const
{
    // Quantities are measured against the largest one: with 40 and 10 the scale is 40 for both
    // rows.
    double scale = 0;
    for (const BestSeller& r : m_rows)
        scale = std::max(scale, r.qty);
    QList<double> out;
    for (const BestSeller& r : m_rows)
        out << DashboardChartMath::rankShare(r.qty, scale);
    return out;
}

double DashboardRankChart::rowHeight() const
{
    // Measured in bold because paintEvent draws the row's texts in bold.
    QFont bold = font();
    bold.setBold(true);
    return QFontMetricsF(bold).height() + kDashRankBarGap + kDashRankBar;
}

QSize DashboardRankChart::sizeHint() const
{
    if (m_rows.isEmpty())
        return QSize(200, int(QFontMetricsF(font()).height()) + 4);
    // n rows have n - 1 gaps: three rows of 33 give 99 + 28 = 127, and 129 is returned. The early
    // return above keeps an empty list from counting a gap of -1.
    const double h = rowHeight() * m_rows.size() + kDashRankGap * (m_rows.size() - 1);
    return QSize(200, int(std::ceil(h)) + 2);
}

void DashboardRankChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, so the flag keeps the bars from
    // growing anew.
    if (!m_started) {
        m_started = true;
        m_grow->start();
    }
}

void DashboardRankChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_rows.isEmpty()) {
        p.setPen(secondaryText());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, Tx{"No sales in this period.", "ဤကာလတွင် အရောင်း မရှိသေးပါ။"});
        return;
    }
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF bfm(bold);
    const QList<double> share = shares();
    const double w = width();
    double y = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const BestSeller& row = m_rows[i];
        const QColor color = rowColor(i);
        p.setFont(bold);
        const QString rank = QStringLiteral("#%1").arg(i + 1);
        const QString figures = figuresText(row);
        const double rankW = bfm.horizontalAdvance(rank) + 8;
        const double figW = bfm.horizontalAdvance(figures);
        p.setPen(color);
        p.drawText(QRectF(0, y, rankW, bfm.height()), Qt::AlignLeft | Qt::AlignVCenter, rank);
        p.drawText(QRectF(w - figW, y, figW, bfm.height()), Qt::AlignRight | Qt::AlignVCenter, figures);
        p.setPen(primaryText());
        // The name gets what the rank and the figures leave: 300 wide with 30 and 110 taken leaves
        // 150 after the margin of 10. In a very narrow widget it stops at 0 instead of going
        // negative.
        const double nameW = std::max(0.0, w - rankW - figW - 10);
        p.drawText(QRectF(rankW, y, nameW, bfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   bfm.elidedText(row.name, Qt::ElideRight, nameW));

        const QRectF track(0, y + bfm.height() + kDashRankBarGap, w, kDashRankBar);
        QColor trackColor = color;
        trackColor.setAlphaF(0.12);
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, kDashRankBar / 2, kDashRankBar / 2);
        p.fillPath(trackPath, trackColor);
        const double fillW = share[i] * w * DashboardChartMath::easeOutCubic(m_t);
        if (fillW > 0) {
            const QRectF fill(track.left(), track.top(), fillW, kDashRankBar);
            QLinearGradient g(fill.topLeft(), fill.topRight());
            QColor from = color;
            from.setAlphaF(0.55);
            QColor to = color;
            to.setAlphaF(0.95);
            g.setColorAt(0, from);
            g.setColorAt(1, to);
            QPainterPath fillPath;
            // A short fill gets a smaller radius so that its corners still fit: 6 wide gives 3
            // instead of 5.
            const double r = std::min(kDashRankBar / 2, fillW / 2);
            fillPath.addRoundedRect(fill, r, r);
            p.fillPath(fillPath, g);
        }
        y += rowHeight() + kDashRankGap;
    }
}
