#pragma once

#include "platform/backend/auth_session.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <QCoroTask>

class AuthClient;

// One second factor of the user.
struct MfaFactor {
    QString id;
    QString friendlyName;
    QString factorType;  // "totp"
    QString status;      // "unverified" or "verified"
    QString createdAt;   // ISO-8601 text as the service gives it
};

struct MfaFactors {
    QList<MfaFactor> all;
    QList<MfaFactor> totp;  // the verified authenticator-app factors, in the service's order
};

// A new authenticator factor: the secret and otpauth URI for the app, and the QR code as an
// SVG data URI ("data:image/svg+xml;utf-8,<svg...").
struct TotpEnrolment {
    QString id;
    QString friendlyName;
    QString qrCode;
    QString secret;
    QString uri;
};

// How strongly the session is signed in: "aal1" (password or code) or "aal2" (also an
// authenticator code). current is the token's level; next is aal2 once the user has a verified
// factor. current aal1 with next aal2 means the authenticator code is still due.
struct AssuranceLevel {
    QString current;
    QString next;
    QJsonArray currentAuthenticationMethods;  // the token's "amr"
};

// The authenticator second factor of the signed-in user (TOTP only), through the AuthClient.
// Failures as AuthClient's: AuthFailure "mfa_verification_failed" for a wrong code,
// "insufficient_aal", "mfa_factor_not_found"...; NetworkFailure without an answer.
class AuthMfa {
public:
    explicit AuthMfa(AuthClient& client) : m_client(client) {}

    // Reads the user afresh (and keeps it in the session).
    QCoro::Task<MfaFactors> listFactors();
    // A new, unverified TOTP factor; no friendly name when empty.
    QCoro::Task<TotpEnrolment> enroll(QString issuer = QStringLiteral("Tolvane"), QString friendlyName = {});
    // Answers the challenge id.
    QCoro::Task<QString> challenge(QString factorId);
    // Checks the code; the factor becomes verified and the session moves to aal2
    // (mfaChallengeVerified). Answers the new session.
    QCoro::Task<AuthSession> verify(QString factorId, QString challengeId, QString code);
    QCoro::Task<AuthSession> challengeAndVerify(QString factorId, QString code);
    // Removes the factor (a verified one needs an aal2 session).
    QCoro::Task<> unenroll(QString factorId);

    // From the current session; aal1/aal1 without one.
    AssuranceLevel assuranceLevel() const;

    static MfaFactors factorsOf(const QJsonObject& user);

private:
    AuthClient& m_client;
};
