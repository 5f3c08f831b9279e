/*
 * Signs users in with email and password, keeps sessions alive with refresh tokens and answers the
 * calls that need a bearer token. Control enters at handle, which tries handlePublic, then the
 * token grants, then verifies the bearer token before GET user, handleUser and logout. Users,
 * sessions and refresh tokens live in DevStore tables, while the failure counts used for
 * throttling stay in memory. Access tokens are signed with m_secret and checked without the
 * database; refresh tokens are stored only as hashes and replaced on each use. A session row ties
 * the two together and carries the aal from one refresh to the next.
 */
#include "dev_auth.h"

#include "dev_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>

#include <algorithm>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// Login hashes again with this count and compares the whole stored string, so changing it makes
// existing password hashes stop matching.
constexpr int kIterations = 20000;

QByteArray randomBytes(int n)
{
    // Skipping the zero fill is fine because the loop below writes each byte, with values from 0
    // to 255.
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator* gen = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        out[i] = char(gen->bounded(256));
    return out;
}

// Gives the unpadded form JWT parts use: a 32-byte signature becomes 43 characters, with no
// trailing "=".
QByteArray b64url(const QByteArray& data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Derives a 32-byte key and writes it as "pbkdf2-sha256$20000$" followed by 44 base64 characters.
// The salt is not part of the string, so callers must store it alongside.
QString hashPassword(const QString& password, const QByteArray& salt)
{
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              kIterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2").arg(kIterations).arg(QString::fromLatin1(key.toBase64()));
}

// Collects the differences of all bytes instead of stopping at the first, so for equal lengths the
// time taken does not show how much of a guess was right. Different lengths return at once.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// Unsalted on purpose of lookup: the same token gives the same 64 hex digits, so a row can be
// found with a plain equality test.
QString tokenHash(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A body that is not JSON, or whose top level is not an object, comes back as an empty object.
// Callers then read empty strings from it and reject those as missing fields.
QJsonObject bodyObject(const DevHttpRequest& r)
{
    return QJsonDocument::fromJson(r.body).object();
}

}  // namespace

DevAuth::DevAuth(DevStore& store, QByteArray secret, QString issuer)
    : m_store(store), m_secret(std::move(secret)), m_issuer(std::move(issuer))
{
    createFlowTables();
}

// The leading "::" picks the free function above; without it the member would find its own name
// and call itself without end.
QByteArray DevAuth::randomBytes(int n) { return ::randomBytes(n); }
QString DevAuth::passwordHash(const QString& password, const QByteArray& salt) { return hashPassword(password, salt); }
bool DevAuth::sameText(const QString& a, const QString& b) { return sameBytes(a.toUtf8(), b.toUtf8()); }

// Returns the signing key, or an empty array with *error filled in, so error must not be null. An
// existing file with fewer than 32 decoded bytes is refused rather than replaced, since a new key
// would make tokens signed earlier fail verification.
QByteArray DevAuth::loadOrCreateSecret(const QString& dataDir, QString* error)
{
    QFile f(QDir(dataDir).filePath(QStringLiteral("jwt_secret")));
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(f.fileName());
            return {};
        }
        const QByteArray secret = QByteArray::fromBase64(f.readAll().trimmed());
        if (secret.size() >= 32)
            return secret;
        *error = QStringLiteral("%1 holds no usable secret").arg(f.fileName());
        return {};
    }
    const QByteArray secret = randomBytes(48);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(f.fileName());
        return {};
    }
    // Narrowed before the write, so the key is not put into a file that still has the default
    // permissions.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(secret.toBase64());
    return secret;
}

// Trims and lowercases the address exactly as createUser does before storing it; the two must stay
// in step or lookups miss. An unknown address gives an empty string.
QString DevAuth::userIdForEmail(const QString& email)
{
    const auto r = m_store.query(QStringLiteral("SELECT id FROM _users WHERE email = ?"), {email.trimmed().toLower()});
    return r.isEmpty() ? QString() : r.first().value(0).toString();
}

// Creating the same address twice is harmless: the existing id comes back and the new password and
// confirmed flag are ignored. An unconfirmed user gets a null confirmed_at, which the password
// grant later answers with email_not_confirmed.
QString DevAuth::createUser(const QString& email, const QString& password, bool confirmed)
{
    const QString existing = userIdForEmail(email);
    if (!existing.isEmpty())
        return existing;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray salt = randomBytes(16);
    const QString now = DevTime::format(DevTime::nowMicros());
    m_store.exec(QStringLiteral("INSERT INTO _users (id, email, password_hash, salt, confirmed_at, created_at, updated_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {id, email.trimmed().toLower(), hashPassword(password, salt), QString::fromLatin1(salt.toBase64()),
                  confirmed ? QVariant(now) : QVariant(), now, now});
    return id;
}

// Builds header.payload.signature, with the HMAC taken over the encoded text so that verify can
// check it without serialising the claims again. With ttlSeconds 3600 and iat 1000, exp is 4600.
// An empty sessionId gets a fresh UUID, but no _sessions row is written for it here.
QString DevAuth::accessToken(const QString& userId, const QString& aal, int ttlSeconds, const QString& sessionId)
{
    const auto r = m_store.query(QStringLiteral("SELECT email FROM _users WHERE id = ?"), {userId});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray amr{QJsonObject{{"method", "password"}, {"timestamp", now}}};
    // An aal2 token lists both steps, password first and then totp; other levels list the password
    // alone.
    if (aal == u"aal2")
        amr.append(QJsonObject{{"method", "totp"}, {"timestamp", now}});
    const QJsonObject claims{{"sub", userId},
                             {"aud", "authenticated"},
                             {"exp", now + ttlSeconds},
                             {"iat", now},
                             {"iss", m_issuer},
                             {"email", r.isEmpty() ? QString() : r.first().value(0).toString()},
                             {"phone", ""},
                             {"role", "authenticated"},
                             {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
                             {"user_metadata", QJsonObject{}},
                             {"aal", aal},
                             {"amr", amr},
                             {"session_id", sessionId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : sessionId},
                             {"is_anonymous", false}};
    const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = b64url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    const QByteArray sig = QMessageAuthenticationCode::hash(signingInput, m_secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + b64url(sig));
}

// Checks the shape, the algorithm, the signature and the claims, in that order, so no claim is
// read before the signature matches. It consults only the token, the key and the clock, not the
// session tables. Claims are also filled in for an expired token, so callers must look at state
// first.
DevAuth::TokenCheck DevAuth::verify(const QByteArray& token) const
{
    TokenCheck out;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return out;
    const QJsonObject header = QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding)).object();
    // Accepts one fixed algorithm instead of letting the token's own header choose how it gets
    // checked.
    if (header.value(QStringLiteral("alg")).toString() != u"HS256")
        return out;
    const QByteArray sig = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256);
    if (!sameBytes(b64url(sig), parts[2])) {
        out.state = TokenState::BadSignature;
        return out;
    }
    out.claims = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    if (out.claims.value(QStringLiteral("sub")).toString().isEmpty()) {
        out.state = TokenState::Malformed;
        return out;
    }
    // A missing exp reads as 0 and so counts as expired. A token whose exp equals the current
    // second is already expired.
    const qint64 exp = qint64(out.claims.value(QStringLiteral("exp")).toDouble());
    out.state = exp <= QDateTime::currentSecsSinceEpoch() ? TokenState::Expired : TokenState::Valid;
    return out;
}

// Returns 24 random bytes as 32 characters. This is the one time the plain token is available,
// because only its hash goes into the table.
QString DevAuth::issueRefreshToken(const QString& userId, const QString& sessionId)
{
    const QString token = QString::fromLatin1(b64url(randomBytes(24)));
    m_store.exec(QStringLiteral("INSERT INTO _refresh_tokens (token_hash, session_id, user_id, created_at) VALUES (?, ?, ?, ?)"),
                 {tokenHash(token), sessionId, userId, DevTime::format(DevTime::nowMicros())});
    return token;
}

// Writes the session row whose aal the refresh grant reads later, then hands out the first access
// and refresh tokens for it. Both are bound to the same sessionId.
QJsonObject DevAuth::newSession(const QString& userId, const QString& aal)
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_store.exec(QStringLiteral("INSERT INTO _sessions (id, user_id, aal, created_at) VALUES (?, ?, ?, ?)"),
                 {sessionId, userId, aal, DevTime::format(DevTime::nowMicros())});
    const int ttl = 3600;
    return QJsonObject{{"access_token", accessToken(userId, aal, ttl, sessionId)},
                       {"token_type", "bearer"},
                       {"expires_in", ttl},
                       {"expires_at", QDateTime::currentSecsSinceEpoch() + ttl},
                       {"refresh_token", issueRefreshToken(userId, sessionId)},
                       {"user", userJson(userId)}};
}

// Builds the user object sent to clients. An unknown id gives an empty object, which handle takes
// as a sign that the token's user no longer exists.
QJsonObject DevAuth::userJson(const QString& userId)
{
    const auto r = m_store.query(QStringLiteral("SELECT email, confirmed_at, created_at, updated_at, last_sign_in_at, user_metadata "
                                                "FROM _users WHERE id = ?"),
                                 {userId});
    if (r.isEmpty())
        return {};
    const QVariantList& u = r.first();
    auto textOrNull = [](const QVariant& v) { return v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString()); };
    QJsonObject user{{"id", userId},
                     {"aud", "authenticated"},
                     {"role", "authenticated"},
                     {"email", u.value(0).toString()},
                     {"phone", ""},
                     {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
                     {"user_metadata", QJsonDocument::fromJson(u.value(5).toString().toUtf8()).object()},
                     {"identities", QJsonArray{QJsonObject{{"identity_id", userId},
                                                           {"id", userId},
                                                           {"user_id", userId},
                                                           {"provider", "email"},
                                                           {"email", u.value(0).toString()}}}},
                     {"created_at", u.value(2).toString()},
                     {"updated_at", u.value(3).toString()},
                     {"is_anonymous", false}};
    // For an unconfirmed user both keys are left out altogether, whereas last_sign_in_at below is
    // sent as an explicit null before the first sign-in.
    if (!u.value(1).isNull()) {
        user.insert(QStringLiteral("email_confirmed_at"), u.value(1).toString());
        user.insert(QStringLiteral("confirmed_at"), u.value(1).toString());
    }
    user.insert(QStringLiteral("last_sign_in_at"), textOrNull(u.value(4)));
    addAccountFields(user, userId);
    return user;
}

// Shapes the body by whether the client sent the version header. With it, a failed login gives
// code "invalid_credentials" and message; without it, code is the number 400, the text moves to
// error_code and the message to msg.
DevHttpResponse DevAuth::error(const DevHttpRequest& request, int status, const QString& code, const QString& message) const
{
    QJsonObject body;
    if (!request.header("x-supabase-api-version").isEmpty()) {
        body = QJsonObject{{"code", code}, {"message", message}};
    } else {
        body = QJsonObject{{"code", status}, {"error_code", code}, {"msg", message}};
    }
    DevHttpResponse r = DevHttpResponse::json(status, QJsonDocument(body));
    r.setHeader("x-sb-error-code", code.toUtf8());
    if (!request.header("x-supabase-api-version").isEmpty())
        r.setHeader("x-supabase-api-version", "2024-01-01");
    return r;
}

// A limit of zero or less turns throttling off. The cast comes before the multiplication so that a
// long window cannot overflow int, and earlier failures are dropped so that counting starts afresh
// under the new settings.
void DevAuth::setThrottle(int limit, int windowSeconds)
{
    m_throttleLimit = limit;
    m_throttleWindowMs = qint64(windowSeconds) * 1000;
    m_failures.clear();
}

// Returns a 429 reply when the key has reached the limit within the window, or nullopt when the
// attempt may go ahead. It only reads and prunes the counts; the caller reports the outcome
// through recordFailure or clearFailures.
std::optional<DevHttpResponse> DevAuth::throttled(const DevHttpRequest& request, const QString& key)
{
    if (m_throttleLimit <= 0)
        return std::nullopt;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return std::nullopt;
    it->removeIf([&](qint64 at) { return now - at >= m_throttleWindowMs; });
    if (it->isEmpty()) {
        // Dropping emptied entries keeps the map from holding keys with no recent failures.
        m_failures.erase(it);
        return std::nullopt;
    }
    if (it->size() < m_throttleLimit)
        return std::nullopt;
    // Failures are appended in time order, so the first one is the next to leave the window.
    // Adding 999 rounds up to whole seconds: with a 60 s window, a first failure at 0 ms and now
    // at 20500 ms, 40499 / 1000 gives 40.
    const qint64 wait = (it->first() + m_throttleWindowMs - now + 999) / 1000;
    DevHttpResponse r = error(request, 429, QStringLiteral("over_request_rate_limit"),
                              QStringLiteral("Request rate limit reached"));
    r.setHeader("retry-after", QByteArray::number(std::max<qint64>(1, wait)));
    return r;
}

void DevAuth::recordFailure(const QString& key)
{
    if (m_throttleLimit > 0)
        m_failures[key].append(QDateTime::currentMSecsSinceEpoch());
}

// Counterpart of error for successful replies: status 200 with the body as given, plus the version
// header if the client sent one.
DevHttpResponse DevAuth::session(const DevHttpRequest& request, const QJsonObject& body) const
{
    DevHttpResponse r = DevHttpResponse::json(200, QJsonDocument(body));
    if (!request.header("x-supabase-api-version").isEmpty())
        r.setHeader("x-supabase-api-version", "2024-01-01");
    return r;
}

// The order of the blocks matters: whatever stands above the bearer check is reachable without an
// access token, and whatever stands below it can rely on a verified userId and sessionId.
DevHttpResponse DevAuth::handle(const DevHttpRequest& req, const QString& sub)
{
    if (auto answer = handlePublic(req, sub))
        return *answer;
    if (sub == u"token" && req.method == u"POST") {
        const QString grant = req.param(QStringLiteral("grant_type"));
        const QJsonObject body = bodyObject(req);
        if (grant == u"password") {
            const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
            const QString password = body.value(QStringLiteral("password")).toString();
            if (email.isEmpty() || password.isEmpty())
                return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("missing email or phone"));
            // The prefix keeps login failures apart from counts kept under other keys for the same
            // address. The check runs before the costly password hash, and a refused attempt is
            // not recorded, so retrying early does not lengthen the wait.
            const QString throttleKey = QStringLiteral("password:") + email;
            if (auto refused = throttled(req, throttleKey))
                return *refused;
            const auto r = m_store.query(QStringLiteral("SELECT id, password_hash, salt, confirmed_at FROM _users WHERE email = ?"),
                                         {email});
            // The empty test must come first, because r.first() needs a row. An unknown address
            // and a wrong password share one answer, so the reply does not tell which addresses
            // have accounts.
            if (r.isEmpty()
                || !sameBytes(hashPassword(password, QByteArray::fromBase64(r.first().value(2).toString().toLatin1())).toUtf8(),
                              r.first().value(1).toString().toUtf8())) {
                recordFailure(throttleKey);
                return error(req, 400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
            }
            clearFailures(throttleKey);
            // Tested after the password, so only someone who knows it learns that the address is
            // unconfirmed.
            if (r.first().value(3).isNull())
                return error(req, 400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
            const QString userId = r.first().value(0).toString();
            // Must run before newSession, whose user object reads last_sign_in_at back from this
            // row.
            m_store.exec(QStringLiteral("UPDATE _users SET last_sign_in_at = ? WHERE id = ?"),
                         {DevTime::format(DevTime::nowMicros()), userId});
            return session(req, newSession(userId));
        }
        if (grant == u"refresh_token") {
            const QString token = body.value(QStringLiteral("refresh_token")).toString();
            if (token.isEmpty())
                return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Refresh token is not valid"));
            // The left join keeps the token row even when its session is gone. A null aal
            // therefore means session_not_found, while no row at all means the token was never
            // issued.
            const auto r = m_store.query(QStringLiteral("SELECT t.session_id, t.user_id, t.revoked, s.aal FROM _refresh_tokens t "
                                                        "LEFT JOIN _sessions s ON s.id = t.session_id WHERE t.token_hash = ?"),
                                         {tokenHash(token)});
            if (r.isEmpty())
                return error(req, 400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            const QString sessionId = r.first().value(0).toString();
            const QString userId = r.first().value(1).toString();
            if (r.first().value(3).isNull())
                return error(req, 400, QStringLiteral("session_not_found"), QStringLiteral("Session not found"));
            // If token A was exchanged for B and A then turns up again, B is revoked too. A later
            // try with either one stops at the session check above, since the session row has been
            // deleted.
            if (r.first().value(2).toInt() != 0) {
                // A reused token means it may have leaked: the whole session ends.
                m_store.exec(QStringLiteral("UPDATE _refresh_tokens SET revoked = 1 WHERE session_id = ?"), {sessionId});
                m_store.exec(QStringLiteral("DELETE FROM _sessions WHERE id = ?"), {sessionId});
                return error(req, 400, QStringLiteral("refresh_token_already_used"),
                             QStringLiteral("Invalid Refresh Token: Already Used"));
            }
            // Each refresh token works once: it is marked used here and a successor is issued
            // below under the same session id and aal.
            m_store.exec(QStringLiteral("UPDATE _refresh_tokens SET revoked = 1 WHERE token_hash = ?"), {tokenHash(token)});
            const QString aal = r.first().value(3).toString();
            const int ttl = 3600;
            return session(req, QJsonObject{{"access_token", accessToken(userId, aal, ttl, sessionId)},
                                            {"token_type", "bearer"},
                                            {"expires_in", ttl},
                                            {"expires_at", QDateTime::currentSecsSinceEpoch() + ttl},
                                            {"refresh_token", issueRefreshToken(userId, sessionId)},
                                            {"user", userJson(userId)}});
        }
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
    }

    // The endpoints below need the user's bearer token.
    const QByteArray auth = req.header("authorization");
    if (!auth.startsWith("Bearer ") && !auth.startsWith("bearer "))
        return error(req, 401, QStringLiteral("no_authorization"),
                     QStringLiteral("This endpoint requires a valid Bearer token"));
    // Both accepted spellings of the prefix are 7 characters long, including the space.
    const TokenCheck check = verify(auth.mid(7).trimmed());
    // Only expiry gets its own text; a bad signature and malformed claims share the second
    // message.
    if (check.state != TokenState::Valid)
        return error(req, 403, QStringLiteral("bad_jwt"),
                     check.state == TokenState::Expired
                         ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired")
                         : QStringLiteral("invalid JWT: unable to parse or verify signature, token signature is invalid"));
    const QString userId = check.claims.value(QStringLiteral("sub")).toString();
    const QString sessionId = check.claims.value(QStringLiteral("session_id")).toString();
    // Loaded for each request, because a correctly signed token can outlive the account it names.
    const QJsonObject user = userJson(userId);
    if (user.isEmpty())
        return error(req, 403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));

    if (sub == u"user" && req.method == u"GET")
        return session(req, user);
    if (auto answer = handleUser(req, sub, userId, check.claims))
        return *answer;
    if (sub == u"logout" && req.method == u"POST") {
        // Leaving the parameter out means "global", but a scope that is present and unknown is
        // refused with 400.
        const QString scope = req.hasParam(QStringLiteral("scope")) ? req.param(QStringLiteral("scope")) : QStringLiteral("global");
        if (scope == u"local") {
            // Ends just the session named in the caller's token. Its refresh tokens are marked
            // revoked and the row is removed, so a later refresh finds no session.
            m_store.exec(QStringLiteral("UPDATE _refresh_tokens SET revoked = 1 WHERE session_id = ?"), {sessionId});
            m_store.exec(QStringLiteral("DELETE FROM _sessions WHERE id = ?"), {sessionId});
        } else if (scope == u"global" || scope == u"others") {
            const QString keep = scope == u"others" ? sessionId : QString();
            m_store.exec(QStringLiteral("UPDATE _refresh_tokens SET revoked = 1 WHERE user_id = ? AND session_id != ?"), {userId, keep});
            m_store.exec(QStringLiteral("DELETE FROM _sessions WHERE user_id = ? AND id != ?"), {userId, keep});
        } else {
            return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope"));
        }
        return DevHttpResponse::empty(204);
    }
    // Also reached by a known path with the wrong method, such as GET token, once the bearer token
    // has passed.
    return error(req, 404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}
