/*
 * Picks the pill's state by testing the conditions in a fixed order; the first match wins, so
 * offline hides a load or unsent writes.
 */
#include "shop/dashboard/dashboard_sync_pill.h"

DashboardSyncPill::State DashboardSyncPill::of(bool loadFailed, bool syncing, bool online, int unsentWrites,
                                              bool copyBehind, bool lastSyncFailed)
{
    if (loadFailed || !online)
        return State::offline;
    if (syncing)
        return State::syncing;
    if (unsentWrites > 0 || copyBehind || lastSyncFailed)
        return State::notSynced;
    return State::synced;
}
