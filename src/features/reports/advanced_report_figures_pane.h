#pragma once

#include <QWidget>

class AdvancedReportState;
class QFrame;
class QLabel;
class QVBoxLayout;
class _AdvancedReportChart;

// The advanced report's figures, top to bottom: the figure cards (revenue and quantity, with
// profit and margin for the admin), the daily chart, the best sellers, the top customers and this
// fiscal month against the last. Rebuilt after every load and on a change of language, theme or
// role; the chart card is kept across rebuilds, so that its bars grow only when the days change.
class AdvancedReportFiguresPane : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedReportFiguresPane(QWidget* parent = nullptr);

    void rebuild(const AdvancedReportState& state, bool admin);
    _AdvancedReportChart* chart() const { return m_chart; }

private:
    QVBoxLayout* m_layout = nullptr;
    QFrame* m_chartCard = nullptr;
    QLabel* m_chartTitle = nullptr;
    QLabel* m_chartNote = nullptr;
    QLabel* m_noChart = nullptr;
    _AdvancedReportChart* m_chart = nullptr;
};
