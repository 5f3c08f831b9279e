/*
 * Brings up a local backend and installs one backend client and one sign-in client as the shared
 * ones. start() must succeed before signIn(), because it creates the clients signIn() works
 * through. The static helpers only build fault descriptions.
 */
#include "support/stand_in_session.h"

#include "platform/backend/auth_session.h"
#include "support/test_support.h"

StandInSession::StandInSession(DevBackend::Options options) : m_backend(std::make_unique<DevBackend>(std::move(options))) {}

StandInSession::~StandInSession()
{
    // Clears the shared pointer only while it still names this session's client, so one shared
    // later by another owner stays in place.
    if (AuthClient::shared() == m_auth.get())
        AuthClient::setShared(nullptr);
    if (BackendClient::shared() == m_client.get())
        BackendClient::setShared(nullptr);
}

bool StandInSession::start()
{
    if (!m_backend->start())
        return false;
    m_client = std::make_unique<BackendClient>(m_backend->url(), m_backend->key());
    BackendClient::setShared(m_client.get());
    m_auth = std::make_unique<AuthClient>(m_client.get(), &m_sessions, QStringLiteral("sb-test-auth-token"));
    m_auth->setAutoRefresh(false);
    AuthClient::setShared(m_auth.get());
    return true;
}

void StandInSession::signIn(const QString& userId)
{
    runTask(m_auth->adoptSession(*AuthSession::fromJson(m_backend->sessionFor(userId)), AuthEvent::SignedIn));
}

DevBackend::Fault StandInSession::dropped()
{
    DevBackend::Fault f;
    f.count = 10;
    f.dropConnection = true;
    return f;
}

DevBackend::Fault StandInSession::refused(int status, const QString& code, const QString& message)
{
    DevBackend::Fault f;
    f.status = status;
    f.code = code;
    f.message = message;
    return f;
}
