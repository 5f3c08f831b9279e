// Authenticator (TOTP) factors of the stand-in's sign-in service: enrol, challenge, verify,
// unenrol. A verified challenge raises the session to aal2.

#include "dev_auth.h"

#include "dev_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUuid>

#include <qrencode.h>

#include <cstring>

namespace {

// Adds a second proof to a session that already exists. handleFactors takes the factor paths of a
// signed-in user: enrolling stores a random secret as an unverified factor, a challenge opens a
// short window, and verifying a code in that window marks the factor verified and reissues the
// session's tokens at aal2. The helpers above it turn secrets to and from base32, compute the
// time-based codes and draw the enrolment QR code. State lives in _factors, _mfa_challenges and
// _sessions, and wrong codes count towards the throttle shared with the other sign-in methods.
constexpr qint64 kChallengeLifetimeSeconds = 300;
constexpr int kMaxFactors = 10;

const char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Emits five bits at a time from the top of the buffer and adds no "=" padding. The byte 0xFF
// gives 31 and then the three left-over bits shifted to 28, so "74".
QString base32(const QByteArray& data)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : data) {
        // Old bits run off the top of the 32-bit buffer harmlessly: at most 4 unread bits remain
        // before a byte is added, so only the lowest 12 matter.
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(kBase32[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out += QLatin1Char(kBase32[(buffer << (5 - bits)) & 31]);
    return out;
}

// Accepts lower case and skips characters outside the alphabet, such as spaces or padding, instead
// of failing. Left-over bits that do not fill a byte are dropped: "74" holds ten bits and gives
// back the single byte 0xFF.
QByteArray fromBase32(const QString& text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar ch : text) {
        const char c = char(ch.toUpper().toLatin1());
        const char* at = std::strchr(kBase32, c);
        // The zero test is needed because strchr also finds the terminating null, which would
        // yield the index 32. toLatin1 returns 0 for characters outside Latin-1, so such input
        // does reach this line.
        if (c == '=' || c == 0 || at == nullptr)
            continue;
        buffer = (buffer << 5) | quint32(at - kBase32);
        bits += 5;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return out;
}

// The code for one 30-second step. The step is written as eight bytes, highest first, by filling
// the array from its end; another byte order would give codes no authenticator app shows.
QString totpAtStep(const QByteArray& key, qint64 step)
{
    QByteArray counter(8, 0);
    for (int i = 7; i >= 0; --i) {
        counter[i] = char(step & 0xff);
        step >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // The low four bits of the last MAC byte choose where to read. The offset is at most 15, so
    // the four bytes end at index 18 at the latest, within the 20-byte SHA-1 result.
    const int offset = mac.at(19) & 0x0f;
    // Masking the top bit keeps the number within 31 bits. The remainder is padded to six digits,
    // so 1234000042 becomes "000042".
    const quint32 binary = (quint32(quint8(mac.at(offset)) & 0x7f) << 24) | (quint32(quint8(mac.at(offset + 1))) << 16)
                           | (quint32(quint8(mac.at(offset + 2))) << 8) | quint32(quint8(mac.at(offset + 3)));
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

// The QR code of the text as SVG markup, one unit per module with a four-module margin.
QString qrSvg(const QString& text)
{
    // Version 0 lets the library pick the smallest symbol that fits. It returns null when the text
    // cannot be encoded, and the caller then gets an empty string; otherwise the result must be
    // freed after its modules are read.
    QRcode* qr = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (qr == nullptr)
        return {};
    const int n = qr->width;
    // Four modules of margin on each side: a 21-module code gives a 29-unit view box, drawn 116
    // pixels wide. The +4 on each coordinate moves the modules past that margin.
    const int size = n + 8;
    QString path;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (qr->data[y * n + x] & 1)
                path += QStringLiteral("M%1 %2h1v1h-1z").arg(x + 4).arg(y + 4);
    QRcode_free(qr);
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %1\" width=\"%2\" height=\"%2\">"
                          "<rect width=\"%1\" height=\"%1\" fill=\"#fff\"/><path d=\"%3\" fill=\"#000\"/></svg>")
        .arg(size)
        .arg(size * 4)
        .arg(path);
}

QString nowText() { return DevTime::format(DevTime::nowMicros()); }

}  // namespace

// Whole steps since the epoch: times 30 to 59 share step 1, and 60 begins step 2. handleFactors
// calls totpAtStep directly because it has to try neighbouring steps.
QString DevAuth::totpCode(const QString& base32Secret, qint64 unixTime)
{
    return totpAtStep(fromBase32(base32Secret), unixTime / 30);
}

// Returns nothing for paths outside factors, but answers every path inside, with 404 if nothing
// fits. Enrolment comes first as it has no factor id; the later branches share one lookup of the
// factor.
std::optional<DevHttpResponse> DevAuth::handleFactors(const DevHttpRequest& req, const QString& sub, const QString& userId,
                                                      const QJsonObject& claims)
{
    if (sub != u"factors" && !sub.startsWith(QStringLiteral("factors/")))
        return std::nullopt;
    const QString sessionId = claims.value(QStringLiteral("session_id")).toString();
    const QString aal = claims.value(QStringLiteral("aal")).toString();
    const QStringList parts = sub.split(u'/');
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();

    if (parts.size() == 1 && req.method == u"POST") {
        const QString type = body.value(QStringLiteral("factor_type")).toString();
        if (type != u"totp")
            return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("factor_type needs to be totp"));
        // The first factor can be enrolled at aal1, since without a verified factor there is no
        // way to reach aal2.
        if (hasVerifiedFactor(userId) && aal != u"aal2")
            return error(req, 403, QStringLiteral("insufficient_aal"),
                         QStringLiteral("AAL2 required to enroll a new factor"));
        const QString friendlyName = body.value(QStringLiteral("friendly_name")).toString();
        const auto existing = m_store.query(QStringLiteral("SELECT friendly_name FROM _factors WHERE user_id = ?"), {userId});
        // The limit counts unverified enrolments as well as verified factors.
        if (existing.size() >= kMaxFactors)
            return error(req, 422, QStringLiteral("too_many_enrolled_mfa_factors"),
                         QStringLiteral("Maximum number of verified factors reached, unenroll to continue"));
        for (const QVariantList& f : existing)
            if (!friendlyName.isEmpty() && f.value(0).toString() == friendlyName)
                return error(req, 422, QStringLiteral("mfa_factor_name_conflict"),
                             QStringLiteral("A factor with the friendly name \"%1\" for this user already exists").arg(friendlyName));
        QString issuer = body.value(QStringLiteral("issuer")).toString();
        if (issuer.isEmpty())
            issuer = QStringLiteral("127.0.0.1");
        const QString email = userJson(userId).value(QStringLiteral("email")).toString();
        const QString secret = base32(randomBytes(20));
        // The three values are filled in by one arg() call on purpose. Chained calls would take an
        // escape such as the %20 in "My%20App" for another placeholder.
        const QString uri = QStringLiteral("otpauth://totp/%1:%2?secret=%3&issuer=%1")
                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(issuer)),
                                     QString::fromLatin1(QUrl::toPercentEncoding(email, "@")), secret);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString now = nowText();
        m_store.exec(QStringLiteral("INSERT INTO _factors (id, user_id, friendly_name, secret, status, created_at, updated_at) "
                                    "VALUES (?, ?, ?, ?, 'unverified', ?, ?)"),
                     {id, userId, friendlyName, secret, now, now});
        return session(req, QJsonObject{{"id", id},
                                        {"type", "totp"},
                                        {"friendly_name", friendlyName},
                                        {"totp", QJsonObject{{"qr_code", qrSvg(uri)}, {"secret", secret}, {"uri", uri}}}});
    }
    // A bare factors path with another method ends here, which also guarantees that parts.at(1)
    // exists below.
    if (parts.size() < 2)
        return error(req, 404, QStringLiteral("not_found"), QStringLiteral("Not found"));

    const QString factorId = parts.at(1);
    // Matching on the user as well makes another user's factor look the same as one that does not
    // exist.
    const auto factor = m_store.query(QStringLiteral("SELECT secret, status, last_step FROM _factors WHERE id = ? AND user_id = ?"),
                                      {factorId, userId});
    if (factor.isEmpty())
        return error(req, 404, QStringLiteral("mfa_factor_not_found"), QStringLiteral("Factor not found"));
    const QString secret = factor.first().value(0).toString();
    const bool verified = factor.first().value(1).toString() == u"verified";

    if (parts.size() == 2 && req.method == u"DELETE") {
        // An unverified factor can be removed at aal1, so an unfinished enrolment can be cleared
        // away.
        if (verified && aal != u"aal2")
            return error(req, 422, QStringLiteral("insufficient_aal"), QStringLiteral("AAL2 required to unenroll verified factor"));
        m_store.exec(QStringLiteral("DELETE FROM _mfa_challenges WHERE factor_id = ?"), {factorId});
        m_store.exec(QStringLiteral("DELETE FROM _factors WHERE id = ?"), {factorId});
        // Removing a verified factor sets all of the user's stored sessions back to aal1, not just
        // the current one.
        if (verified)
            m_store.exec(QStringLiteral("UPDATE _sessions SET aal = 'aal1' WHERE user_id = ?"), {userId});
        return session(req, QJsonObject{{"id", factorId}});
    }
    if (parts.size() == 3 && parts.at(2) == u"challenge" && req.method == u"POST") {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + kChallengeLifetimeSeconds;
        m_store.exec(QStringLiteral("INSERT INTO _mfa_challenges (id, factor_id, expires_at) VALUES (?, ?, ?)"),
                     {id, factorId, expiresAt});
        return session(req, QJsonObject{{"id", id}, {"type", "totp"}, {"expires_at", expiresAt}});
    }
    if (parts.size() == 3 && parts.at(2) == u"verify" && req.method == u"POST") {
        const QString challengeId = body.value(QStringLiteral("challenge_id")).toString();
        const QString code = body.value(QStringLiteral("code")).toString().trimmed();
        const QString throttleKey = QStringLiteral("totp:") + factorId;
        // The count belongs to the factor, so opening a new challenge does not reset it. Unknown
        // and expired challenges are refused without being counted; only wrong codes are.
        if (auto refused = throttled(req, throttleKey))
            return *refused;
        const auto challenge = m_store.query(QStringLiteral("SELECT expires_at FROM _mfa_challenges WHERE id = ? AND factor_id = ?"),
                                             {challengeId, factorId});
        if (challenge.isEmpty())
            return error(req, 404, QStringLiteral("mfa_challenge_not_found"), QStringLiteral("Challenge not found"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (challenge.first().value(0).toLongLong() <= now) {
            m_store.exec(QStringLiteral("DELETE FROM _mfa_challenges WHERE id = ?"), {challengeId});
            return error(req, 422, QStringLiteral("mfa_challenge_expired"),
                         QStringLiteral("MFA challenge %1 has expired, verify against another challenge or create a new challenge.").arg(challengeId));
        }
        // One step either side of now; a step already used for this factor is not accepted again.
        const QByteArray key = fromBase32(secret);
        const qint64 lastStep = factor.first().value(2).toLongLong();
        qint64 matched = 0;
        // At time 100 the current step is 3, so 2, 3 and 4 are tried; if step 3 was used before,
        // only 4 can match. Since last_step is at least 0, a match is always above 0, which leaves
        // 0 free to mean no match.
        for (qint64 step = now / 30 - 1; step <= now / 30 + 1; ++step)
            if (step > lastStep && sameText(totpAtStep(key, step), code))
                matched = step;
        if (matched == 0) {
            recordFailure(throttleKey);
            return error(req, 422, QStringLiteral("mfa_verification_failed"), QStringLiteral("Invalid TOTP code entered"));
        }
        clearFailures(throttleKey);
        m_store.exec(QStringLiteral("DELETE FROM _mfa_challenges WHERE id = ?"), {challengeId});
        // Storing the matched step is what blocks a second use of the code, and of earlier steps.
        // The same update completes an enrolment on its first correct code.
        m_store.exec(QStringLiteral("UPDATE _factors SET status = 'verified', last_step = ?, updated_at = ? WHERE id = ?"),
                     {matched, nowText(), factorId});
        // The session id comes from the token's claims, and its row may be gone by now, in which
        // case there is no session to raise.
        if (m_store.query(QStringLiteral("SELECT 1 FROM _sessions WHERE id = ?"), {sessionId}).isEmpty())
            return error(req, 403, QStringLiteral("session_not_found"), QStringLiteral("Session not found"));
        // The row is raised along with the new tokens so that the stored level and the claim
        // agree.
        m_store.exec(QStringLiteral("UPDATE _sessions SET aal = 'aal2' WHERE id = ?"), {sessionId});
        return session(req, sessionFor(userId, sessionId, QStringLiteral("aal2")));
    }
    return error(req, 404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}
