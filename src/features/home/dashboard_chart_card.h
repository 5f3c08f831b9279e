#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// The frame of a dashboard chart: a dot in the card's colour and the title, the subtitle under
// it, then the chart in an area 210 high, inside a rounded card.
class DashboardChartCard : public QWidget {
    Q_OBJECT
public:
    DashboardChartCard(const QString& title, const QString& subtitle, QColor color, QWidget* chart, QWidget* parent = nullptr);

    QWidget* chart() const { return m_chart; }
    QString title() const;

private:
    QLabel* m_title;
    QWidget* m_chart;
};
