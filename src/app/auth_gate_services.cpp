#include "app/auth_gate_services.h"

#include "app/auth_gate.h"
#include "app/gate_placeholder_page.h"
#include "core/pin_lock_service.h"
#include "data/db.h"
#include "features/auth/mfa_challenge_page.h"
#include "features/auth/sign_in_flow.h"
#include "features/home/dashboard_stats_service.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"

#include <QJsonObject>

namespace {

std::function<QWidget*(AuthGate&)> placeholder(const char* name, const char* en, const char* my)
{
    return [name, en, my](AuthGate& gate) -> QWidget* {
        return new GatePlaceholderPage(QString::fromLatin1(name), Tx(en, my), &gate);
    };
}

}  // namespace

AuthGateServices AuthGateServices::live()
{
    AuthGateServices s;
    s.hasShop = []() -> QCoro::Task<bool> {
        AuthClient* auth = AuthClient::shared();
        if (!auth || !auth->currentSession())
            co_return false;
        const std::optional<Row> profile = co_await Db::from(QStringLiteral("profiles"))
                                               .select(QStringLiteral("shop_id"))
                                               .eq(QStringLiteral("id"), auth->currentSession()->userId())
                                               .maybeSingle();
        co_return profile && !profile->value(QStringLiteral("shop_id")).toString().isEmpty();
    };
    s.fetchAccess = []() -> QCoro::Task<GateAccess> {
        const QJsonObject access = (co_await BackendClient::shared()->rpc(QStringLiteral("get_my_access"))).toObject();
        GateAccess out;
        out.active = access.value(QStringLiteral("is_active")).toBool(false);
        out.mayDashboard = access.value(QStringLiteral("role")).toString() == u"admin"
                           || access.value(QStringLiteral("permissions")).toObject().value(QStringLiteral("dashboard")).toBool();
        co_return out;
    };
    s.loadCustomFields = [] {};
    s.cleanUpAfterSignOut = [](QString) -> QCoro::Task<> {
        try {
            co_await PinLockService::clear();
        } catch (...) {
        }
    };
    s.preloadDashboard = [](std::function<void(int, int)> progress) -> QCoro::Task<DashboardStats> {
        co_return co_await DashboardStatsService(false).loadStats(std::move(progress));
    };
    s.loginPage = [](AuthGate& gate) -> QWidget* { return new SignInFlow(&gate); };
    s.challengePage = [](AuthGate& gate) -> QWidget* {
        auto* page = new MfaChallengePage(&gate);
        QObject::connect(page, &MfaChallengePage::verified, &gate, [g = &gate] { g->secondFactorPassed(); });
        return page;
    };
    s.onboardingPage = placeholder("onboardingPage", "Create or join a shop", "ဆိုင်ဖွင့်ရန် သို့မဟုတ် ဝင်ရောက်ရန်");
    s.suspendedPage = placeholder("suspendedPage", "Account suspended", "အကောင့် ဆိုင်းငံ့ထားသည်");
    s.homePage = [](AuthGate& gate, const std::optional<DashboardStats>&) -> QWidget* {
        return new GatePlaceholderPage(QStringLiteral("homePage"), Tx("Home", "ပင်မ"), &gate);
    };
    return s;
}
