#pragma once

#include "shop/dashboard/dashboard_stats.h"

#include <QWidget>

class QVariantAnimation;

// The best sellers as ranked rows, 14 apart: "#n" in the row's colour (orange, amber, then
// teal), the name, and on the right the pieces, " pcs • " and the revenue; under it a bar 10
// high whose fill is the row's share of the largest quantity (at least 5 %), growing from 0 over
// 700 ms when first shown. "No sales in this period." without rows.
class DashboardRankChart : public QWidget {
    Q_OBJECT
public:
    explicit DashboardRankChart(QList<BestSeller> rows, QWidget* parent = nullptr);

    const QList<BestSeller>& rows() const { return m_rows; }
    // The filled share of each row's bar when fully grown.
    QList<double> shares() const;
    // The colour of row i.
    static QColor rowColor(int i);
    // The text on the right of a row: "12 pcs • 6,000 MMK".
    static QString figuresText(const BestSeller& row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double rowHeight() const;

    QList<BestSeller> m_rows;
    QVariantAnimation* m_grow;
    double m_t = 0;
    bool m_started = false;
};
