#pragma once

#include "shop/dashboard/dashboard_stats.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AuthGate;
class QWidget;

// What the member's access rights tell the start-up path.
struct GateAccess {
    bool active = true;         // false: the member was deactivated by the shop's admin
    bool mayDashboard = false;  // an admin, or a member allowed the dashboard
};

// The services and pages the authentication gate and the splash screen work with. live() gives
// the app's own; tests put stand-ins in their place.
struct AuthGateServices {
    // Whether the signed-in member belongs to a shop; answers from the device's earlier answer
    // for the member on a network failure, and fails when there is none.
    std::function<QCoro::Task<bool>()> hasShop;
    // Reads the member's access rights (and publishes them to the app).
    std::function<QCoro::Task<GateAccess>()> fetchAccess;
    // Loads the custom item fields of the shop's business type; never fails, not awaited.
    std::function<void()> loadCustomFields;
    // The device-side clean-up after a sign-out: app lock, the member's cached access and
    // membership answer, the local copy and the realtime channel. An empty user id (at start,
    // with no session) clears whatever any member left. Never fails.
    std::function<QCoro::Task<>(QString userId)> cleanUpAfterSignOut;
    // The member is no longer in the shop (removed by its admin on another device): the shop's
    // data leaves this device as at a sign-out (the member's cached access, the local copy, the
    // realtime channel, the sale screen's cart count); the session, the app lock and the outbox
    // stay. Never fails.
    std::function<QCoro::Task<>(QString userId)> cleanUpAfterLeavingShop;
    // The writes on this device that have not reached the server (pending and failed), counted
    // as the sign-out question counts them.
    std::function<int()> unsentWrites;
    // A member with a shop is signed in (the shop check answered yes, a shop was just made or
    // joined, or a suspended member was let back in): turns the local copy to the member's shop
    // when the server named another, and fills it at once. Never fails.
    std::function<void()> signedInWithShop;
    // The server last named another shop as the member's than the one the device holds (the
    // member was moved on another device). Never fails.
    std::function<bool()> shopMoved;
    // The dashboard figures computed ahead of the home shell (reports (done, total)).
    std::function<QCoro::Task<DashboardStats>(std::function<void(int, int)>)> preloadDashboard;

    // The pages the gate routes to. Each is made when its route begins and deleted when it ends.
    std::function<QWidget*(AuthGate& gate)> loginPage;
    std::function<QWidget*(AuthGate& gate)> challengePage;   // calls gate.secondFactorPassed() when verified
    std::function<QWidget*(AuthGate& gate)> onboardingPage;  // calls gate.shopChosen() when done
    std::function<QWidget*(AuthGate& gate)> suspendedPage;
    std::function<QWidget*(AuthGate& gate, const std::optional<DashboardStats>& preloaded)> homePage;

    static AuthGateServices live();
};
