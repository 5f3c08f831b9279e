#pragma once

#include "features/home/dashboard_stats.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

// Computes the dashboard snapshot: its reads run together, then one step combines them.
// With preferLocal false every read goes to the backend; with true to the local copy.
class DashboardStatsService {
public:
    using Progress = std::function<void(int done, int total)>;

    static constexpr int kSampleRows = 200;

    explicit DashboardStatsService(bool preferLocal);

    // The number of reads; the combining step makes one more.
    static int readCount();
    static int stepCount() { return readCount() + 1; }

    // Calls onProgress with (0, steps) at once, then (1, steps) ... (steps, steps) as the steps
    // finish. Fails with the failure of the first read that fails.
    QCoro::Task<DashboardStats> loadStats(Progress onProgress = {}) const;

    // The tables read, in order.
    static const QStringList& sources();

private:
    bool m_preferLocal;
};
