#include "app/auth_gate_services.h"

#include "app/app_wiring.h"
#include "app/auth_gate.h"
#include "core/services/custom_field_service.h"
#include "core/services/member_session.h"
#include "core/services/pin_lock_service.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "core/services/stock_out_cart_count.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sync_engine.h"
#include "documents/myanmar_pdf_text.h"
#include "features/auth/login_page.h"
#include "features/auth/mfa_challenge_page.h"
#include "features/auth/onboarding_flow.h"
#include "features/auth/sign_in_flow.h"
#include "features/auth/suspended_page.h"
#include "features/home/home_page.h"
#include "platform/atomic_file.h"
#include "platform/backend/signed_out_sessions.h"
#include "platform/preferences.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "shop/lock/app_lock_state.h"
#include "shop/sales/receipt_logo.h"
#include "widgets/ui_guard.h"

#include <QCoreApplication>

namespace {

// The shop's data on this device: the member's cached access, the local copy and the realtime
// channel, and the pictures made of shop texts and of the shop's logo. Each step runs even when
// one before it fails. The outbox stays.
QCoro::Task<> clearShopFromDevice(QString userId, QString site)
{
    if (!userId.isEmpty()) {
        try {
            co_await RoleService::clearCache(userId);
        } catch (...) {
            UiGuard::report(site + QStringLiteral(".clearAccess"), std::current_exception());
        }
    }
    try {
        SyncEngine::onSignedOut();
    } catch (...) {
        UiGuard::report(site + QStringLiteral(".clearLocalCopy"), std::current_exception());
    }
    MyanmarPdfText::clear();
    ReceiptLogo::clear();
}

// The shop the member last worked in during this run. A profile load that finds no row (the
// member was just removed) does not forget it, so the writes left for that shop can be counted.
QString& lastShopWorkedIn()
{
    static QString shop;
    return shop;
}

void followShopProfile()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    const auto remember = [](const ShopProfile& profile) {
        if (profile.shopId && !profile.shopId->isEmpty())
            lastShopWorkedIn() = *profile.shopId;
    };
    remember(ShopProfileService::notifier().value());
    ShopProfileService::notifier().listen(qApp, remember);
}

}  // namespace

AuthGateServices AuthGateServices::live()
{
    followShopProfile();
    AuthGateServices s;
    s.hasShop = []() { return ShopService::hasShop(); };
    s.fetchAccess = []() -> QCoro::Task<GateAccess> {
        const StaffAccess access = co_await RoleService::fetchAccess();
        co_return GateAccess{access.isActive, access.isAdmin() || access.canViewDashboard()};
    };
    s.loadCustomFields = [] {
        UiGuard::launch(nullptr, QString(), []() -> QCoro::Task<> {
            co_await CustomFieldService::load(ShopProfileService::notifier().value().businessType);
        });
    };
    s.cleanUpAfterSignOut = [](QString userId) -> QCoro::Task<> {
        // Each step runs even when one before it fails: no shop data may outlive a sign-out.
        try {
            co_await PinLockService::clear();
        } catch (...) {
            UiGuard::report(QStringLiteral("signOut.clearPin"), std::current_exception());
        }
        if (!userId.isEmpty()) {
            try {
                ShopService::clearHasShopCache(userId);
                // Written now rather than whenever the store next writes: a disk without room
                // is told to the member while they are still at the device.
                if (!Preferences::save() && AtomicFile::diskIsFull(Preferences::store().fileName()))
                    SignedOutSessions::notSavedForWantOfSpace().set(true);
            } catch (...) {
                UiGuard::report(QStringLiteral("signOut.clearHasShop"), std::current_exception());
            }
        }
        co_await clearShopFromDevice(userId, QStringLiteral("signOut"));
    };
    s.cleanUpAfterLeavingShop = [](QString userId) -> QCoro::Task<> {
        co_await clearShopFromDevice(userId, QStringLiteral("leftShop"));
        // The sale screen went with the home shell, its cart with it.
        stockOutCartCountNotifier().set(0);
        ShopProfileService::notifier().set(ShopProfile{});
        lastShopWorkedIn().clear();
    };
    s.unsentWrites = [] {
        const std::optional<QString> loaded = ShopProfileService::notifier().value().shopId;
        const QString shop = loaded && !loaded->isEmpty() ? *loaded : lastShopWorkedIn();
        if (shop.isEmpty())
            return Outbox::pendingCount().value() + Outbox::failedCount().value();
        return Outbox::unsentCountOf(shop);
    };
    s.signedInWithShop = [] {
        try {
            // The copy keeps the shop it was last filled for over a sign-out and a removal; when
            // the server named another shop as this member's, the copy and the outbox scope turn
            // to it now, as the profile would once read from the server (offline it is read from
            // the emptied copy and names none).
            const std::optional<QString> shop = ShopService::memberShop(MemberSession::userId());
            if (shop && LocalDb::instance().getMeta(QStringLiteral("shop_id")) != shop)
                SyncEngine::onShopChanged(shop);
        } catch (...) {
            UiGuard::report(QStringLiteral("signIn.memberShop"), std::current_exception());
        }
        try {
            SyncEngine::onSignedIn();
        } catch (...) {
            UiGuard::report(QStringLiteral("signIn.sync"), std::current_exception());
        }
    };
    s.shopMoved = [] {
        try {
            const std::optional<QString> shop = ShopService::memberShop(MemberSession::userId());
            const std::optional<QString> held = LocalDb::instance().getMeta(QStringLiteral("shop_id"));
            return shop && held && !held->isEmpty() && *held != *shop;
        } catch (...) {
            UiGuard::report(QStringLiteral("recheck.memberShop"), std::current_exception());
            return false;
        }
    };
    s.preloadDashboard = [](std::function<void(int, int)> progress) -> QCoro::Task<DashboardStats> {
        const DashboardStatsService service(false);
        QCoro::Task<DashboardStats> stats = service.loadStats(std::move(progress));
        co_return co_await stats;
    };
    s.loginPage = [](AuthGate& gate) -> QWidget* {
        auto* flow = new SignInFlow(&gate);
        // Signed out by the idle limit: the sign-in page says why, once.
        if (loggedOutDueToInactivity().value()) {
            loggedOutDueToInactivity().set(false);
            flow->loginPage()->showInactivityNotice();
        }
        // A sign-out the disk had no room to write in full: told now, or once it is known (the
        // clean-up after the sign-out writes the preferences after this page is shown).
        const QPointer<LoginPage> page(flow->loginPage());
        const auto tellNotSaved = [page] {
            if (page && SignedOutSessions::notSavedForWantOfSpace().value()) {
                SignedOutSessions::notSavedForWantOfSpace().set(false);
                page->showSignOutNotSavedNotice();
            }
        };
        tellNotSaved();
        SignedOutSessions::notSavedForWantOfSpace().listen(flow, [tellNotSaved](bool) { tellNotSaved(); });
        return flow;
    };
    s.challengePage = [](AuthGate& gate) -> QWidget* {
        auto* page = new MfaChallengePage(&gate);
        QObject::connect(page, &MfaChallengePage::verified, &gate, [g = &gate] { g->secondFactorPassed(); });
        return page;
    };
    s.onboardingPage = [](AuthGate& gate) -> QWidget* {
        // Run by the create and join pages, also after their page has closed; the gate may be
        // gone by then.
        const QPointer<AuthGate> target(&gate);
        return new OnboardingFlow([target] {
            if (target)
                target->shopChosen();
        }, &gate);
    };
    s.suspendedPage = [](AuthGate& gate) -> QWidget* { return new SuspendedPage(&gate); };
    s.homePage = [](AuthGate& gate, const std::optional<DashboardStats>& preloaded) -> QWidget* {
        return new HomePage(preloaded, AppWiring::homeServices(), &gate);
    };
    return s;
}
