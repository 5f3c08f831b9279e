#pragma once

#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>

#include <optional>

class BusyButton;
class OtpOrbitField;
class QLabel;
class QPushButton;

// The second step of signing in for a member with an authenticator app: the 6-digit code of the
// app raises the session to the second level. The gate shows the page while a second factor is
// due and takes it away when its routing no longer asks for one.
//
// Signals for the gate: verified (the code was accepted and 900 ms have passed; the gate
// evaluates the session again; never emitted once the page is gone). "Use a different account"
// signs out on this device; the gate hears the auth client's signed-out event.
// Talks to AuthClient::shared().
class MfaChallengePage : public AuthPageFrame {
    Q_OBJECT
public:
    static constexpr int kSuccessPauseMs = 900;

    explicit MfaChallengePage(QWidget* parent = nullptr);

    OtpOrbitField* codeField() const { return m_code; }
    BusyButton* verifyButton() const { return m_verify; }
    QPushButton* signOutLink() const { return m_signOut; }
    QLabel* errorLabel() const { return m_errorLine; }
    bool isVerifying() const { return m_verifying; }
    bool isSigningOut() const { return m_signingOut; }

    QCoro::Task<> verify();
    QCoro::Task<> signOut();

signals:
    void verified();

private:
    void retranslate();
    void refresh();

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_instruction;
    OtpOrbitField* m_code;
    QLabel* m_errorLine;
    BusyButton* m_verify;
    QPushButton* m_signOut;
    bool m_verifying = false;
    bool m_success = false;
    bool m_signingOut = false;
    std::optional<Tx> m_error;
};
