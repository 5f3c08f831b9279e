#pragma once

#include <QString>

// Proof key for code exchange: a random verifier kept on this device and its challenge sent
// with the request, so that only this device can exchange the mailed link's code for a session.
class Pkce {
public:
    // 64 random bytes in base64url: 86 characters of [A-Za-z0-9_-].
    static QString newVerifier();
    // base64url(SHA-256(verifier)) without padding (43 characters); method "s256".
    static QString challengeFor(const QString& verifier);
};
