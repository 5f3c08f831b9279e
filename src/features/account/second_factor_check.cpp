/*
 * Finds out whether the account has an authenticator factor and carries out account changes that
 * must pass it. run() reads the factors and records Known or Failed, ensureKnown() waits for that
 * result, and changeUser() builds on it to sign in, verify the code and apply the change. The
 * pages listen to changed() and start run() when they are built. Each coroutine tests a QPointer
 * before using members after an await.
 */
#include "features/account/second_factor_check.h"

#include "core/services/error_reporting.h"
#include "data/failure_words.h"
#include "ground/failures.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "views/auth_failure_text.h"

#include <QPointer>

#include <QCoroTimer>

SecondFactorCheck::SecondFactorCheck(QString site, QObject* parent) : QObject(parent), m_site(std::move(site)) {}

QCoro::Task<> SecondFactorCheck::run()
{
    if (m_running)
        co_return;
    QPointer<SecondFactorCheck> self(this);
    m_running = true;
    // Neither this state nor a failure clears m_factorId; changeUser() reads it only after
    // ensureKnown() has answered true.
    m_state = State::Checking;
    emit changed();
    std::exception_ptr error;
    MfaFactors factors;
    try {
        AuthClient* auth = AuthClient::shared();
        if (!auth)
            throw StateError(QStringLiteral("The sign-in service is not available."));
        factors = co_await auth->mfa().listFactors();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Updated before changed() is emitted, so listeners see the finished result.
    m_running = false;
    m_error = error;
    if (error) {
        m_state = State::Failed;
        ErrorReporting::report(m_site, error);
    } else {
        m_state = State::Known;
        // The first TOTP factor is used when there are several, and an empty list means no code is
        // needed.
        m_factorId = factors.totp.isEmpty() ? std::nullopt : std::optional<QString>(factors.totp.first().id);
    }
    emit changed();
}

// Starts a new check only after a failed one, and only once per call; otherwise it relies on the
// run() made earlier. It answers false when the check fails again or the object is gone.
QCoro::Task<bool> SecondFactorCheck::ensureKnown()
{
    QPointer<SecondFactorCheck> self(this);
    if (m_state == State::Failed && !m_running)
        co_await run();
    // A check in flight (from the page's opening, or the one above) ends on its own.
    while (self && m_running)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return self && m_state == State::Known;
}

Tx SecondFactorCheck::blockedText(const std::exception_ptr& error)
{
    const QString text = error ? FailureWords::text(error) : QString();
    return Tx(QStringLiteral("Could not check two-factor authentication: ") + text,
              QString::fromUtf8("Two-factor authentication ကို စစ်ဆေး၍မရပါ: ") + text);
}

// Answers nullopt on success and a message on failure, but also nullopt when the object was
// destroyed during the wait, so callers test their own lifetime first. The arguments are taken by
// value because they must last across the awaits.
QCoro::Task<std::optional<Tx>> SecondFactorCheck::changeUser(QString email, QString password, QString code,
                                                             AuthClient::UserChanges changes, Tx otherPrefix)
{
    QPointer<SecondFactorCheck> self(this);
    const bool known = co_await ensureKnown();
    if (!self)
        co_return std::nullopt;
    if (!known)
        co_return blockedText(m_error);
    // From this copy on no member is read, so the requests below do not depend on the object still
    // existing.
    const std::optional<QString> factorId = m_factorId;
    // Tested before any request is sent; without a factor the code is ignored.
    if (factorId && code.size() != 6)
        co_return Tx{"Please enter the 6-digit code.", "6-digit code ကို ထည့်ပေးပါ။"};
    std::exception_ptr error;
    bool signedIn = false;
    try {
        AuthClient* auth = AuthClient::shared();
        if (!auth)
            throw StateError(QStringLiteral("The sign-in service is not available."));
        co_await auth->signInWithPassword(email, password);
        signedIn = true;
        if (factorId) {
            const QString factor = *factorId;
            co_await auth->mfa().challengeAndVerify(factor, code);
        }
        // Last in the sequence: an exception from the sign-in or the code check skips it, so
        // nothing has been changed then.
        co_await auth->updateUser(changes);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return std::nullopt;
    // signedIn alone is not enough, because it is also false when the service was missing; the
    // second test limits this message to failures of the sign-in call.
    if (!signedIn && AuthFailureText::isAuthCallFailure(error))
        co_return Tx{"Current password is incorrect.", "လက်ရှိစကားဝှက် မှားနေပါတယ်။"};
    const Tx line = AuthFailureText::authCallLineFor(error, otherPrefix);
    co_return line;
}
