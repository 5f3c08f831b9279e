/*
 * Turns the auth service's JSON answer into a session and back, and reads details such as the
 * assurance level out of the access token's payload. The claims are decoded again on each call, so
 * they follow whatever accessToken holds.
 */
#include "platform/backend/auth_session.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QList>

std::optional<AuthSession> AuthSession::fromJson(const QJsonObject& json)
{
    AuthSession s;
    s.accessToken = json.value(QStringLiteral("access_token")).toString();
    s.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    // Both tokens are required; the remaining fields have fallbacks.
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty())
        return std::nullopt;
    s.tokenType = json.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
    s.expiresIn = json.value(QStringLiteral("expires_in")).toInt();
    s.expiresAt = qint64(json.value(QStringLiteral("expires_at")).toDouble());
    if (s.expiresAt <= 0) {
        // Older answers carry only the lifetime: the token's own expiry is the better guide.
        const qint64 exp = qint64(s.claims().value(QStringLiteral("exp")).toDouble());
        // With neither expires_at nor exp, an expires_in of 3600 read at second 1000 gives 4600. A
        // missing expires_in counts as 0, so the session expires at once.
        s.expiresAt = exp > 0 ? exp : QDateTime::currentSecsSinceEpoch() + s.expiresIn;
    }
    s.user = json.value(QStringLiteral("user")).toObject();
    return s;
}

// Uses the keys fromJson() reads. Keeping the absolute expires_at means reading the session back
// does not start its lifetime anew.
QJsonObject AuthSession::toJson() const
{
    return QJsonObject{{"access_token", accessToken},
                       {"token_type", tokenType},
                       {"expires_in", expiresIn},
                       {"expires_at", expiresAt},
                       {"refresh_token", refreshToken},
                       {"user", user}};
}

QString AuthSession::userId() const
{
    const QString id = user.value(QStringLiteral("id")).toString();
    return id.isEmpty() ? claims().value(QStringLiteral("sub")).toString() : id;
}

QString AuthSession::email() const { return user.value(QStringLiteral("email")).toString(); }

// A token must have three dot-separated parts, the middle one being base64url JSON. Anything else
// gives an empty object, so callers fall back to their defaults.
QJsonObject AuthSession::claims() const
{
    const QList<QByteArray> parts = accessToken.toLatin1().split('.');
    if (parts.size() != 3)
        return {};
    const QByteArray payload = QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object();
}

QString AuthSession::aal() const
{
    const QString level = claims().value(QStringLiteral("aal")).toString();
    return level.isEmpty() ? QStringLiteral("aal1") : level;
}

QJsonArray AuthSession::amr() const { return claims().value(QStringLiteral("amr")).toArray(); }

// tokenType and expiresIn are left out, so sessions differing only in those compare equal.
bool AuthSession::operator==(const AuthSession& other) const
{
    return accessToken == other.accessToken && refreshToken == other.refreshToken && expiresAt == other.expiresAt
           && user == other.user;
}
