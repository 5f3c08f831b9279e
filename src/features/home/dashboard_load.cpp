#include "features/home/dashboard_load.h"

#include "data/connectivity_service.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "l10n/tx.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "widgets/ui_guard.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

DashboardLoad::DashboardLoad(QWidget* host, QObject* parent) : QObject(parent), m_host(host)
{
    m_pass = [](bool preferLocal, std::function<void(int, int)> progress) -> QCoro::Task<DashboardStats> {
        const DashboardStatsService service(preferLocal);
        QCoro::Task<DashboardStats> stats = service.loadStats(std::move(progress));
        co_return co_await std::move(stats);
    };
    m_localWhole = [] { return SyncEngine::status().value().lastSyncedAt.has_value(); };
    // The pill follows the device as well as the loads: going offline or a write queued, failed
    // or sent changes what it says.
    // Only a change of what the pill says is told: an import queues thousands of writes, and
    // each would otherwise redraw the dashboard.
    m_shownPill = pillState();
    connect(this, &DashboardLoad::changed, this, [this] { m_shownPill = pillState(); });
    const auto tell = [this] {
        if (pillState() != m_shownPill)
            emit changed();
    };
    Outbox::pendingCount().listen(this, [tell](int) { tell(); });
    Outbox::failedCount().listen(this, [tell](int) { tell(); });
    ConnectivityService::online().listen(this, [tell](bool) { tell(); });
    SyncEngine::reloadingAfterRestore().listen(this, [tell](bool) { tell(); });
    SyncEngine::status().listen(this, [tell](const SyncStatus&) { tell(); });
}

DashboardSyncPill::State DashboardLoad::pillState() const
{
    const int unsent = Outbox::pendingCount().value() + Outbox::failedCount().value();
    return DashboardSyncPill::of(m_state.error, m_state.syncing, ConnectivityService::isOnline(), unsent,
                                 SyncEngine::reloadingAfterRestore().value(),
                                 SyncEngine::status().value().lastError.has_value());
}

void DashboardLoad::setPass(Pass pass) { m_pass = std::move(pass); }

void DashboardLoad::showPreloaded(const DashboardStats& stats)
{
    m_state.stats = stats;
    m_state.loading = false;
    emit changed();
}

void DashboardLoad::setBestSellerPeriod(const QString& period)
{
    if (m_state.bestSellerPeriod == period)
        return;
    m_state.bestSellerPeriod = period;
    emit changed();
}

QList<BestSeller> DashboardLoad::bestSellersFor(const DashboardStats& stats, const QString& period)
{
    if (period == u"Week")
        return stats.bestWeek;
    if (period == u"Month")
        return stats.bestMonth;
    return stats.bestToday;
}

void DashboardLoad::startLoad(bool localOnly)
{
    const QPointer<DashboardLoad> self(this);
    UiGuard::launch(nullptr, QString(), [self, localOnly]() -> QCoro::Task<> {
        if (self)
            co_await self->loadDashboardStats(localOnly);
    });
}

QCoro::Task<> DashboardLoad::loadDashboardStats(bool localOnly)
{
    const QPointer<DashboardLoad> self(this);
    m_loadsStarted << localOnly;
    m_state.syncing = true;
    m_state.progress = 0;
    m_state.error = false;
    const int g = ++m_state.loadGeneration;
    emit changed();

    bool localDone = false;
    std::optional<DashboardStats> held;
    {
        const Pass pass = m_pass;
        std::function<void(int, int)> none;
        std::optional<DashboardStats> local;
        try {
            QCoro::Task<DashboardStats> run = pass(true, std::move(none));
            local = co_await std::move(run);
        } catch (...) {
            // Silent: the server pass still runs.
        }
        if (!self)
            co_return;
        if (local) {
            localDone = true;
            if (g == m_state.loadGeneration && m_state.lastServerGeneration < g) {
                // Before a sync of the local copy has completed it holds only part of the shop:
                // its figures (a stock value of a few items, say) would stand on screen and then
                // jump. They are held back and shown only when the server cannot answer.
                if (m_localWhole()) {
                    m_state.stats = std::move(*local);
                    m_state.loading = false;
                    emit changed();
                } else {
                    held = std::move(*local);
                }
            }
        }
    }
    if (localOnly && localDone) {
        if (g == m_state.loadGeneration) {
            if (held && !m_state.stats) {  // no server pass follows: the local figures are all there is
                m_state.stats = std::move(*held);
                m_state.loading = false;
            }
            m_state.syncing = false;
            m_state.progress = 1;
            m_state.error = false;
            emit changed();
        }
        co_return;
    }

    std::function<void(int, int)> onProgress = [self, g](int done, int total) {
        if (!self || g != self->m_state.loadGeneration || total <= 0)
            return;
        self->m_state.progress = double(done) / double(total);
        emit self->changed();
    };
    const Pass pass = m_pass;
    std::optional<DashboardStats> server;
    std::exception_ptr failure;
    try {
        QCoro::Task<DashboardStats> run = pass(false, std::move(onProgress));
        server = co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || g != m_state.loadGeneration)
        co_return;
    if (failure) {
        // What the local copy holds beats nothing, once the server has failed; it never
        // replaces whole figures shown before.
        if (held && !m_state.stats)
            m_state.stats = std::move(*held);
        m_state.loading = false;
        m_state.syncing = false;
        m_state.error = true;
        emit changed();
        UiGuard::showFailure(m_host, Tx{"Dashboard sync error: ", "ဒက်ရှ်ဘုတ် sync အမှား: "}, failure);
        co_return;
    }
    m_state.lastServerGeneration = g;
    m_state.stats = std::move(*server);
    m_state.loading = false;
    m_state.progress = 1;
    m_state.error = false;
    emit changed();
    QTimer::singleShot(kSyncedAfterMs, this, [this, g] {
        if (g != m_state.loadGeneration)
            return;
        m_state.syncing = false;
        emit changed();
    });
}

void DashboardLoad::wire()
{
    if (m_state.wired)
        return;
    m_state.wired = true;
    startLoad(false);
    SyncEngine::dataChanged().listen(this, [this](const int&) { reloadFromRealtime(); });
}

void DashboardLoad::reloadFromRealtime()
{
    // A dashboard behind another tab does not follow the data: entering its tab loads it again
    // anyway, and a pass over a big shop's year of history after every pull cost the counter
    // what the pull did not change.
    if (m_hidden && m_hidden())
        return;
    if (m_state.reloadRunning) {
        m_state.reloadPending = true;
        return;
    }
    m_state.reloadRunning = true;
    // Once a sync of the local copy has completed, the local copy holds what changed.
    const bool localOnly = SyncEngine::status().value().lastSyncedAt.has_value();
    const QPointer<DashboardLoad> self(this);
    UiGuard::launch(nullptr, QString(), [self, localOnly]() -> QCoro::Task<> {
        if (self)
            co_await self->reloadLoop(localOnly);
    });
}

QCoro::Task<> DashboardLoad::reloadLoop(bool localOnly)
{
    const QPointer<DashboardLoad> self(this);
    do {
        m_state.reloadPending = false;
        try {
            co_await loadDashboardStats(localOnly);
        } catch (...) {
            UiGuard::report(QStringLiteral("dashboard.reload"), std::current_exception());
        }
        if (!self)
            co_return;
    } while (m_state.reloadPending);
    m_state.reloadRunning = false;
}
