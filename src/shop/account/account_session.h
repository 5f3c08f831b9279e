#pragma once

#include <QString>

class BackendClient;

// Who is signed in, as the account pages read it from the current auth session
// (AuthClient::shared()).
class AccountSession {
public:
    // The e-mail of the session's user; empty without a session or an address.
    static QString email();
    // The session user's id; empty without a session.
    static QString userId();
    // The backend client the session talks through; StateError without one.
    static BackendClient& backend();
};
