#pragma once

#include "features/auth/auth_page_frame.h"
#include "l10n/tx.h"

#include <QCoroTask>

#include <optional>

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

    QString email() const { return m_emailAddress; }
    bool alreadyRegistered() const { return m_alreadyRegistered; }
    OtpOrbitField* codeField() const { return m_code; }
    BusyButton* verifyButton() const { return m_verify; }
    ResendCodeButton* resendButton() const { return m_resend; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* noteLabel() const { return m_note; }
    bool isVerifying() const { return m_verifying; }

    QCoro::Task<> verify();
    QCoro::Task<> resend();

signals:
    void signedIn();

private:
    void retranslate();
    void refresh();

    QString m_emailAddress;
    bool m_alreadyRegistered;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_sentTo;
    QLabel* m_note;
    OtpOrbitField* m_code;
    QLabel* m_message;
    BusyButton* m_verify;
    ResendCodeButton* m_resend;
    bool m_verifying = false;
    bool m_verified = false;
    std::optional<Tx> m_error;
    std::optional<Tx> m_notice;
};
