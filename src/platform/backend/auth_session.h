#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// A signed-in member's session as the auth service hands it out: the short-lived access token
// (a JWT), the refresh token that renews it, when it expires and the user it belongs to.
// The session is a secret: it is kept only in the secure store.
class AuthSession {
public:
    // Reads a session answer (or a stored session); nothing when a token is missing.
    static std::optional<AuthSession> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresAt = 0;  // unix seconds
    int expiresIn = 0;     // seconds, as given when issued
    QJsonObject user;

    QString userId() const;
    QString email() const;
    // The access token's claims, decoded without checking the signature (the server checks it).
    QJsonObject claims() const;
    // "aal1" or "aal2" from the token; "aal1" when the claim is missing.
    QString aal() const;
    QJsonArray amr() const;
    // True when less than `seconds` remain before expiry at the unix time `now`.
    bool expiresWithin(qint64 seconds, qint64 now) const { return expiresAt - now < seconds; }

    bool operator==(const AuthSession& other) const;
};
