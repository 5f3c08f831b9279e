#pragma once

#include "features/home/home_services.h"
#include "ground/observable.h"
#include "widgets/offline_banner.h"

// Connects the app's services to one another at start-up: the sync engine follows the shop
// profile's shop and the member's role, the offline writes ask it for syncs and read the shop
// from the profile, the status banners read its state, and the shared backend client's refusals
// for want of membership reach the membership watch.
class AppWiring {
public:
    // Once, after the offline layer is up (and also without it: each link tolerates a missing
    // local store).
    static void install();

    // The sync engine's state as the offline banner shows it.
    static const Observable<OfflineBanner::SyncState>& bannerSyncState();
    // The banner's sources bound to the outbox and the sync engine.
    static OfflineBanner::Sources bannerSources();
    // The home shell's services: the app's page registry, the access service, the update and
    // terms notices, the sync engine's resume and the sign-out on this device.
    static HomeServices homeServices();
};
