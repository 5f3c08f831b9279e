/*
 * Static lookups over the process-wide backend and auth clients, resolved afresh on each call: a
 * missing backend client throws, while a missing session only yields an empty id.
 */
#include "core/services/member_session.h"

#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"

BackendClient& MemberSession::client()
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("The backend client is not set up"));
    return *client;
}

QString MemberSession::userId()
{
    AuthClient* auth = AuthClient::shared();
    if (!auth || !auth->currentSession())
        return {};
    return auth->currentSession()->userId();
}
