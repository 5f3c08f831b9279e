#include "app/app_wiring.h"

#include "app/app_pages.h"
#include "app/page_registry.h"
#include "core/services/member_session.h"
#include "core/services/membership_watch.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "core/services/terms_notice_service.h"
#include "core/services/update_check_service.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "features/auth/local_sign_out.h"
#include "features/auth/suspended_page.h"
#include "platform/backend/backend_client.h"
#include "widgets/ui_guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
    OfflineWrites::setSellerNameSource([] { return RoleService::notifier().value().displayName; });
    Outbox::setMakerSource([] { return MemberSession::userId(); });
    OfflineWrites::setShopIdSource([] {
        // A write goes under the shop the server last said the signed-in member belongs to, and
        // only while the local copy is that shop's: the copy keeps its shop over a sign-out and
        // a removal, and the profile loaded last may be another member's. Anything else refuses
        // the write for want of a shop.
        const std::optional<QString> shop = ShopService::memberShop(MemberSession::userId());
        if (!shop)
            return QString();
        try {
            if (LocalDb::instance().getMeta(QStringLiteral("shop_id")) == shop)
                return *shop;
        } catch (...) {
            // no local store
        }
        return QString();
    });
    // A write refused because the copy names no shop (the member removed or moved on another
    // device, the copy emptied): the gate reads the membership again and turns the device to it.
    OfflineWrites::setNoShopListener([] { MembershipWatch::tellShopMoved(); });
    // Signed in while the profile could not be read (offline, the local copy emptied by the
    // sign-out before): once the server can be reached the profile is read from it, which names
    // the shop to the sync engine, and the device syncs.
    ConnectivityService::online().listen(qApp, [](bool online) {
        if (online && SyncEngine::awaitsMemberShop())
            UiGuard::launch(nullptr, QString(), []() -> QCoro::Task<> {
                QCoro::Task<ShopProfile> loading = ShopProfileService::load();
                co_await loading;
            });
    });
    // The same when a sync is asked for (the periodic retry, Sync now): the profile is read,
    // or the sync status says why it cannot be.
    SyncEngine::setMemberShopReader([]() -> QCoro::Task<> {
        // Asked of the server itself, not of the local copy the profile load reads while the
        // server counts as unreachable: its answer marks it reachable again (or its failure says
        // why not), and the load then reads the profile from it.
        BackendClient* backend = BackendClient::shared();
        if (!backend)
            co_return;
        const BackendClient::Params params{{QStringLiteral("select"), QStringLiteral("shop_id")},
                                           {QStringLiteral("limit"), QStringLiteral("1")}};
        QCoro::Task<QJsonValue> probing = backend->restGet(QStringLiteral("shop_profile"), params);
        co_await std::move(probing);
        QCoro::Task<ShopProfile> loading = ShopProfileService::load();
        co_await std::move(loading);
    });
    // Each cycle asks the server for the member's shop before it sends anything; another shop
    // than the copy's makes the gate read the membership again and turn the device to it.
    SyncEngine::setStandingReader([]() -> QCoro::Task<std::optional<MemberStanding>> {
        if (MemberSession::userId().isEmpty())
            co_return std::nullopt;
        QCoro::Task<MemberStanding> reading = ShopService::readStanding();
        const MemberStanding standing = co_await std::move(reading);
        co_return standing;
    });
    SyncEngine::setShopMovedListener([] { MembershipWatch::tellShopMoved(); });
    // A request refused for want of membership makes the gate read the membership again.
    if (BackendClient* backend = BackendClient::shared())
        MembershipWatch::follow(*backend);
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

HomeServices AppWiring::homeServices()
{
    HomeServices services;
    services.pages = &AppPages::registry();
    services.currentAccess = [] { return RoleService::notifier().value(); };
    services.fetchAccess = []() { return RoleService::fetchAccess(); };
    services.loadShopProfile = []() -> QCoro::Task<> {
        try {
            co_await ShopProfileService::load();
        } catch (...) {
            // Offline with no profile yet: it loads on a later start.
        }
    };
    services.refreshUpdate = []() { return UpdateBannerService::refresh(); };
    services.termsNoticeDue = []() { return TermsNoticeService::isNoticeDue(); };
    services.markTermsAccepted = []() { return TermsNoticeService::markAccepted(); };
    services.onResumed = [] { SyncEngine::onResumed(); };
    services.signOut = [] { LocalSignOut::start(QStringLiteral("home.signOut")); };
    services.unsentWrites = [] { return Outbox::pendingCount().value() + Outbox::failedCount().value(); };
    // Asked for in the sign-out question: it sends the unsent writes with "Work offline" on too.
    services.syncNow = [] { return SyncEngine::syncEvenWorkingOffline(); };
    services.clockMs = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    services.suspendedPage = [](QWidget* parent) -> QWidget* { return new SuspendedPage(parent); };
    services.banner = bannerSources();
    return services;
}
