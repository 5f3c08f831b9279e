#pragma once

#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"

#include <QStringList>

#include <memory>

// One device for the sign-in tests: a backend client, an in-memory secure store and an auth
// client against a backend at url. While it lives and is installed, it is AuthClient::shared(),
// the client the pages use. It records the names of the auth-state events it hears.
class AuthTestDevice {
public:
    AuthTestDevice(const QString& url, const QString& key, bool install = true);
    ~AuthTestDevice();

    AuthClient& auth() { return *m_auth; }

    // Signs in as the member on a device of its own and turns on an authenticator there (its
    // code taken one 30-second step back, so a test can still use the current one); answers
    // the factor's secret.
    static QString enrolAuthenticator(const QString& url, const QString& key, const QString& email, const QString& password);
    const QStringList& events() const { return m_events; }
    bool hasSession() const { return m_auth->currentSession().has_value(); }

private:
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<MemorySecureStore> m_store;
    std::unique_ptr<AuthClient> m_auth;
    QStringList m_events;
    bool m_installed;
};
