#pragma once

#include <QCoroTask>

#include <functional>

// How the lock signs the member out on this device (after the idle limit, or "Sign out
// instead" on the lock screen), and how it asks whether anyone is signed in.
//
// The authentication gate owns sign-out: it connects its own step here at start-up,
//
//   LockSignOut::setHandler([gate]() -> QCoro::Task<> { co_await gate->signOutHere(); });
//   LockSignOut::setSessionProbe([] { return AuthClient::shared()->currentSession().has_value(); });
//
// and reacts to the auth state as after any sign-out (clears the PIN, the cached access and
// membership, empties the local copy, shows the sign-in page). Until a handler is set, the
// shared auth client's local sign-out runs and the probe asks the shared auth client.
class LockSignOut {
public:
    using Handler = std::function<QCoro::Task<>()>;
    using SessionProbe = std::function<bool()>;

    static void setHandler(Handler handler);
    static void setSessionProbe(SessionProbe probe);
    // Back to the shared auth client (tests).
    static void reset();

    // Signs out on this device only; a failure reaches the caller.
    static QCoro::Task<> signOut();
    static bool hasSession();
};
