#include "app/app_wiring.h"

#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "widgets/ui_guard.h"
#include "data/local_db.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sync_engine.h"

#include <QCoreApplication>

namespace {

Observable<OfflineBanner::SyncState>& syncState()
{
    static Observable<OfflineBanner::SyncState> state;
    return state;
}

OfflineBanner::SyncState bannerStateOf(const SyncStatus& s)
{
    const auto phase = s.phase == SyncPhase::pulling   ? OfflineBanner::SyncPhase::pulling
                       : s.phase == SyncPhase::pushing ? OfflineBanner::SyncPhase::pushing
                                                       : OfflineBanner::SyncPhase::idle;
    return {phase, s.progress};
}

QCoro::Task<> requestSyncQuietly()
{
    try {
        co_await SyncEngine::requestSync();
    } catch (...) {
        UiGuard::report(QStringLiteral("sync.request"), std::current_exception());
    }
}

}  // namespace

void AppWiring::install()
{
    ShopProfileService::setShopListener([](const QString& shopId) {
        SyncEngine::onShopChanged(shopId.isEmpty() ? std::nullopt : std::optional<QString>(shopId));
    });
    RoleService::setRoleChangeListener([] { SyncEngine::invalidateMirror(); });
    OfflineWrites::setSyncRequester([] { requestSyncQuietly(); });
    OfflineWrites::setShopIdSource([] {
        // The loaded profile names the shop; before it loads, the shop the local copy belongs to.
        const std::optional<QString> shop = ShopProfileService::notifier().value().shopId;
        if (shop && !shop->isEmpty())
            return *shop;
        try {
            return LocalDb::instance().getMeta(QStringLiteral("shop_id")).value_or(QString());
        } catch (...) {
            return QString();  // no local store: the write is refused for want of a shop
        }
    });
    syncState().set(bannerStateOf(SyncEngine::status().value()));
    SyncEngine::status().listen(qApp, [](const SyncStatus& s) { syncState().set(bannerStateOf(s)); });
}

const Observable<OfflineBanner::SyncState>& AppWiring::bannerSyncState() { return syncState(); }

OfflineBanner::Sources AppWiring::bannerSources()
{
    OfflineBanner::Sources sources;
    sources.pendingCount = &Outbox::pendingCount();
    sources.failedCount = &Outbox::failedCount();
    sources.syncState = &syncState();
    return sources;
}
