#pragma once

// What the dashboard's sync pill, and the app bar's sync button beside it, say. "Synced" only
// when it is true: the last server pass answered, the device is online, no load runs, no write
// of this shop waits or has failed on the device, the copy is not behind the server (still to
// be reloaded in full after a restore), and the last sync got through.
class DashboardSyncPill {
public:
    enum class State { offline, syncing, notSynced, synced };

    // loadFailed: the dashboard's last server pass failed; syncing: a load runs; online: the
    // app's one online state; unsentWrites: the outbox's pending and failed writes of this shop;
    // copyBehind: the device's copy waits for its whole reload after a restore; lastSyncFailed: the
    // sync engine's last cycle did not get through (a pull that failed leaves the copy behind).
    static State of(bool loadFailed, bool syncing, bool online, int unsentWrites, bool copyBehind,
                    bool lastSyncFailed);
};
