#pragma once

#include <QScrollArea>

class SkeletonKpiGrid;

// The loading placeholder of the dashboard: four KPI placeholders (one row of four when wider
// than 650 px, else two rows of two), two chart placeholders and three list rows.
class SkeletonDashboard : public QScrollArea {
    Q_OBJECT
public:
    explicit SkeletonDashboard(QWidget* parent = nullptr);

    // The KPI placeholders, in order.
    QList<QWidget*> kpiTiles() const;
    // KPI placeholders per row now.
    int kpiColumns() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SkeletonKpiGrid* m_grid;
};
