#pragma once

#include <QScrollArea>

// The loading placeholder of a list page: a scrolling column of SkeletonListTile rows.
class SkeletonListPage : public QScrollArea {
    Q_OBJECT
public:
    // Screens pass 6 rows (or 4) and padded = 16 px on every side (or none).
    explicit SkeletonListPage(int rowCount = 6, bool padded = true, bool threeLine = false, QWidget* parent = nullptr);
    int rowCount() const { return m_rowCount; }

private:
    int m_rowCount;
};
