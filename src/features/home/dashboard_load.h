#pragma once

#include "shop/dashboard/dashboard_stats.h"
#include "shop/dashboard/dashboard_sync_pill.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

// The dashboard's state and its load flow, held by the home shell for its whole life.
//
// Every load raises the generation and runs twice: on the local copy (shown at once, while no
// server result of this or a newer load has been shown, once the local copy holds the whole shop;
// a failure there is silent), then on the backend with progress. Only the newest load changes what is shown; a late answer of an older
// one is dropped. A failed server pass keeps the figures shown, sets the error flag and names
// the error in the transient bar ("Dashboard sync error: ").
//
// Once wired, each change of the sync engine's data-changed counter reloads while the dashboard
// is shown (or has no view): never two at a time (changes during a reload fold into one more),
// local only once a sync of the local copy has completed. Behind another tab it does not: the
// tab's entry loads again.
class DashboardLoad : public QObject {
    Q_OBJECT
public:
    static constexpr int kSyncedAfterMs = 450;

    struct State {
        std::optional<DashboardStats> stats;  // what the view shows
        bool loading = true;   // nothing shown yet and no load failed: the placeholder
        bool syncing = false;  // a load runs (and 450 ms after a server result)
        double progress = 0;   // of the running server pass, 0..1
        bool error = false;    // the last server pass failed
        QString bestSellerPeriod = QStringLiteral("Today");  // "Today", "Week" or "Month"
        bool reloadRunning = false;
        int loadGeneration = 0;
        int lastServerGeneration = -1;
        bool wired = false;
        bool reloadPending = false;
    };

    // One pass of the statistics: local (true) or server (false), reporting (done, total).
    using Pass = std::function<QCoro::Task<DashboardStats>(bool preferLocal, std::function<void(int, int)> progress)>;

    // host: where the transient bar shows.
    explicit DashboardLoad(QWidget* host, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    // What the sync pill says: the state above together with the device's online state and the
    // outbox's unsent writes of this shop (changed() is told of changes to those too).
    DashboardSyncPill::State pillState() const;

    // Figures computed ahead (by the splash screen): shown at once, no placeholder.
    void showPreloaded(const DashboardStats& stats);
    // One load of both passes (or the local pass alone, when it works, with localOnly).
    QCoro::Task<> loadDashboardStats(bool localOnly = false);
    // Starts a load without waiting for it.
    void startLoad(bool localOnly = false);
    // Once: the first load and the reload on data change.
    void wire();
    void setBestSellerPeriod(const QString& period);
    // The best sellers of the chosen period: "Week", "Month", anything else today's.
    static QList<BestSeller> bestSellersFor(const DashboardStats& stats, const QString& period);

    // The localOnly flag of every load started, in order (tests follow the reloads by it).
    const QList<bool>& loadsStarted() const { return m_loadsStarted; }
    // The passes run (tests replace the statistics service); the service by default.
    void setPass(Pass pass);
    // Whether the local copy holds the whole shop: by default, once a sync of it has completed.
    // Until then a local pass's figures are held back while the server pass runs, and shown
    // only when that fails.
    void setLocalCopyWhole(std::function<bool()> whole) { m_localWhole = std::move(whole); }
    // Whether the dashboard stands behind another tab now (none: never).
    void setHidden(std::function<bool()> hidden) { m_hidden = std::move(hidden); }

signals:
    void changed();

private:
    void reloadFromRealtime();
    QCoro::Task<> reloadLoop(bool localOnly);

    QWidget* m_host;
    State m_state;
    Pass m_pass;
    std::function<bool()> m_localWhole;
    std::function<bool()> m_hidden;
    QList<bool> m_loadsStarted;
    DashboardSyncPill::State m_shownPill = DashboardSyncPill::State::synced;
};
