#include "platform/backend/auth_client.h"

#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "ground/signal_wait.h"
#include "platform/backend/auth_mfa.h"
#include "platform/backend/pkce.h"
#include "platform/backend/signed_out_sessions.h"
#include "platform/secure/secure_store.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

AuthClient* g_shared = nullptr;

constexpr qint64 kRefreshMarginSeconds = 90;
constexpr int kRetryAfterNetworkFailureMs = 30000;
constexpr int kHistoryLimit = 100;

const QByteArray kApiVersion = "2024-01-01";

qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

QByteArray compact(const QJsonObject& body) { return QJsonDocument(body).toJson(QJsonDocument::Compact); }

QString verifierKey(const QString& storageKey) { return storageKey + QStringLiteral("-code-verifier"); }

AuthFailure sessionMissing() { return AuthFailure(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_missing")); }

// The refresh token is dead: the session cannot be renewed and the member is signed out.
bool refreshTokenRefused(const AuthFailure& f)
{
    static const QStringList codes{QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
                                   QStringLiteral("session_not_found"), QStringLiteral("session_expired"),
                                   QStringLiteral("user_not_found"), QStringLiteral("validation_failed")};
    return codes.contains(f.code()) || (f.status() == 400 && f.code().isEmpty());
}

}  // namespace

AuthClient::AuthClient(BackendClient* backend, SecureStore* store, QString storageKey, QObject* parent)
    : QObject(parent), m_backend(backend), m_store(store), m_storageKey(std::move(storageKey)),
      m_mfa(std::make_unique<AuthMfa>(*this))
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refreshFromTimer(); });
}

AuthClient::~AuthClient()
{
    if (g_shared == this)
        g_shared = nullptr;
}

AuthClient* AuthClient::shared() { return g_shared; }
void AuthClient::setShared(AuthClient* client) { g_shared = client; }

void AuthClient::setAutoRefresh(bool on)
{
    m_autoRefresh = on;
    scheduleRefresh();
}

QString AuthClient::otpTypeName(OtpType type)
{
    switch (type) {
    case OtpType::Signup: return QStringLiteral("signup");
    case OtpType::Recovery: return QStringLiteral("recovery");
    case OtpType::EmailChange: return QStringLiteral("email_change");
    }
    return {};
}

AuthFailure AuthClient::failureFrom(const BackendClient::Reply& reply)
{
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    QString message;
    for (const char* key : {"msg", "message", "error_description", "error"}) {
        const QJsonValue v = body.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty()) {
            message = v.toString();
            break;
        }
    }
    QString code = body.value(QStringLiteral("code")).isString() ? body.value(QStringLiteral("code")).toString()
                                                                  : body.value(QStringLiteral("error_code")).toString();
    if (code.isEmpty())
        code = QString::fromUtf8(reply.header("x-sb-error-code"));
    if (message.isEmpty())
        message = reply.reasonPhrase.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : QString::fromUtf8(reply.reasonPhrase);
    return AuthFailure(message, reply.status, code);
}

// ---- Calls ----

QCoro::Task<BackendClient::Reply> AuthClient::publicCall(QByteArray method, QString path, BackendClient::Params params,
                                                         QJsonObject body)
{
    // Before sign-in the key itself is the bearer; a stale access token must not ride along.
    BackendClient::Headers headers{{"Authorization", "Bearer " + m_backend->publishableKey().toUtf8()},
                                   {"X-Supabase-Api-Version", kApiVersion},
                                   {"Content-Type", "application/json"}};
    co_return co_await m_backend->call(std::move(method), QStringLiteral("/auth/v1") + path, std::move(params),
                                       compact(body), std::move(headers));
}

QCoro::Task<QJsonObject> AuthClient::publicJson(QByteArray method, QString path, BackendClient::Params params,
                                                QJsonObject body)
{
    const BackendClient::Reply reply = co_await publicCall(std::move(method), std::move(path), std::move(params), std::move(body));
    if (reply.status < 200 || reply.status > 299)
        throw failureFrom(reply);
    co_return BackendClient::decodeBody(reply.body).toObject();
}

QCoro::Task<QJsonValue> AuthClient::userCall(QByteArray method, QString path, QJsonObject body)
{
    for (int attempt = 0;; ++attempt) {
        const QString token = co_await freshAccessToken();
        BackendClient::Headers headers{{"Authorization", "Bearer " + token.toUtf8()},
                                       {"X-Supabase-Api-Version", kApiVersion},
                                       {"Content-Type", "application/json"}};
        const QByteArray payload = method == "GET" || method == "DELETE" ? QByteArray() : compact(body);
        const BackendClient::Reply reply
            = co_await m_backend->call(method, QStringLiteral("/auth/v1") + path, BackendClient::Params(), payload, std::move(headers));
        if (reply.status >= 200 && reply.status <= 299)
            co_return BackendClient::decodeBody(reply.body);
        AuthFailure failure = failureFrom(reply);
        if (failure.code() == u"bad_jwt" && attempt == 0 && m_session) {
            if (m_session->accessToken == token)
                co_await refreshSession();
            continue;  // another call may have renewed it meanwhile
        }
        if (failure.code() == u"session_not_found" || failure.code() == u"user_not_found")
            co_await clearSession(true);
        throw failure;
    }
}

// ---- Session keeping ----

void AuthClient::announce(AuthEvent event)
{
    AuthState state{event, m_session};
    m_history.append(state);
    if (m_history.size() > kHistoryLimit)
        m_history.removeFirst();
    emit authStateChanged(state);
}

QCoro::Task<> AuthClient::setSession(AuthSession session, AuthEvent event)
{
    const QString stored = QString::fromUtf8(compact(session.toJson()));
    if (event == AuthEvent::TokenRefreshed || event == AuthEvent::UserUpdated) {
        // The member stays signed in: the renewed tokens are the only ones the service still
        // honours, so they are used even when the store refuses them (a restart then asks for a
        // sign-in again).
        m_session = session;
        m_backend->setAccessToken(session.accessToken);
        scheduleRefresh();
        announce(event);
        bool kept = false;
        try {
            co_await m_store->write(m_storageKey, stored);
            kept = true;
        } catch (const std::exception& e) {
            qWarning("The renewed session could not be stored: %s", e.what());
        }
        // Kept: the store holds this one alone. Refused: it still holds an earlier one (or,
        // having said no after it wrote, this one), and a sign-out must keep out either.
        if (kept)
            m_storeMayHold = {session};
        else
            m_storeMayHold.append(session);
        co_return;
    }
    // A sign-in whose session cannot be kept is no sign-in: it is stored before anything uses
    // it, and a refusal of the store leaves this device signed out (no session, no renewal
    // timer, no token on requests) before the failure reaches the caller.
    std::exception_ptr refused;
    try {
        co_await m_store->write(m_storageKey, stored);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        try {
            co_await clearSession(true);
        } catch (...) {
            // The store refused the removal too; memory is signed out all the same.
        }
        std::rethrow_exception(refused);
    }
    m_session = session;
    m_storeMayHold = {session};
    m_backend->setAccessToken(session.accessToken);
    scheduleRefresh();
    announce(event);
}

QCoro::Task<> AuthClient::adoptSession(AuthSession session, AuthEvent event)
{
    co_await setSession(std::move(session), event);
}

QCoro::Task<> AuthClient::adoptUser(QJsonObject user)
{
    if (!m_session || user.value(QStringLiteral("id")).toString() != m_session->userId())
        co_return;
    m_session->user = user;
    co_await m_store->write(m_storageKey, QString::fromUtf8(compact(m_session->toJson())));
}

QCoro::Task<> AuthClient::clearSession(bool announceIt)
{
    const std::optional<AuthSession> old = m_session;
    m_session.reset();
    m_refreshTimer.stop();
    m_backend->setAccessToken({});
    // Marked before the store is asked to forget it: a store that cannot (its disk full), or
    // says it did before it wrote, does not bring the session back at the next start. So is
    // every earlier session of this sign-in that the store may still hold in its place (a
    // renewal it refused to write).
    bool marked = !old || SignedOutSessions::mark(*old);
    for (const AuthSession& held : std::exchange(m_storeMayHold, {})) {
        if (!old || held.refreshToken != old->refreshToken)
            marked = SignedOutSessions::mark(held) && marked;
    }
    std::exception_ptr failure;
    try {
        co_await m_store->remove(m_storageKey);
    } catch (...) {
        failure = std::current_exception();
    }
    if ((failure || !marked) && SignedOutSessions::diskIsFull())
        SignedOutSessions::notSavedForWantOfSpace().set(true);
    // Listeners hear of the sign-out even when the store could not forget the session.
    if (old && announceIt)
        announce(AuthEvent::SignedOut);
    // With its mark made, the session stays signed out whatever the store kept: the sign-out
    // took, and the store's failure is only reported.
    if (failure && !marked)
        std::rethrow_exception(failure);
    if (failure)
        FailureHook::reportOrLog(QStringLiteral("signOut.secureStore"), failure);
}

void AuthClient::scheduleRefresh()
{
    m_refreshTimer.stop();
    if (!m_autoRefresh || !m_session)
        return;
    const qint64 secs = std::clamp<qint64>(m_session->expiresAt - kRefreshMarginSeconds - nowSecs(), 0, 24 * 3600);
    m_refreshTimer.start(int(secs * 1000));
}

QCoro::Task<> AuthClient::refreshFromTimer()
{
    QPointer<AuthClient> self(this);
    try {
        co_await refreshSession();
    } catch (const NetworkFailure&) {
        // Offline: the session stays; try again a little later.
        if (self && m_session && m_autoRefresh)
            m_refreshTimer.start(kRetryAfterNetworkFailureMs);
    } catch (const std::exception& e) {
        qWarning("Session renewal failed: %s", e.what());
    } catch (...) {
        qWarning("Session renewal failed");
    }
}

QCoro::Task<AuthSession> AuthClient::refreshSession()
{
    if (m_refreshing) {
        SignalWait renewed(this, &AuthClient::refreshFinished);  // named: see the GCC 12 note below
        co_await renewed;
        if (!m_session)
            throw sessionMissing();
        co_return AuthSession(*m_session);  // a copy: co_return of a member would move it out
    }
    if (!m_session)
        throw sessionMissing();
    m_refreshing = true;
    std::exception_ptr error;
    std::optional<AuthSession> renewed;
    bool refused = false;
    try {
        // (Brace-initialised temporaries inside a co_await expression trip GCC 12: build them first.)
        BackendClient::Params params{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
        QJsonObject body{{"refresh_token", m_session->refreshToken}};
        const QJsonObject answer = co_await publicJson("POST", QStringLiteral("/token"), std::move(params), std::move(body));
        renewed = AuthSession::fromJson(answer);
        if (!renewed)
            throw NetworkFailure(QStringLiteral("The sign-in service answered without a session."));
        co_await setSession(*renewed, AuthEvent::TokenRefreshed);
    } catch (const AuthFailure& f) {
        error = std::current_exception();
        refused = refreshTokenRefused(f);
    } catch (...) {
        error = std::current_exception();
    }
    if (refused) {
        try {
            co_await clearSession(true);
        } catch (...) {
        }
    }
    m_refreshing = false;
    emit refreshFinished();
    if (error)
        std::rethrow_exception(error);
    co_return *renewed;
}

QCoro::Task<QString> AuthClient::freshAccessToken()
{
    if (!m_session)
        throw sessionMissing();
    if (m_session->expiresWithin(kRefreshMarginSeconds, nowSecs())) {
        const AuthSession renewed = co_await refreshSession();
        co_return renewed.accessToken;
    }
    // Copies, never the member itself: QCoro's promise moves from any non-const lvalue given to
    // co_return, which would empty the live session.
    co_return QString(m_session->accessToken);
}

QCoro::Task<std::optional<AuthSession>> AuthClient::restore()
{
    const std::optional<QString> stored = co_await m_store->read(m_storageKey);
    if (!stored || stored->isEmpty()) {
        SignedOutSessions::forgetAll();
        co_return std::nullopt;
    }
    std::optional<AuthSession> session = AuthSession::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
    if (!session) {
        co_await m_store->remove(m_storageKey);
        co_return std::nullopt;
    }
    if (SignedOutSessions::isMarked(*session)) {
        // Signed out of here in an earlier run, though the store kept it: dropped as signed
        // out, and forgotten by the store now if it can (the mark stays until it has).
        m_session = session;
        co_await clearSession(true);
        co_return std::nullopt;
    }
    // The store holds no session signed out of: the marks have done their work.
    SignedOutSessions::forgetAll();
    m_session = session;
    m_storeMayHold = {*session};
    m_backend->setAccessToken(session->accessToken);
    if (session->expiresWithin(kRefreshMarginSeconds, nowSecs())) {
        bool renewed = false;
        try {
            co_await refreshSession();
            renewed = true;  // tokenRefreshed has announced it
        } catch (const NetworkFailure&) {
            // Offline start: keep the stored session; calls renew it when the service is back.
        } catch (const AuthFailure&) {
            // Refused: signed out already (or the service failed: keep what is stored).
        }
        if (renewed || !m_session)
            co_return std::optional<AuthSession>(m_session);
    }
    scheduleRefresh();
    announce(AuthEvent::SignedIn);
    co_return std::optional<AuthSession>(m_session);
}

QCoro::Task<QJsonObject> AuthClient::withPkce(QJsonObject body)
{
    const QString verifier = Pkce::newVerifier();
    co_await m_store->write(verifierKey(m_storageKey), verifier);
    body.insert(QStringLiteral("code_challenge"), Pkce::challengeFor(verifier));
    body.insert(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    co_return body;
}

// ---- Operations ----

QCoro::Task<AuthSession> AuthClient::signInWithPassword(QString email, QString password)
{
    BackendClient::Params params{{QStringLiteral("grant_type"), QStringLiteral("password")}};
    QJsonObject body{{"email", email.trimmed()}, {"password", password}};
    const QJsonObject answer = co_await publicJson("POST", QStringLiteral("/token"), std::move(params), std::move(body));
    const std::optional<AuthSession> session = AuthSession::fromJson(answer);
    if (!session)
        throw NetworkFailure(QStringLiteral("The sign-in service answered without a session."));
    co_await setSession(*session, AuthEvent::SignedIn);
    co_return *session;
}

QCoro::Task<AuthClient::SignUpResult> AuthClient::signUp(QString email, QString password, QJsonObject data)
{
    QJsonObject body{{"email", email.trimmed()}, {"password", password}};
    if (!data.isEmpty())
        body.insert(QStringLiteral("data"), data);
    body = co_await withPkce(body);
    const QJsonObject answer = co_await publicJson("POST", QStringLiteral("/signup"), BackendClient::Params(), body);
    SignUpResult result;
    result.session = AuthSession::fromJson(answer);
    result.user = result.session ? answer.value(QStringLiteral("user")).toObject() : answer;
    if (result.session)
        co_await setSession(*result.session, AuthEvent::SignedIn);
    co_return result;
}

QCoro::Task<std::optional<AuthSession>> AuthClient::verifyOtp(QString email, QString code, OtpType type)
{
    QJsonObject body{{"type", otpTypeName(type)}, {"email", email.trimmed()}, {"token", code.trimmed()}};
    const QJsonObject answer = co_await publicJson("POST", QStringLiteral("/verify"), BackendClient::Params(), std::move(body));
    std::optional<AuthSession> session = AuthSession::fromJson(answer);
    if (session) {
        co_await m_store->remove(verifierKey(m_storageKey));
        const AuthEvent event = type == OtpType::Recovery ? AuthEvent::PasswordRecovery : AuthEvent::SignedIn;
        co_await setSession(*session, event);
    }
    co_return session;
}

QCoro::Task<> AuthClient::resend(QString email, OtpType type)
{
    if (type == OtpType::Recovery)
        throw ArgumentError(QStringLiteral("A recovery code is sent again by resetPasswordForEmail."));
    QJsonObject body{{"type", otpTypeName(type)}, {"email", email.trimmed()}};
    co_await publicJson("POST", QStringLiteral("/resend"), BackendClient::Params(), std::move(body));
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email)
{
    QJsonObject plain{{"email", email.trimmed()}};
    const QJsonObject body = co_await withPkce(std::move(plain));
    co_await publicJson("POST", QStringLiteral("/recover"), BackendClient::Params(), body);
}

QCoro::Task<AuthSession> AuthClient::exchangeCodeForSession(QString authCode)
{
    const std::optional<QString> verifier = co_await m_store->read(verifierKey(m_storageKey));
    if (!verifier || verifier->isEmpty())
        throw AuthFailure(QStringLiteral("PKCE code verifier not found in storage. This can happen if the auth flow was "
                                         "initiated in a different browser or device, or if the storage was cleared."),
                          400, QStringLiteral("pkce_verifier_missing"));
    BackendClient::Params params{{QStringLiteral("grant_type"), QStringLiteral("pkce")}};
    QJsonObject body{{"auth_code", authCode}, {"code_verifier", *verifier}};
    const QJsonObject answer = co_await publicJson("POST", QStringLiteral("/token"), std::move(params), std::move(body));
    const std::optional<AuthSession> session = AuthSession::fromJson(answer);
    if (!session)
        throw NetworkFailure(QStringLiteral("The sign-in service answered without a session."));
    co_await m_store->remove(verifierKey(m_storageKey));
    co_await setSession(*session, AuthEvent::SignedIn);
    co_return *session;
}

QCoro::Task<QJsonObject> AuthClient::getUser()
{
    const QJsonObject user = (co_await userCall("GET", QStringLiteral("/user"))).toObject();
    co_await adoptUser(user);
    co_return user;
}

QCoro::Task<QJsonObject> AuthClient::updateUser(UserChanges changes)
{
    QJsonObject body;
    if (changes.password)
        body.insert(QStringLiteral("password"), *changes.password);
    if (changes.data)
        body.insert(QStringLiteral("data"), *changes.data);
    if (changes.email) {
        body.insert(QStringLiteral("email"), changes.email->trimmed());
        body = co_await withPkce(body);
    }
    const QJsonObject user = (co_await userCall("PUT", QStringLiteral("/user"), body)).toObject();
    if (m_session && user.value(QStringLiteral("id")).toString() == m_session->userId()) {
        AuthSession updated = *m_session;
        updated.user = user;
        co_await setSession(updated, AuthEvent::UserUpdated);
    }
    co_return user;
}

QCoro::Task<> AuthClient::signOut(SignOutScope scope)
{
    if (!m_session)
        co_return;
    const QString scopeName = scope == SignOutScope::Local    ? QStringLiteral("local")
                              : scope == SignOutScope::Global ? QStringLiteral("global")
                                                              : QStringLiteral("others");
    try {
        BackendClient::Headers headers{{"Authorization", "Bearer " + m_session->accessToken.toUtf8()},
                                       {"X-Supabase-Api-Version", kApiVersion}};
        BackendClient::Params params{{QStringLiteral("scope"), scopeName}};
        const BackendClient::Reply reply = co_await m_backend->call("POST", QStringLiteral("/auth/v1/logout"), std::move(params),
                                                                    QByteArray(), std::move(headers));
        // 401/403/404: the session is gone at the service already.
        if ((reply.status < 200 || reply.status > 299) && reply.status != 401 && reply.status != 403 && reply.status != 404)
            throw failureFrom(reply);
    } catch (const NetworkFailure&) {
        if (scope != SignOutScope::Local)
            throw;
        // This device signs out all the same; the refresh token it forgets dies with its expiry.
    }
    if (scope != SignOutScope::Others) {
        // The session first: a store that cannot forget the verifier (its disk full) does not
        // keep the member signed in.
        co_await clearSession(true);
        try {
            co_await m_store->remove(verifierKey(m_storageKey));
        } catch (...) {
            FailureHook::reportOrLog(QStringLiteral("signOut.secureStore"), std::current_exception());
        }
    }
}

AuthClient& AuthClient::required()
{
    AuthClient* client = shared();
    if (!client)
        throw StateError(QStringLiteral("The sign-in service is not available."));
    return *client;
}
