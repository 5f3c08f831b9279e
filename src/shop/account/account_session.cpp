/*
 * Answers from the shared auth client at the moment of each call and keeps nothing itself, so
 * callers see the session as it is then.
 */
#include "shop/account/account_session.h"

#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"

QString AccountSession::email()
{
    AuthClient* auth = AuthClient::shared();
    return auth && auth->currentSession() ? auth->currentSession()->email() : QString();
}

QString AccountSession::userId()
{
    AuthClient* auth = AuthClient::shared();
    return auth && auth->currentSession() ? auth->currentSession()->userId() : QString();
}

BackendClient& AccountSession::backend()
{
    // The shared BackendClient steps in only when there is no auth client or it has no backend.
    if (AuthClient* auth = AuthClient::shared(); auth && auth->backend())
        return *auth->backend();
    if (BackendClient* client = BackendClient::shared())
        return *client;
    throw StateError(QStringLiteral("The backend is not available."));
}
