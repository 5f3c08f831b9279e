#pragma once

// What the dashboard's sync pill, and the app bar's sync button beside it, say. "Synced" only
// when it is true: the last server pass answered, the device is online, no load runs and no write
// of this shop waits or has failed on the device.
class DashboardSyncPill {
public:
    enum class State { offline, syncing, notSynced, synced };

    // loadFailed: the dashboard's last server pass failed; syncing: a load runs; online: the
    // app's one online state; unsentWrites: the outbox's pending and failed writes of this shop.
    static State of(bool loadFailed, bool syncing, bool online, int unsentWrites);
};
