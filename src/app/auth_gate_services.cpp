#include "app/auth_gate_services.h"

#include "app/app_wiring.h"
#include "app/auth_gate.h"
#include "core/services/custom_field_service.h"
#include "core/services/pin_lock_service.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "data/sync_engine.h"
#include "documents/myanmar_pdf_text.h"
#include "features/auth/login_page.h"
#include "features/auth/mfa_challenge_page.h"
#include "features/auth/onboarding_flow.h"
#include "features/auth/sign_in_flow.h"
#include "features/auth/suspended_page.h"
#include "features/home/home_page.h"
#include "shop/dashboard/dashboard_stats_service.h"
#include "shop/lock/app_lock_state.h"
#include "shop/sales/receipt_logo.h"
#include "widgets/ui_guard.h"

AuthGateServices AuthGateServices::live()
{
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
                co_await RoleService::clearCache(userId);
            } catch (...) {
                UiGuard::report(QStringLiteral("signOut.clearAccess"), std::current_exception());
            }
            try {
                ShopService::clearHasShopCache(userId);
            } catch (...) {
                UiGuard::report(QStringLiteral("signOut.clearHasShop"), std::current_exception());
            }
        }
        try {
            SyncEngine::onSignedOut();
        } catch (...) {
            UiGuard::report(QStringLiteral("signOut.clearLocalCopy"), std::current_exception());
        }
        // Pictures of shop texts (names, customers) and the shop's logo go with the member.
        MyanmarPdfText::clear();
        ReceiptLogo::clear();
    };
    s.signedInWithShop = [] {
        try {
            SyncEngine::onSignedIn();
        } catch (...) {
            UiGuard::report(QStringLiteral("signIn.sync"), std::current_exception());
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
