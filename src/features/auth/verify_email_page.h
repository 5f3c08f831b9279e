#pragma once

#include "l10n/tx.h"
#include "views/email_code_step.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>

class BusyButton;
class OtpOrbitField;
class QLabel;
class ResendCodeButton;

// Confirms a new account with the 6-digit code e-mailed after a sign-up. A correct code signs
// the member in; the code field shows its success state for 900 ms, then the page asks to close
// every page above the gate (signedIn), and the gate routes the member on. It can ask for a new
// code, with a 30-second cooldown after each code it had sent.
//
// Signals for the owner (SignInFlow): signedIn, backRequested. Talks to AuthClient::shared().
class VerifyEmailPage : public AuthPageFrame {
    Q_OBJECT
public:
    static constexpr int kSuccessPauseMs = 900;

    VerifyEmailPage(QString email, bool alreadyRegistered, QWidget* parent = nullptr);

    QString email() const { return m_step->email(); }
    bool alreadyRegistered() const { return m_alreadyRegistered; }
    OtpOrbitField* codeField() const { return m_step->codeField(); }
    BusyButton* verifyButton() const { return m_step->verifyButton(); }
    ResendCodeButton* resendButton() const { return m_step->resendButton(); }
    QLabel* messageLabel() const { return m_step->messageLabel(); }
    QLabel* noteLabel() const { return m_note; }
    bool isVerifying() const { return m_step->isVerifying(); }

    QCoro::Task<> verify();
    QCoro::Task<> resend() { return m_step->resend(); }

signals:
    void signedIn();

private:
    void retranslate();

    bool m_alreadyRegistered;
    EmailCodeStep* m_step;
    QLabel* m_note;
};
