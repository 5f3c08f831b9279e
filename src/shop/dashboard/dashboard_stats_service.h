#pragma once

#include "shop/dashboard/dashboard_figures.h"
#include "shop/dashboard/dashboard_stats.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>

// Reads what the dashboard needs and hands it to DashboardFigures. With preferLocal every read
// names the local copy; without it the reads ask the backend (the query facade falls back to the
// local copy when the network fails). Holds nothing between calls: make one per pass.
//
// The reads run together: the sale movements (a week at a time) and the returns of the span
// that holds every window (split among the windows in memory), the items with their stock on hand, the
// customers, the suppliers and today's expenses, each list read whole in pages by id. Then the
// sales that the returns name are read by id, 200 ids per request.
//
// The local pass takes the items and their stock from the app's catalogue (ItemCatalogue) and
// reads the rest on a worker thread through a connection of its own; the figures of either pass
// are worked out on a worker too. The UI thread goes on meanwhile.
class DashboardStatsService {
public:
    using Progress = std::function<void(int done, int total)>;

    static constexpr int kSteps = 18;
    static constexpr int kLookupChunk = 200;
    static constexpr int kSaleSliceDays = 7;

    explicit DashboardStatsService(bool preferLocal);

    // Calls onProgress with (0, 18) before anything is read, then with the running count as the
    // seventeen reads finish (whether they succeed or fail), and with (18, 18) after the sale
    // lookup. Fails with the first failure of any read; there are no partial figures.
    QCoro::Task<DashboardStats> loadStats(Progress onProgress = {}) const;

    // The reads alone, for the given windows (the benchmark times them apart from the figures).
    QCoro::Task<DashboardRows> readRows(DashboardWindows windows, Progress onProgress = {}) const;

    // The shop's month start day as the current shop profile has it.
    static int monthStartDay();

    // The clock of the windows (tests move it); the default is the system clock.
    static void setClock(std::function<QDateTime()> now);

private:
    static QCoro::Task<DashboardRows> readLocalRows(DashboardWindows windows, bool preferLocal);

    bool m_preferLocal;
};
