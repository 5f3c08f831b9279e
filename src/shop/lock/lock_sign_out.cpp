/*
 * Passes sign-out and the session question to the connected functions, or to the shared auth
 * client while none is set.
 */
#include "shop/lock/lock_sign_out.h"

#include "platform/backend/auth_client.h"

namespace {
LockSignOut::Handler& handler()
{
    static LockSignOut::Handler h;
    return h;
}
LockSignOut::SessionProbe& probe()
{
    static LockSignOut::SessionProbe p;
    return p;
}
}  // namespace

void LockSignOut::setHandler(Handler h) { handler() = std::move(h); }
void LockSignOut::setSessionProbe(SessionProbe p) { probe() = std::move(p); }

void LockSignOut::reset()
{
    handler() = {};
    probe() = {};
}

QCoro::Task<> LockSignOut::signOut()
{
    if (handler()) {
        // The copy keeps the callable and its captures alive while the coroutine is suspended,
        // even if setHandler() or reset() replaces the stored one meanwhile.
        const Handler h = handler();
        co_await h();
        co_return;
    }
    if (AuthClient* auth = AuthClient::shared())
        co_await auth->signOut(SignOutScope::Local);
}

bool LockSignOut::hasSession()
{
    if (probe())
        return probe()();
    // Without an auth client the answer is false.
    const AuthClient* auth = AuthClient::shared();
    return auth && auth->currentSession().has_value();
}
