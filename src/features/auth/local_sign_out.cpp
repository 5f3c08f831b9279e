/*
 * Signs out through the shared auth client in a coroutine that nobody awaits; exceptions,
 * including the one for a missing client, end in UiGuard::report.
 */
#include "features/auth/local_sign_out.h"

#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "widgets/ui_guard.h"

#include <QCoroTask>

namespace {

// site is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> _signOut(QString site)
{
    try {
        AuthClient* auth = AuthClient::shared();
        if (!auth)
            throw StateError(QStringLiteral("The sign-in service is not available."));
        co_await auth->signOut(SignOutScope::Local);
    } catch (...) {
        UiGuard::report(site, std::current_exception());
    }
}

}  // namespace

void LocalSignOut::start(const QString& site) { _signOut(site); }
