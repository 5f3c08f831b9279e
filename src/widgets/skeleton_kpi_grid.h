#pragma once

#include <QList>
#include <QWidget>

// The dashboard skeleton's grid of four KPI placeholders, 14 px apart: four per row when the
// dashboard is wider than 650 px (width-to-height 1.25), else two per row (1.15). Its height
// follows its width.
class SkeletonKpiGrid : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonKpiGrid(QWidget* parent = nullptr);

    const QList<QWidget*>& tiles() const { return m_tiles; }
    // The width that decides the columns (the dashboard's own width).
    void setDecidingWidth(int width);
    int columns() const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<QWidget*> m_tiles;
    int m_decidingWidth = 0;
};
