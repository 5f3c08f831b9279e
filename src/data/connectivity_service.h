#pragma once

#include "ground/observable.h"

#include <QStringList>

#include <exception>
#include <memory>

class BackendClient;
class NetworkStatus;

// The one notion of "online" for the whole app: the network interfaces are up, the backend has
// not just failed with a network error, and the user has not switched to working offline.
// Static state for the whole run; everything runs on the UI thread.
class ConnectivityService {
public:
    // The published online state; starts true and tells its listeners only on a change,
    // synchronously from inside the call that changed it.
    static Observable<bool>& online();
    static bool isOnline();

    // Reads the current interfaces, recomputes, and follows the facility's changes (replacing
    // the subscription of an earlier call). Without a facility the platform's default is made
    // on first use. Never fails: an unreadable facility counts as connected.
    static void init(std::shared_ptr<NetworkStatus> facility = {});

    // After a backend answer: marks the server reachable and the network up.
    static void reportSuccess();
    // After a backend failure: a network error marks the server down; any other failure is an
    // answer and acts as reportSuccess.
    static void reportFailure(const std::exception_ptr& error);
    static bool isNetworkError(const std::exception_ptr& error);

    // Follows every request of the client: a request that could not reach the server reports
    // its failure, any answer reports success.
    static void followBackend(BackendClient& client);

    // The manual "Work offline" switch; off at every start, never stored. While it is on nothing
    // reaches the server on its own: the sync engine neither sends nor pulls and keeps its
    // realtime channel closed. The notifier tells its listeners after the online state changed.
    static bool workOffline();
    static void setWorkOffline(bool on);
    static Observable<bool>& workOfflineSwitch();

    // The two other inputs of the online state, for the sync status page and tests.
    static bool networkUp();
    static bool serverDown();

    // True when the interface results hold a connection (not empty and not all "none").
    static bool interfacesUp(const QStringList& interfaces);
};
