/*
 * Wires a backend client, a memory store and an auth client into one device, offers it as the
 * shared client on request, and enrols an authenticator through a temporary device that is never
 * shared.
 */
#include "support/auth_test_device.h"

#include "platform/backend/auth_mfa.h"
#include "platform/backend/auth_state.h"
#include "support/test_support.h"
#include "support/totp_code.h"

#include <QDateTime>

// m_auth gets raw pointers to the other two, so it must stay declared after them: built last,
// destroyed first.
AuthTestDevice::AuthTestDevice(const QString& url, const QString& key, bool install)
    : m_backend(std::make_unique<BackendClient>(url, key)),
      m_store(std::make_unique<MemorySecureStore>()),
      m_auth(std::make_unique<AuthClient>(m_backend.get(), m_store.get(), QStringLiteral("sb-test-auth-token"))),
      m_installed(install)
{
    m_auth->setAutoRefresh(false);
    QObject::connect(m_auth.get(), &AuthClient::authStateChanged, m_auth.get(),
                     [this](const AuthState& state) { m_events.append(authEventName(state.event)); });
    if (install)
        AuthClient::setShared(m_auth.get());
}

AuthTestDevice::~AuthTestDevice()
{
    // If another client has been installed since, it is the shared one now and keeps its place.
    if (m_installed && AuthClient::shared() == m_auth.get())
        AuthClient::setShared(nullptr);
}

QString AuthTestDevice::enrolAuthenticator(const QString& url, const QString& key, const QString& email,
                                           const QString& password)
{
    AuthTestDevice enrolling(url, key, false);
    runTask(enrolling.auth().signInWithPassword(email, password));
    const TotpEnrolment factor = runTask(enrolling.auth().mfa().enroll());
    const QString code = totp(base32Decode(factor.secret), QDateTime::currentSecsSinceEpoch() - 30);
    runTask(enrolling.auth().mfa().challengeAndVerify(factor.id, code));
    return factor.secret;
}
