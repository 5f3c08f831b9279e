// Sign-up, one-time codes (signup, recovery, email_change), password recovery, user update and
// the PKCE code exchange of the stand-in's sign-in service.

#include "dev_auth.h"

#include "dev_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Proves that someone controls an e-mail address and turns that proof into a session. handlePublic
// and handleUser route the requests; signUp, resend, recover and updateUser lead to sendCode,
// which stores a hashed code in _auth_codes and, when a PKCE challenge came along, a flow in
// _auth_flows. verifyOtp redeems the code and exchangePkce the flow; both delete what they redeem,
// update _users and answer with a new session. Addresses are compared as plain text, so they must
// be normalised before they reach these tables. createFlowTables has to run before anything here
// touches the database.
constexpr qint64 kCodeLifetimeSeconds = 3600;
// Counted from the flow's created_at, whereas a code row stores its expiry directly. A flow made
// together with a code therefore ends after 5 minutes while the code stays usable for 60.
constexpr qint64 kFlowLifetimeSeconds = 300;
constexpr int kMaxWrongCodes = 5;  // a code is void after this many wrong guesses
// Compared with QString::size, so it counts UTF-16 units. signUp and updateUser both enforce it,
// and weakPassword quotes it in its message.
constexpr int kMinPasswordLength = 6;

QString normalEmail(const QString& email) { return email.trimmed().toLower(); }

bool plausibleEmail(const QString& email)
{
    static const QRegularExpression re(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return email.size() <= 255 && re.match(email).hasMatch();
}

// Mixes address and kind into the hash, so the same six digits give different hashes for a signup
// and a recovery. sendCode and verifyOtp must pass identically normalised values, or a correct
// code will not match.
QString codeHash(const QString& email, const QString& kind, const QString& code)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((email + u'|' + kind + u'|' + code).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Unix seconds for the integer columns that expiry checks do arithmetic on; nowText serves the
// text timestamp columns.
qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

QString nowText() { return DevTime::format(DevTime::nowMicros()); }

// Turns a PKCE verifier into its S256 challenge. The 32 hash bytes become 43 characters once the
// padding is dropped; with padding kept, the text comparison in exchangePkce would fail.
QString b64urlSha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

// Can run on every start, since existing tables are left alone. No foreign keys are declared, so
// code that deletes a row must also delete the rows that depend on it, as factor removal does with
// its challenges.
void DevAuth::createFlowTables()
{
    // One live code per address and kind; a new one replaces it. Codes are kept as hashes.
    m_store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _auth_codes (email TEXT NOT NULL, kind TEXT NOT NULL, "
                                "user_id TEXT NOT NULL, code_hash TEXT NOT NULL, new_email TEXT, expires_at INTEGER NOT NULL, "
                                "wrong INTEGER NOT NULL DEFAULT 0, sent_at TEXT NOT NULL, PRIMARY KEY (email, kind))"));
    // The kind and address are copied from the code's row, so that redeeming either the code or
    // the flow can find and remove the other. The table is keyed by auth code, so several flows
    // for one address can exist side by side.
    m_store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _auth_flows (auth_code TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                                "kind TEXT NOT NULL, challenge TEXT NOT NULL, method TEXT NOT NULL, email TEXT NOT NULL, "
                                "created_at INTEGER NOT NULL)"));
    // last_step holds the latest 30-second step accepted for the factor. Enrolment does not set it
    // and relies on the default 0, which lies below any current step.
    m_store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _factors (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                                "friendly_name TEXT NOT NULL, secret TEXT NOT NULL, status TEXT NOT NULL, last_step INTEGER NOT NULL DEFAULT 0, "
                                "created_at TEXT NOT NULL, updated_at TEXT NOT NULL)"));
    m_store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _mfa_challenges (id TEXT PRIMARY KEY, factor_id TEXT NOT NULL, "
                                "expires_at INTEGER NOT NULL)"));
}

// Normalises the address because sendCode files entries under the normalised form. There is one
// entry per address whatever the kind, so a recovery code hides an earlier signup code here,
// though both rows remain in _auth_codes.
std::optional<DevAuth::SentCode> DevAuth::lastCode(const QString& email) const
{
    const auto it = m_lastCodes.constFind(normalEmail(email));
    if (it == m_lastCodes.constEnd())
        return std::nullopt;
    return *it;
}

// Lets error() build the usual answer, then reopens its JSON body to add the machine-readable
// reasons. Going through error() keeps the common fields the same as in other refusals.
DevHttpResponse DevAuth::weakPassword(const DevHttpRequest& req) const
{
    DevHttpResponse r = error(req, 422, QStringLiteral("weak_password"),
                              QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength));
    QJsonObject body = QJsonDocument::fromJson(r.body).object();
    body.insert(QStringLiteral("weak_password"), QJsonObject{{"reasons", QJsonArray{"length"}}});
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// Besides a lone field, this refuses unknown methods and challenges outside 43 to 128 characters;
// having neither field is fine. Callers run it before they change anything, because sendCode
// stores the challenge without checking it again.
std::optional<DevHttpResponse> DevAuth::checkPkceFields(const DevHttpRequest& req, const QJsonObject& body) const
{
    const QString challenge = body.value(QStringLiteral("code_challenge")).toString();
    const QString method = body.value(QStringLiteral("code_challenge_method")).toString().toLower();
    if (challenge.isEmpty() && method.isEmpty())
        return std::nullopt;
    if (challenge.isEmpty() || method.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"),
                     QStringLiteral("PKCE flow requires code_challenge_method and code_challenge"));
    if (method != u"s256" && method != u"plain")
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported code_challenge_method"));
    // An S256 challenge is exactly 43 characters long, so it sits on the lower bound; longer
    // values can only be useful with the plain method.
    if (challenge.size() < 43 || challenge.size() > 128)
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Invalid code_challenge"));
    return std::nullopt;
}

// Expects a normalised address and a body that has passed checkPkceFields. For an e-mail change,
// email is the new address, so the code is filed under the address being proved and not under the
// account's current one.
void DevAuth::sendCode(const QString& email, const QString& kind, const QString& userId, const QString& newEmail,
                       const QJsonObject& body)
{
    // bounded() excludes its limit, giving 0 to 999999, and the padding keeps six digits: 42 is
    // sent as "000042". The hash is taken over this padded text, so leading zeros matter.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Replacing the row also resets the count of wrong guesses and restarts the lifetime, and the
    // previous code for this address and kind stops working.
    m_store.exec(QStringLiteral("INSERT OR REPLACE INTO _auth_codes (email, kind, user_id, code_hash, new_email, expires_at, wrong, sent_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
                 {email, kind, userId, codeHash(email, kind, code), newEmail.isEmpty() ? QVariant() : QVariant(newEmail),
                  nowSecs() + kCodeLifetimeSeconds, nowText()});
    SentCode sent{email, kind, code, {}};
    const QString challenge = body.value(QStringLiteral("code_challenge")).toString();
    // The challenge alone decides whether a flow is made. The method is stored in lower case
    // because exchangePkce compares it with "plain" exactly.
    if (!challenge.isEmpty()) {
        sent.authCode = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_store.exec(QStringLiteral("INSERT INTO _auth_flows (auth_code, user_id, kind, challenge, method, email, created_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {sent.authCode, userId, kind, challenge, body.value(QStringLiteral("code_challenge_method")).toString().toLower(),
                      email, nowSecs()});
    }
    // Recorded after the database rows are written, so a listener that reacts at once finds the
    // code already redeemable. The readable digits go only here and to the listener; the table
    // gets the hash.
    m_lastCodes.insert(email, sent);
    if (m_codeListener)
        m_codeListener(sent);
}

// Enrolments that were started but not confirmed do not count, so an abandoned one does not force
// aal2 on the account.
bool DevAuth::hasVerifiedFactor(const QString& userId)
{
    return !m_store.query(QStringLiteral("SELECT 1 FROM _factors WHERE user_id = ? AND status = 'verified'"), {userId}).isEmpty();
}

// Adds keys only where there is something to report: without a pending change or factors, the user
// object stays as it was. Factor secrets are left out, while unverified factors are listed with
// their status.
void DevAuth::addAccountFields(QJsonObject& user, const QString& userId)
{
    // The email column of an email_change row is the new address. Reading just the first row is
    // enough because updateUser deletes the user's earlier pending change before it sends another
    // code.
    const auto pending = m_store.query(QStringLiteral("SELECT email, sent_at FROM _auth_codes WHERE user_id = ? AND kind = 'email_change'"),
                                       {userId});
    if (!pending.isEmpty()) {
        user.insert(QStringLiteral("new_email"), pending.first().value(0).toString());
        user.insert(QStringLiteral("email_change_sent_at"), pending.first().value(1).toString());
    }
    const auto factors = m_store.query(QStringLiteral("SELECT id, friendly_name, status, created_at, updated_at FROM _factors "
                                                      "WHERE user_id = ? ORDER BY created_at, id"),
                                       {userId});
    if (factors.isEmpty())
        return;
    QJsonArray list;
    for (const QVariantList& f : factors)
        list.append(QJsonObject{{"id", f.value(0).toString()},
                                {"friendly_name", f.value(1).toString()},
                                {"factor_type", "totp"},
                                {"status", f.value(2).toString()},
                                {"created_at", f.value(3).toString()},
                                {"updated_at", f.value(4).toString()}});
    user.insert(QStringLiteral("factors"), list);
}

// Issues both tokens for a session id the caller already has, which is how a session keeps its
// identity when MFA raises it to aal2. The single ttl feeds the token, expires_in and expires_at,
// so the three agree.
QJsonObject DevAuth::sessionFor(const QString& userId, const QString& sessionId, const QString& aal)
{
    const int ttl = 3600;
    return QJsonObject{{"access_token", accessToken(userId, aal, ttl, sessionId)},
                       {"token_type", "bearer"},
                       {"expires_in", ttl},
                       {"expires_at", nowSecs() + ttl},
                       {"refresh_token", issueRefreshToken(userId, sessionId)},
                       {"user", userJson(userId)}};
}

// Returns nothing when the method or path is not one of these, leaving the request to the caller.
// The token path is taken only for grant_type=pkce; other grants fall through in the same way.
std::optional<DevHttpResponse> DevAuth::handlePublic(const DevHttpRequest& req, const QString& sub)
{
    if (req.method != u"POST")
        return std::nullopt;
    if (sub == u"signup")
        return signUp(req);
    if (sub == u"verify")
        return verifyOtp(req);
    if (sub == u"resend")
        return resend(req);
    if (sub == u"recover")
        return recover(req);
    if (sub == u"token" && req.param(QStringLiteral("grant_type")) == u"pkce")
        return exchangePkce(req);
    return std::nullopt;
}

// Covers requests made on behalf of a known user. Whatever is not a user update goes on to
// handleFactors, which in turn returns nothing for paths outside factors.
std::optional<DevHttpResponse> DevAuth::handleUser(const DevHttpRequest& req, const QString& sub, const QString& userId,
                                                   const QJsonObject& claims)
{
    if (sub == u"user" && req.method == u"PUT")
        return updateUser(req, userId, claims);
    return handleFactors(req, sub, userId, claims);
}

// Checks the whole request before touching the database, then splits on the address: a confirmed
// one gets the made-up user, an unconfirmed one keeps its row and gets a new code, and an unknown
// one gets a new unconfirmed user.
DevHttpResponse DevAuth::signUp(const DevHttpRequest& req)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const QString email = normalEmail(body.value(QStringLiteral("email")).toString());
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("To signup, please provide your email"));
    if (!plausibleEmail(email))
        return error(req, 400, QStringLiteral("email_address_invalid"), QStringLiteral("Email address \"%1\" is invalid").arg(email));
    if (auto refused = checkPkceFields(req, body))
        return *refused;
    if (password.size() < kMinPasswordLength)
        return weakPassword(req);

    // E-mail confirmation is on: the answer is a user without tokens, and an address that is
    // already confirmed gets a stand-in user with no identities rather than an error.
    const auto existing = m_store.query(QStringLiteral("SELECT id, confirmed_at FROM _users WHERE email = ?"), {email});
    // A null confirmed_at marks an account still waiting for its code. In the confirmed case the
    // id is random and stored nowhere, no code is sent and the account is not changed.
    if (!existing.isEmpty() && !existing.first().value(1).isNull()) {
        const QString now = nowText();
        return session(req, QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                        {"aud", "authenticated"},
                                        {"role", "authenticated"},
                                        {"email", email},
                                        {"phone", ""},
                                        {"confirmation_sent_at", now},
                                        {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
                                        {"user_metadata", QJsonObject{}},
                                        {"identities", QJsonArray{}},
                                        {"created_at", now},
                                        {"updated_at", now},
                                        {"is_anonymous", false}});
    }
    const QString userId = existing.isEmpty() ? createUser(email, password, false) : existing.first().value(0).toString();
    // The object replaces user_metadata as a whole; keys are not merged. A value that is not an
    // object is ignored without an error.
    if (body.value(QStringLiteral("data")).isObject())
        m_store.exec(QStringLiteral("UPDATE _users SET user_metadata = ? WHERE id = ?"),
                     {QString::fromUtf8(QJsonDocument(body.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact)), userId});
    sendCode(email, QStringLiteral("signup"), userId, {}, body);
    QJsonObject user = userJson(userId);
    user.insert(QStringLiteral("confirmation_sent_at"), nowText());
    return session(req, user);
}

// Redeems a code in a fixed order: throttle, lookup, expiry, hash, then deletion and the account
// change. Missing, expired and wrong codes share one answer, so the reply does not tell which it
// was.
DevHttpResponse DevAuth::verifyOtp(const DevHttpRequest& req)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const QString type = body.value(QStringLiteral("type")).toString();
    const QString email = normalEmail(body.value(QStringLiteral("email")).toString());
    const QString token = body.value(QStringLiteral("token")).toString().trimmed();
    if (type != u"signup" && type != u"recovery" && type != u"email_change")
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a verification type"));
    if (email.isEmpty() || token.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires either a token or a token hash"));

    // Failures are counted per address and kind, independently of the code row, so asking for a
    // new code does not reset them.
    const QString throttleKey = QStringLiteral("otp:%1:%2").arg(type, email);
    if (auto refused = throttled(req, throttleKey))
        return *refused;
    // Each refusal made through this lambda also counts as a failed attempt, including those for
    // addresses that have no code at all.
    const auto expired = [&] {
        recordFailure(throttleKey);
        return error(req, 403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
    };
    const auto rows = m_store.query(QStringLiteral("SELECT user_id, code_hash, new_email, expires_at, wrong FROM _auth_codes "
                                                   "WHERE email = ? AND kind = ?"),
                                    {email, type});
    if (rows.isEmpty())
        return expired();
    const QVariantList& row = rows.first();
    // The expiry second itself is already too late: a code sent at 1000 expires at 4600, works at
    // 4599 and is refused at 4600.
    if (row.value(3).toLongLong() <= nowSecs())
        return expired();
    if (!sameText(codeHash(email, type, token), row.value(1).toString())) {
        // The stored count does not yet include this guess. With wrong at 4, this is the fifth
        // miss, so the row goes and even the right digits fail afterwards.
        if (row.value(4).toInt() + 1 >= kMaxWrongCodes)
            m_store.exec(QStringLiteral("DELETE FROM _auth_codes WHERE email = ? AND kind = ?"), {email, type});
        else
            m_store.exec(QStringLiteral("UPDATE _auth_codes SET wrong = wrong + 1 WHERE email = ? AND kind = ?"), {email, type});
        return expired();
    }
    clearFailures(throttleKey);
    // Codes are single use; the PKCE flows of the same mail end with them.
    m_store.exec(QStringLiteral("DELETE FROM _auth_codes WHERE email = ? AND kind = ?"), {email, type});
    m_store.exec(QStringLiteral("DELETE FROM _auth_flows WHERE email = ? AND kind = ?"), {email, type});
    const QString userId = row.value(0).toString();
    // The code's row can outlive its user. Without this check a session would be opened for an id
    // that no longer has an account.
    if (userJson(userId).isEmpty())
        return expired();

    const QString now = nowText();
    if (type == u"email_change") {
        // The address was free when the change was requested, but someone may have registered it
        // while the code was waiting, so it is looked up again just before the update.
        if (!userIdForEmail(email).isEmpty())
            return error(req, 422, QStringLiteral("email_exists"), QStringLiteral("A user with this email address has already been registered"));
        m_store.exec(QStringLiteral("UPDATE _users SET email = ?, updated_at = ? WHERE id = ?"), {email, now, userId});
    } else {
        // COALESCE keeps the first confirmation time. A recovery code takes this branch too, so
        // recovering an account that was never confirmed also confirms it.
        m_store.exec(QStringLiteral("UPDATE _users SET confirmed_at = COALESCE(confirmed_at, ?), updated_at = ? WHERE id = ?"),
                     {now, now, userId});
    }
    m_store.exec(QStringLiteral("UPDATE _users SET last_sign_in_at = ? WHERE id = ?"), {now, userId});
    return session(req, newSession(userId));
}

// Replaces a waiting code by calling sendCode again. Signup codes go only to accounts not yet
// confirmed; recovery is not accepted here, as recover itself can be called again.
DevHttpResponse DevAuth::resend(const DevHttpRequest& req)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const QString type = body.value(QStringLiteral("type")).toString();
    const QString email = normalEmail(body.value(QStringLiteral("email")).toString());
    if (type != u"signup" && type != u"email_change")
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Missing one of these types: signup, email_change, sms, phone_change"));
    if (email.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Missing one of these params: email, phone"));
    if (auto refused = checkPkceFields(req, body))
        return *refused;

    // Unknown addresses get the same empty answer as known ones.
    if (type == u"signup") {
        const auto r = m_store.query(QStringLiteral("SELECT id FROM _users WHERE email = ? AND confirmed_at IS NULL"), {email});
        if (!r.isEmpty())
            sendCode(email, type, r.first().value(0).toString(), {}, body);
    } else {
        // The pending change, named by its new address or by the account's current one.
        const auto r = m_store.query(QStringLiteral("SELECT c.email, c.user_id FROM _auth_codes c JOIN _users u ON u.id = c.user_id "
                                                    "WHERE c.kind = 'email_change' AND (c.email = ? OR u.email = ?)"),
                                     {email, email});
        // The code goes to the stored new address even when the request named the current one.
        // Expiry is not part of the query, so a pending change whose code has run out can still be
        // renewed.
        if (!r.isEmpty())
            sendCode(r.first().value(0).toString(), type, r.first().value(1).toString(), r.first().value(0).toString(), body);
    }
    return session(req, QJsonObject{});
}

// Sends a recovery code if the address has an account and gives the same empty answer if it has
// none. The password is not touched: redeeming the code opens a session, and updateUser then sets
// the new one.
DevHttpResponse DevAuth::recover(const DevHttpRequest& req)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const QString email = normalEmail(body.value(QStringLiteral("email")).toString());
    if (email.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Password recovery requires an email"));
    if (!plausibleEmail(email))
        return error(req, 400, QStringLiteral("email_address_invalid"), QStringLiteral("Email address \"%1\" is invalid").arg(email));
    if (auto refused = checkPkceFields(req, body))
        return *refused;
    const QString userId = userIdForEmail(email);
    if (!userId.isEmpty())
        sendCode(email, QStringLiteral("recovery"), userId, {}, body);
    return session(req, QJsonObject{});
}

// Trades an auth code plus the verifier behind its challenge for a session. The flow must exist,
// be recent and match the verifier before any account data changes.
DevHttpResponse DevAuth::exchangePkce(const DevHttpRequest& req)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const QString authCode = body.value(QStringLiteral("auth_code")).toString();
    const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
    if (authCode.isEmpty() || verifier.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
    const auto rows = m_store.query(QStringLiteral("SELECT user_id, kind, challenge, method, email, created_at FROM _auth_flows WHERE auth_code = ?"),
                                    {authCode});
    if (rows.isEmpty())
        return error(req, 404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
    const QVariantList& f = rows.first();
    // Flows store their creation time, so the lifetime is added here: one made at 1000 is refused
    // from 1300 on, and its row is removed at that point.
    if (f.value(5).toLongLong() + kFlowLifetimeSeconds <= nowSecs()) {
        m_store.exec(QStringLiteral("DELETE FROM _auth_flows WHERE auth_code = ?"), {authCode});
        return error(req, 422, QStringLiteral("flow_state_expired"), QStringLiteral("invalid flow state, flow state has expired"));
    }
    // For plain the challenge is the verifier itself; otherwise it is the verifier's hash, and
    // checkPkceFields has let no third method in. A mismatch leaves the flow in place for another
    // try within its lifetime.
    const QString expected = f.value(3).toString() == u"plain" ? verifier : b64urlSha256(verifier);
    if (!sameText(expected, f.value(2).toString()))
        return error(req, 400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier"));

    // Following the mailed link is what the exchange stands for: it confirms like the code would.
    const QString userId = f.value(0).toString();
    const QString kind = f.value(1).toString();
    const QString email = f.value(4).toString();
    m_store.exec(QStringLiteral("DELETE FROM _auth_flows WHERE auth_code = ?"), {authCode});
    // The six-digit code from the same mail ends here as well, so one mail cannot be redeemed once
    // by link and again by code.
    m_store.exec(QStringLiteral("DELETE FROM _auth_codes WHERE email = ? AND kind = ?"), {email, kind});
    const QString now = nowText();
    if (kind == u"email_change") {
        if (!userIdForEmail(email).isEmpty())
            return error(req, 422, QStringLiteral("email_exists"), QStringLiteral("A user with this email address has already been registered"));
        m_store.exec(QStringLiteral("UPDATE _users SET email = ?, updated_at = ? WHERE id = ?"), {email, now, userId});
    } else {
        m_store.exec(QStringLiteral("UPDATE _users SET confirmed_at = COALESCE(confirmed_at, ?) WHERE id = ?"), {now, userId});
    }
    if (userJson(userId).isEmpty())
        return error(req, 404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
    return session(req, newSession(userId));
}

// Runs the password and e-mail checks first and writes only afterwards, so a refused request
// leaves the account unchanged. New checks belong above the first UPDATE to keep it that way.
DevHttpResponse DevAuth::updateUser(const DevHttpRequest& req, const QString& userId, const QJsonObject& claims)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    const bool changesEmail = body.contains(QStringLiteral("email"));
    const bool changesPassword = body.contains(QStringLiteral("password"));
    // The level comes from the token's claims, not from the session row. Changes to metadata alone
    // are allowed at aal1.
    if ((changesEmail || changesPassword) && hasVerifiedFactor(userId)
        && claims.value(QStringLiteral("aal")).toString() != u"aal2")
        return error(req, 401, QStringLiteral("insufficient_aal"),
                     QStringLiteral("AAL2 session is required to update email or password when MFA is enabled."));
    if (auto refused = checkPkceFields(req, body))
        return *refused;

    const QString now = nowText();
    if (changesPassword) {
        const QString password = body.value(QStringLiteral("password")).toString();
        if (password.size() < kMinPasswordLength)
            return weakPassword(req);
        // Hashes of the same password differ between salts, so the candidate is hashed with the
        // stored salt to be comparable with the stored hash.
        const auto r = m_store.query(QStringLiteral("SELECT password_hash, salt FROM _users WHERE id = ?"), {userId});
        if (!r.isEmpty()
            && sameText(passwordHash(password, QByteArray::fromBase64(r.first().value(1).toString().toLatin1())),
                        r.first().value(0).toString()))
            return error(req, 422, QStringLiteral("same_password"),
                         QStringLiteral("New password should be different from the old password."));
    }
    QString newEmail;
    if (changesEmail) {
        newEmail = normalEmail(body.value(QStringLiteral("email")).toString());
        if (!plausibleEmail(newEmail))
            return error(req, 400, QStringLiteral("email_address_invalid"), QStringLiteral("Email address \"%1\" is invalid").arg(newEmail));
        const QString owner = userIdForEmail(newEmail);
        if (owner == userId)
            newEmail.clear();  // the address it already has: nothing to change
        else if (!owner.isEmpty())
            return error(req, 422, QStringLiteral("email_exists"), QStringLiteral("A user with this email address has already been registered"));
    }

    if (changesPassword) {
        // Each password change draws a new salt. Hash and salt are written in one statement
        // because either is useless without its counterpart.
        const QByteArray salt = randomBytes(16);
        m_store.exec(QStringLiteral("UPDATE _users SET password_hash = ?, salt = ?, updated_at = ? WHERE id = ?"),
                     {passwordHash(body.value(QStringLiteral("password")).toString(), salt), QString::fromLatin1(salt.toBase64()),
                      now, userId});
    }
    if (body.value(QStringLiteral("data")).isObject())
        m_store.exec(QStringLiteral("UPDATE _users SET user_metadata = ?, updated_at = ? WHERE id = ?"),
                     {QString::fromUtf8(QJsonDocument(body.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact)),
                      now, userId});
    if (!newEmail.isEmpty()) {
        // The change waits for the code sent to the new address; an earlier pending change ends.
        m_store.exec(QStringLiteral("DELETE FROM _auth_codes WHERE user_id = ? AND kind = 'email_change'"), {userId});
        sendCode(newEmail, QStringLiteral("email_change"), userId, newEmail, body);
    }
    return session(req, userJson(userId));
}
