#pragma once

#include "dev_backend.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/secure/memory_secure_store.h"

#include <QString>

#include <memory>

// The stand-in backend on 127.0.0.1 with a shared backend client and a shared sign-in client
// (sessions kept in memory, no automatic refresh), for service tests that sign members in and
// out. The clients stop being shared when the session goes.
class StandInSession {
public:
    explicit StandInSession(DevBackend::Options options = {});
    ~StandInSession();
    StandInSession(const StandInSession&) = delete;
    StandInSession& operator=(const StandInSession&) = delete;

    // Starts the stand-in and shares the clients; false (see backend().errorText()) when it did not start.
    bool start();
    // Adopts a fresh session of the user as a sign-in.
    void signIn(const QString& userId);

    DevBackend& backend() { return *m_backend; }
    BackendClient& client() { return *m_client; }
    AuthClient& auth() { return *m_auth; }

    // The next ten calls to a prefix lose their connection.
    static DevBackend::Fault dropped();
    // The next call to a prefix is refused with the status, code and message.
    static DevBackend::Fault refused(int status, const QString& code, const QString& message);

private:
    std::unique_ptr<DevBackend> m_backend;
    MemorySecureStore m_sessions;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<AuthClient> m_auth;
};
