#pragma once

#include "app/auth_gate_services.h"
#include "l10n/tx.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/auth_state.h"
#include "shop/dashboard/dashboard_stats.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AuthClient;
class QStackedLayout;

// The bottom page of the signed-in part of the app. It follows the auth state and shows, first
// match wins: the sign-in page without a session; the authenticator challenge while a second
// factor is due; a notice with a retry when the shop membership cannot be read and the device
// holds no earlier answer; the suspended page for a deactivated member; the home shell for a
// member of a shop; the create-or-join page without a shop; a progress indicator meanwhile.
//
// A sign-out (a session followed by none) starts the device clean-up of the old member. A token
// renewal for the same member changes nothing; a different member runs the membership check again.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    enum class Route { SignIn, SecondFactor, ServerNotice, Suspended, Home, Onboarding, Progress };
    Q_ENUM(Route)

    AuthGate(AuthClient* auth, AuthGateServices services, std::optional<DashboardStats> preloaded,
             QWidget* parent = nullptr);
    ~AuthGate() override;

    Route route() const { return m_route; }
    QWidget* currentPage() const { return m_page; }
    // How many membership checks ran (each hasShop call).
    int shopChecks() const { return m_shopChecks; }

    // The challenge page reports a verified code.
    void secondFactorPassed();
    // The create-or-join page reports a shop created or joined.
    void shopChosen();
    // The notice's "Try again".
    void retryShopCheck();
    // Reads the membership again while the member is in the shop (home shell or suspended
    // page): run when the backend refuses a request for want of membership and when the app
    // comes back to the front after it had left it. A member whose shop membership is gone leaves the shop as a fresh
    // start would show it (the create-or-join page) and is told why; a member still in the shop
    // has their access read too, and a suspended one sees the suspended page at once (the sale
    // screen, its cart and dialogs go), a reactivated one the home shell again. A member moved
    // to another shop has the device turned to it, as a fresh start would show it, and is told
    // why; the previous shop's writes stay queued for a member of that shop. Also run when the
    // sync finds the member's shop moved.
    void recheckMembership();

signals:
    void routeChanged(AuthGate::Route route);

private:
    void onAuthState(const AuthState& state);
    void evaluateSession(bool force);
    void checkShop();
    QCoro::Task<> runShopCheck();
    QCoro::Task<> runRecheckRound();
    QCoro::Task<> runMembershipRecheck();
    QCoro::Task<> leaveShop();
    QCoro::Task<> turnToMemberShop();
    // The shop's screens and data leave the device (the session, the app lock and the outbox
    // stay); turning, the gate shows progress until a shop check has run. Answers whether the
    // gate is still there.
    QCoro::Task<bool> clearShopOff(bool turning);
    // The notice of a shop left, with the writes it left on the device and what they wait for.
    QCoro::Task<> tellShopLeft(Tx title, Tx message, int writes, Tx wait);
    void closeShopOverlays();
    void rebuild();
    Route currentRoute() const;
    QWidget* makePage(Route route);
    QWidget* makeServerNotice();
    QWidget* makeProgress();

    AuthClient* m_auth;
    AuthGateServices m_services;
    std::optional<DashboardStats> m_preloaded;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_page;
    Route m_route = Route::Progress;
    bool m_hasPage = false;

    std::optional<AuthSession> m_session;
    bool m_checkingShop = false;
    std::optional<bool> m_hasShop;
    bool m_loadingAccess = false;
    bool m_memberInactive = false;
    bool m_shopCheckFailed = false;
    bool m_secondFactorRequired = false;
    bool m_recheckRunning = false;
    bool m_recheckAgain = false;  // a recheck was asked for while one ran
    bool m_away = false;  // the application left the front since the last recheck
    int m_checkGeneration = 0;
    int m_shopChecks = 0;
};
