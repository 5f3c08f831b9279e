#pragma once

#include "ground/build_config.h"
#include "ground/failures.h"
#include "platform/backend/auth_session.h"
#include "platform/backend/auth_state.h"
#include "platform/backend/backend_client.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <optional>

class AuthMfa;
class SecureStore;

// The kinds of one-time code the auth service e-mails.
enum class OtpType { Signup, Recovery, EmailChange };

// Where a sign-out reaches: this device's session, every session of the user, or all but this one.
enum class SignOutScope { Local, Global, Others };

// The client of the hosted auth service (/auth/v1) on top of a BackendClient.
//
// It holds the current session, keeps it in the secure store under storageKey (never in plain
// preferences; a new session the store refuses is not taken up at all), hands its access token to the BackendClient on every change, renews it 90
// seconds before it expires (and on demand when a call finds it expired), and tells listeners
// of every change through authStateChanged.
//
// Failures: the service's refusals are AuthFailure with its message, HTTP status and error
// code ("invalid_credentials", "email_not_confirmed", "otp_expired", "weak_password",
// "mfa_verification_failed"...); a call without an answer is NetworkFailure.
//
// Sign-up, password recovery and e-mail change send a PKCE challenge; the verifier stays in the
// secure store until exchangeCodeForSession() uses it.
class AuthClient : public QObject {
    Q_OBJECT
public:
    struct SignUpResult {
        std::optional<AuthSession> session;  // present when the service signs the member in at once
        QJsonObject user;                    // an empty "identities" list: the address was already taken
    };

    struct UserChanges {
        std::optional<QString> email;     // needs the code sent to the new address (OtpType::EmailChange)
        std::optional<QString> password;
        std::optional<QJsonObject> data;  // user metadata
    };

    // The backend client and the store are not owned and must outlive this object.
    AuthClient(BackendClient* backend, SecureStore* store, QString storageKey = BuildConfig::authSessionKey(),
               QObject* parent = nullptr);
    ~AuthClient() override;

    // The client the app uses; installed at start-up (and by tests). Not owned; may be null.
    static AuthClient* shared();
    // The shared client; a StateError when there is none.
    static AuthClient& required();
    static void setShared(AuthClient* client);

    BackendClient* backend() const { return m_backend; }
    AuthMfa& mfa() { return *m_mfa; }
    QString storageKey() const { return m_storageKey; }

    const std::optional<AuthSession>& currentSession() const { return m_session; }
    // Every auth-state change of the run, oldest first (a listener that comes late replays them).
    const QList<AuthState>& history() const { return m_history; }

    // The renewal timer; on by default.
    void setAutoRefresh(bool on);
    bool autoRefresh() const { return m_autoRefresh; }
    // A renewal of the current session is scheduled.
    bool refreshScheduled() const { return m_refreshTimer.isActive(); }

    // Reads the stored session at start. A session close to expiry is renewed; one whose refresh
    // token the service refuses is removed (signedOut). Without a network the stored session is
    // kept as it is. Emits signedIn for a usable session. Answers the session, if any.
    QCoro::Task<std::optional<AuthSession>> restore();

    QCoro::Task<AuthSession> signInWithPassword(QString email, QString password);
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QJsonObject data = {});
    // Checks a 6-digit code. Answers the new session (signedIn, or passwordRecovery for a
    // recovery code), or nothing when the service accepted the code without one.
    QCoro::Task<std::optional<AuthSession>> verifyOtp(QString email, QString code, OtpType type);
    // Sends the code of that kind again (signup or email_change).
    QCoro::Task<> resend(QString email, OtpType type);
    // E-mails a recovery code; the same empty answer whether or not the address is known.
    QCoro::Task<> resetPasswordForEmail(QString email);
    // Exchanges the auth code of a mailed link for a session, with the stored PKCE verifier.
    QCoro::Task<AuthSession> exchangeCodeForSession(QString authCode);

    QCoro::Task<QJsonObject> getUser();
    // Answers the updated user (userUpdated).
    QCoro::Task<QJsonObject> updateUser(UserChanges changes);

    // Ends the session. Local: this device is signed out even when the service cannot be
    // reached. Global and Others: a network failure is thrown and nothing changes here.
    QCoro::Task<> signOut(SignOutScope scope = SignOutScope::Local);

    // Renews the session with its refresh token now (tokenRefreshed). Concurrent callers share
    // one request. A refused refresh token signs out (signedOut) and throws AuthFailure.
    QCoro::Task<AuthSession> refreshSession();
    // The access token, renewed first when less than 90 seconds remain. StateError-free:
    // throws AuthFailure "Auth session missing!" without a session.
    QCoro::Task<QString> freshAccessToken();

    // An authorised call below /auth/v1 (path such as "/factors"): retried once after a renewal
    // when the service says the token is bad or expired. Answers the decoded JSON.
    QCoro::Task<QJsonValue> userCall(QByteArray method, QString path, QJsonObject body = {});

    // Stores a session obtained elsewhere (a verified authenticator code) and announces it.
    QCoro::Task<> adoptSession(AuthSession session, AuthEvent event);
    // Takes a new user object into the current session quietly (stored, no event).
    QCoro::Task<> adoptUser(QJsonObject user);

    static QString otpTypeName(OtpType type);
    // The AuthFailure for a refused auth answer.
    static AuthFailure failureFrom(const BackendClient::Reply& reply);

signals:
    void authStateChanged(const AuthState& state);
    void refreshFinished();  // internal: ends the wait of concurrent refreshSession() callers

private:
    QCoro::Task<BackendClient::Reply> publicCall(QByteArray method, QString path, BackendClient::Params params,
                                                 QJsonObject body);
    QCoro::Task<QJsonObject> publicJson(QByteArray method, QString path, BackendClient::Params params, QJsonObject body);
    QCoro::Task<> setSession(AuthSession session, AuthEvent event);
    QCoro::Task<> clearSession(bool announce);
    QCoro::Task<QJsonObject> withPkce(QJsonObject body);
    void scheduleRefresh();
    QCoro::Task<> refreshFromTimer();
    void announce(AuthEvent event);

    BackendClient* m_backend;
    SecureStore* m_store;
    QString m_storageKey;
    std::unique_ptr<AuthMfa> m_mfa;
    std::optional<AuthSession> m_session;
    // The sessions of this sign-in that the store may hold: the one last written (or read at
    // start) and every renewal since whose write failed. A sign-out marks each of them, so none
    // that a store refused to replace comes back at the next start.
    QList<AuthSession> m_storeMayHold;
    QList<AuthState> m_history;
    QTimer m_refreshTimer;
    bool m_autoRefresh = true;
    bool m_refreshing = false;
};
