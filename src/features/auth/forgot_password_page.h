#pragma once

#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>

#include <optional>

class BusyButton;
class OtpOrbitField;
class PasswordEye;
class QLabel;
class QLineEdit;
class ResendCodeButton;

// Sets a new password with a 6-digit recovery code, in two steps on one page: the e-mail step
// asks for the code; the code step takes the code and the new password twice. A correct code
// signs the member in; the page sets the new password, says so, and 900 ms later asks to close
// every page above the gate (signedIn). Once the code step shows, the page stays on it.
//
// Signals for the owner (SignInFlow): signedIn, backRequested. Talks to AuthClient::shared().
class ForgotPasswordPage : public AuthPageFrame {
    Q_OBJECT
public:
    static constexpr int kSuccessPauseMs = 900;

    explicit ForgotPasswordPage(QWidget* parent = nullptr);

    QLineEdit* emailInput() const { return m_email; }
    OtpOrbitField* codeField() const { return m_code; }
    QLineEdit* newPasswordInput() const { return m_password; }
    QLineEdit* confirmInput() const { return m_confirm; }
    BusyButton* sendCodeButton() const { return m_send; }
    BusyButton* resetButton() const { return m_reset; }
    ResendCodeButton* resendButton() const { return m_resend; }
    PasswordEye* passwordEye() const { return m_eye; }
    QLabel* errorLabel() const;  // the error line of the step shown
    bool isCodeSent() const { return m_codeSent; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> sendCode();
    QCoro::Task<> submit();
    QCoro::Task<> resendCode();

signals:
    void signedIn();

private:
    void retranslate();
    void refresh();

    QWidget* m_emailStep;
    QWidget* m_codeStep;
    QLabel* m_title;
    QLabel* m_intro;
    QLineEdit* m_email;
    QLabel* m_emailError;
    BusyButton* m_send;
    QLabel* m_icon;
    QLabel* m_codeTitle;
    QLabel* m_sentTo;
    OtpOrbitField* m_code;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    PasswordEye* m_eye;
    QLabel* m_codeError;
    BusyButton* m_reset;
    ResendCodeButton* m_resend;
    bool m_busy = false;
    bool m_verified = false;
    bool m_codeSent = false;
    std::optional<Tx> m_error;
};
