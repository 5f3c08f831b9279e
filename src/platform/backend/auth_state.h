#pragma once

#include "platform/backend/auth_session.h"

#include <QString>

#include <optional>

// What happened to the session.
enum class AuthEvent {
    SignedIn,             // a new session: password, verified code, restored at start
    SignedOut,            // the session ended (sign-out, or its refresh token was refused)
    TokenRefreshed,       // same session, new tokens
    UserUpdated,          // the user's e-mail, password or data changed
    PasswordRecovery,     // signed in by a recovery code: the member should set a new password
    MfaChallengeVerified  // an authenticator code raised the session to aal2
};

QString authEventName(AuthEvent event);

// One auth-state change: the event and the session after it (none after a sign-out).
struct AuthState {
    AuthEvent event = AuthEvent::SignedOut;
    std::optional<AuthSession> session;
};
