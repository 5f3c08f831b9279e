#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

// The dashboard snapshot the splash screen computes ahead of the home shell. The start-up path
// only hands it on; the dashboard reads its figures.
struct DashboardStats {
    // Rows seen per source table (at most DashboardStatsService::kSampleRows each).
    QMap<QString, int> rowsSeen;
    QDateTime computedAt;
};
