#pragma once

#include "dev_http.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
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

    // Guessing is throttled as the hosted service does: after `limit` failed attempts within
    // `windowSeconds` for one e-mail address (password sign-in) or one code (a one-time code of
    // an address and kind, an authenticator factor), further attempts answer 429
    // over_request_rate_limit until the oldest failure leaves the window, right or wrong.
    void setThrottle(int limit, int windowSeconds);

    // One-time codes are not e-mailed: the last one sent to each address is kept here (for
    // tests) and handed to the listener (the demo console prints it).
    struct SentCode {
        QString email;
        QString kind;      // signup, recovery, email_change
        QString code;      // 6 digits
        QString authCode;  // the PKCE auth code of the same mail, when the request carried a challenge
    };
    std::optional<SentCode> lastCode(const QString& email) const;
    void setCodeListener(std::function<void(const SentCode&)> listener) { m_codeListener = std::move(listener); }

    // RFC 6238 code (SHA-1, 6 digits, 30-second steps) of a base32 secret at a unix time.
    static QString totpCode(const QString& base32Secret, qint64 unixTime);

private:
    DevHttpResponse error(const DevHttpRequest& request, int status, const QString& code, const QString& message) const;
    DevHttpResponse session(const DevHttpRequest& request, const QJsonObject& body) const;
    QString issueRefreshToken(const QString& userId, const QString& sessionId);

    // dev_auth_flows.cpp: sign-up, codes, recovery, user update, PKCE.
    void createFlowTables();
    std::optional<DevHttpResponse> handlePublic(const DevHttpRequest& request, const QString& subPath);
    std::optional<DevHttpResponse> handleUser(const DevHttpRequest& request, const QString& subPath, const QString& userId,
                                              const QJsonObject& claims);
    DevHttpResponse signUp(const DevHttpRequest& request);
    DevHttpResponse verifyOtp(const DevHttpRequest& request);
    DevHttpResponse resend(const DevHttpRequest& request);
    DevHttpResponse recover(const DevHttpRequest& request);
    DevHttpResponse exchangePkce(const DevHttpRequest& request);
    DevHttpResponse updateUser(const DevHttpRequest& request, const QString& userId, const QJsonObject& claims);
    // Makes, stores and "sends" a code; answers the PKCE auth code when a challenge came along.
    void sendCode(const QString& email, const QString& kind, const QString& userId, const QString& newEmail,
                  const QJsonObject& body);
    // Answers a refusal when the body holds only one of the two PKCE fields.
    std::optional<DevHttpResponse> checkPkceFields(const DevHttpRequest& request, const QJsonObject& body) const;
    DevHttpResponse weakPassword(const DevHttpRequest& request) const;
    void addAccountFields(QJsonObject& user, const QString& userId);
    bool hasVerifiedFactor(const QString& userId);
    QJsonObject sessionFor(const QString& userId, const QString& sessionId, const QString& aal);

    // dev_auth_mfa.cpp: authenticator factors.
    std::optional<DevHttpResponse> handleFactors(const DevHttpRequest& request, const QString& subPath, const QString& userId,
                                                 const QJsonObject& claims);

    // The 429 answer while key is throttled; nothing otherwise.
    std::optional<DevHttpResponse> throttled(const DevHttpRequest& request, const QString& key);
    void recordFailure(const QString& key);
    void clearFailures(const QString& key) { m_failures.remove(key); }

    static QByteArray randomBytes(int n);
    static QString passwordHash(const QString& password, const QByteArray& salt);
    static bool sameText(const QString& a, const QString& b);

    DevStore& m_store;
    QByteArray m_secret;
    QString m_issuer;
    QHash<QString, SentCode> m_lastCodes;
    std::function<void(const SentCode&)> m_codeListener;
    QHash<QString, QList<qint64>> m_failures;  // throttle key -> times (ms) of recent failures
    int m_throttleLimit = 5;
    qint64 m_throttleWindowMs = 300000;
};
