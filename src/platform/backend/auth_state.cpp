/*
 * Maps an auth event to a fixed camelCase name, such as "signedIn", through one switch.
 */
#include "platform/backend/auth_state.h"

QString authEventName(AuthEvent event)
{
    switch (event) {
    case AuthEvent::SignedIn: return QStringLiteral("signedIn");
    case AuthEvent::SignedOut: return QStringLiteral("signedOut");
    case AuthEvent::TokenRefreshed: return QStringLiteral("tokenRefreshed");
    case AuthEvent::UserUpdated: return QStringLiteral("userUpdated");
    case AuthEvent::PasswordRecovery: return QStringLiteral("passwordRecovery");
    case AuthEvent::MfaChallengeVerified: return QStringLiteral("mfaChallengeVerified");
    }
    // Reached only by a value cast from outside the enum; gives a null string.
    return {};
}
