#pragma once

#include "dev_http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class DevStore;

// The stand-in's sign-in service (/auth/v1): users with PBKDF2 password hashes, HS256 access
// tokens signed with a per-data-folder secret, rotating refresh tokens kept only as hashes.
class DevAuth {
public:
    DevAuth(DevStore& store, QByteArray secret, QString issuer);

    // Reads the secret from the folder, making a random one on first use.
    static QByteArray loadOrCreateSecret(const QString& dataDir, QString* error);

    QString createUser(const QString& email, const QString& password, bool confirmed);
    QString userIdForEmail(const QString& email);
    QString accessToken(const QString& userId, const QString& aal, int ttlSeconds, const QString& sessionId = {});
    QJsonObject newSession(const QString& userId, const QString& aal = QStringLiteral("aal1"));
    QJsonObject userJson(const QString& userId);

    enum class TokenState { Valid, Malformed, BadSignature, Expired };
    struct TokenCheck {
        TokenState state = TokenState::Malformed;
        QJsonObject claims;
    };
    TokenCheck verify(const QByteArray& token) const;

    DevHttpResponse handle(const DevHttpRequest& request, const QString& subPath);

private:
    DevHttpResponse error(const DevHttpRequest& request, int status, const QString& code, const QString& message) const;
    DevHttpResponse session(const DevHttpRequest& request, const QJsonObject& body) const;
    QString issueRefreshToken(const QString& userId, const QString& sessionId);

    DevStore& m_store;
    QByteArray m_secret;
    QString m_issuer;
};
