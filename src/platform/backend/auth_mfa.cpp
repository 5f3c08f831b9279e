/*
 * Manages the user's second factors through an AuthClient, which sends the authorised requests and
 * holds the session. Enrolling yields a factor id; a challenge on that id yields a challenge id,
 * and a code checked against both yields a new session that replaces the client's current one. The
 * assurance level is worked out locally from that session, so it depends on the session's copy of
 * the user being current.
 */
#include "platform/backend/auth_mfa.h"

#include "platform/backend/auth_client.h"

#include <QJsonObject>
#include <QUrl>

// A TOTP factor still waiting for its first code appears in all but not in totp: one verified and
// one unverified give two entries in all and one in totp. A user without a "factors" array gives
// two empty lists.
MfaFactors AuthMfa::factorsOf(const QJsonObject& user)
{
    MfaFactors out;
    for (const QJsonValue& v : user.value(QStringLiteral("factors")).toArray()) {
        const QJsonObject f = v.toObject();
        MfaFactor factor{f.value(QStringLiteral("id")).toString(), f.value(QStringLiteral("friendly_name")).toString(),
                         f.value(QStringLiteral("factor_type")).toString(), f.value(QStringLiteral("status")).toString(),
                         f.value(QStringLiteral("created_at")).toString()};
        out.all.append(factor);
        if (factor.factorType == u"totp" && factor.status == u"verified")
            out.totp.append(factor);
    }
    return out;
}

QCoro::Task<MfaFactors> AuthMfa::listFactors()
{
    const QJsonObject user = co_await m_client.getUser();
    co_return factorsOf(user);
}

QCoro::Task<TotpEnrolment> AuthMfa::enroll(QString issuer, QString friendlyName)
{
    QJsonObject body{{"factor_type", "totp"}, {"issuer", issuer}};
    // The key is left out altogether rather than sent as an empty name.
    if (!friendlyName.isEmpty())
        body.insert(QStringLiteral("friendly_name"), friendlyName);
    const QJsonObject answer = (co_await m_client.userCall("POST", QStringLiteral("/factors"), body)).toObject();
    const QJsonObject totp = answer.value(QStringLiteral("totp")).toObject();
    TotpEnrolment out{answer.value(QStringLiteral("id")).toString(), answer.value(QStringLiteral("friendly_name")).toString(), {},
                      totp.value(QStringLiteral("secret")).toString(), totp.value(QStringLiteral("uri")).toString()};
    const QString svg = totp.value(QStringLiteral("qr_code")).toString();
    if (!svg.isEmpty())
        out.qrCode = QStringLiteral("data:image/svg+xml;utf-8,") + svg;
    // The id is what challenge() and verify() need, so an enrolment without one is turned into a
    // failure here.
    if (out.id.isEmpty())
        throw AuthFailure(QStringLiteral("The sign-in service answered without a factor."), 0, QStringLiteral("unexpected_answer"));
    co_return out;
}

QCoro::Task<QString> AuthMfa::challenge(QString factorId)
{
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb" and cannot change the
    // route.
    const QString path = QStringLiteral("/factors/%1/challenge").arg(QString::fromLatin1(QUrl::toPercentEncoding(factorId)));
    const QJsonObject answer = (co_await m_client.userCall("POST", path, QJsonObject())).toObject();
    co_return answer.value(QStringLiteral("id")).toString();
}

QCoro::Task<AuthSession> AuthMfa::verify(QString factorId, QString challengeId, QString code)
{
    const QString path = QStringLiteral("/factors/%1/verify").arg(QString::fromLatin1(QUrl::toPercentEncoding(factorId)));
    QJsonObject body{{"challenge_id", challengeId}, {"code", code.trimmed()}};
    const QJsonObject answer = (co_await m_client.userCall("POST", path, std::move(body))).toObject();
    const std::optional<AuthSession> session = AuthSession::fromJson(answer);
    if (!session)
        throw AuthFailure(QStringLiteral("The sign-in service answered without a session."), 0, QStringLiteral("unexpected_answer"));
    // The client takes up the new session before the caller sees it, so a failure to adopt it
    // reaches the caller instead of a session.
    co_await m_client.adoptSession(*session, AuthEvent::MfaChallengeVerified);
    co_return *session;
}

// The arguments are taken by value because both are still needed after the first co_await
// suspends.
QCoro::Task<AuthSession> AuthMfa::challengeAndVerify(QString factorId, QString code)
{
    const QString challengeId = co_await challenge(factorId);
    co_return co_await verify(factorId, challengeId, code);
}

QCoro::Task<> AuthMfa::unenroll(QString factorId)
{
    const QString path = QStringLiteral("/factors/%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(factorId)));
    co_await m_client.userCall("DELETE", path);
    // The user's factors changed: keep the session's copy current for assuranceLevel().
    try {
        // The factor is already gone by now, so a failed read must not make the removal look
        // failed.
        co_await m_client.getUser();
    } catch (const AppFailure&) {
    }
}

AssuranceLevel AuthMfa::assuranceLevel() const
{
    const std::optional<AuthSession>& session = m_client.currentSession();
    if (!session)
        return {QStringLiteral("aal1"), QStringLiteral("aal1"), {}};
    // The current level comes from the token's claims, while the next one comes from the stored
    // user. An aal1 token with a verified TOTP factor gives aal1/aal2; without such a factor both
    // stay equal.
    AssuranceLevel out{session->aal(), session->aal(), session->amr()};
    if (!factorsOf(session->user).totp.isEmpty())
        out.next = QStringLiteral("aal2");
    return out;
}
