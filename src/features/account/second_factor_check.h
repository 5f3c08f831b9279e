#pragma once

#include "l10n/tx.h"
#include "platform/backend/auth_client.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

// Whether the signed-in member has an authenticator app, for the pages that sign in again before
// changing the e-mail address or the password. The page starts the check when it opens; until
// the answer is known, a change must not go ahead without the second factor: ensureKnown()
// waits for a check in flight and reads the factors again after a failed one.
//
// A failure is reported under the site given (nothing is shown for the check at open); the
// page words a failed ensureKnown() with blockedText().
class SecondFactorCheck : public QObject {
    Q_OBJECT
public:
    enum class State { Checking, Known, Failed };

    SecondFactorCheck(QString site, QObject* parent = nullptr);

    State state() const { return m_state; }
    // The first verified authenticator factor, once known.
    const std::optional<QString>& factorId() const { return m_factorId; }
    std::exception_ptr lastError() const { return m_error; }

    // Lists the factors once.
    QCoro::Task<> run();
    // Answers true once the factors are known: waits for a check in flight, runs a new one
    // after a failure. False when it failed again (lastError() tells why).
    QCoro::Task<bool> ensureKnown();

    // "Could not check two-factor authentication: " and the failure's text.
    static Tx blockedText(const std::exception_ptr& error);

    // The change of the e-mail and password pages: once the factors are known (blocked
    // otherwise), and with an authenticator the code has 6 characters, signs in again with the
    // account's address and the password as typed, passes the second factor and updates the
    // user. Answers nothing on success, else the line the page shows: "Current password is
    // incorrect." for any failure of the sign-in at the service, the service's own message for
    // its other refusals, otherwise otherPrefix and the failure's text.
    QCoro::Task<std::optional<Tx>> changeUser(QString email, QString password, QString code, AuthClient::UserChanges changes,
                                              Tx otherPrefix);

signals:
    void changed();

private:
    QString m_site;
    State m_state = State::Checking;
    bool m_running = false;
    std::optional<QString> m_factorId;
    std::exception_ptr m_error;
};
