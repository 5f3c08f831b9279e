#pragma once

#include "shop/reports/advanced_report_figures.h"

#include <QList>
#include <QScrollArea>
#include <QString>

class QVariantAnimation;

// The advanced report's daily chart: one slot per day in a strip that scrolls sideways, each
// with the day's revenue in compact form, a revenue bar (and for the admin a profit bar beside
// it) and the day as "MM/dd". Bar heights animate to new values over 650 ms.
class _AdvancedReportChart : public QScrollArea {
    Q_OBJECT
public:
    using DailyPoint = AdvancedReportFigures::DailyPoint;

    static constexpr double kBarWidth = 13;
    static constexpr double kBarGap = 4;
    static constexpr double kLabelHeight = 16;

    explicit _AdvancedReportChart(QWidget* parent = nullptr);

    void setPoints(const QList<DailyPoint>& points, bool showProfit);
    const QList<DailyPoint>& points() const { return m_points; }
    bool showsProfit() const { return m_showProfit; }
    // The painted strip (one slot per point).
    QWidget* strip() const { return m_strip; }
    double currentSlotWidth() const;
    // The bar heights as drawn at the end of the animation: revenue, then profit (when shown).
    QList<double> targetHeights() const { return m_target; }

    // ---- the rules, apart from the widget ----
    // With at most 5 points, available / n clamped to 58..86; with more, 62.
    static double slotWidth(double available, int n);
    // The largest absolute revenue (and profit, when drawn), from 0.
    static double scaleOf(const QList<DailyPoint>& points, bool withProfit);
    // 6 + 120 * f, f = |value| / scale clamped to 0.05..1 (0.05 when the scale is 0).
    static double barHeight(double value, double scale);
    // 1,234,567 -> "1.2M"; 15,400 -> "15K"; 999.9 -> "999"; -2,500 -> "-3K".
    static QString compact(double x);
    // "yyyy-MM-dd" -> "MM/dd"; any other text unchanged.
    static QString dayLabel(const QString& day);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class AdvReportChartStrip;
    void relayout();
    void paintStrip(QWidget* strip);

    QWidget* m_strip;
    QList<DailyPoint> m_points;
    bool m_showProfit = false;
    QList<double> m_from;
    QList<double> m_target;
    double m_t = 1.0;
    QVariantAnimation* m_anim;
};
