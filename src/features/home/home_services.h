#pragma once

#include "core/rules/staff_access.h"
#include "widgets/offline_banner.h"

#include <QCoroTask>

#include <functional>

class PageFactory;
class QWidget;

// What the home shell works with, handed in by the app (tests hand in their own).
struct HomeServices {
    // Builds every tab page and every page the shell pushes. Not owned; outlives the shell.
    PageFactory* pages = nullptr;
    // The access held now (the shell's first access) and a fresh read of it from the backend.
    std::function<StaffAccess()> currentAccess;
    std::function<QCoro::Task<StaffAccess>()> fetchAccess;
    // Loads the shop's profile (it names the shop the local copy follows); never fails.
    std::function<QCoro::Task<>()> loadShopProfile;
    // Looks for a newer version; the update banner shows what it finds.
    std::function<QCoro::Task<>()> refreshUpdate;
    // Whether the member has yet to see the current terms revision, and marking it seen.
    std::function<QCoro::Task<bool>()> termsNoticeDue;
    std::function<QCoro::Task<>()> markTermsAccepted;
    // The application came back to the front (the sync engine throttles itself).
    std::function<void()> onResumed;
    // Signs the member out on this device once the member has said yes; the gate leaves the shell.
    std::function<void()> signOut;
    // The writes that have not reached the server (pending and failed), read when sign-out is
    // pressed, and a sync started from its question.
    std::function<int()> unsentWrites;
    std::function<QCoro::Task<>()> syncNow;
    // A monotonic clock in milliseconds (the 30-second limit on access reads after a resume).
    std::function<qint64()> clockMs;
    // The whole-screen page a suspended member sees in place of the shell, made with the shell as
    // its parent.
    std::function<QWidget*(QWidget* parent)> suspendedPage;
    // What the offline banner shows.
    OfflineBanner::Sources banner;
};
