#pragma once

#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>

#include <optional>

class BusyButton;
class EmailCodeStep;
class OtpOrbitField;
class PasswordEye;
class QLabel;
class QLineEdit;
class SecondFactorCheck;

// The member changes the e-mail address they sign in with, in two steps on one page.
// E-mail step: the new address, the current password and, with an authenticator app, its current
// code; the page signs in again, passes the second factor and asks the auth service for the
// change, which e-mails a code to the new address. Code step: that code confirms the change, and
// the page copies the new address into the member's profile (update_own_profile), then shows
// "Email updated." and closes with done(true).
//
// The e-mail step waits until the page knows whether the member has an authenticator app (a
// failed check is read again at submit, and the change is blocked while it keeps failing). Once
// the code was accepted it is spent: a profile update that fails is tried again (twice, a second
// apart, then at each VERIFY) without asking for the code again.
//
// Signals: done(true) after the change, backRequested (the back arrow; no result).
class ChangeEmailPage : public AuthPageFrame {
    Q_OBJECT
public:
    static constexpr int kSuccessPauseMs = 900;
    static constexpr int kProfileAttempts = 3;
    static constexpr int kProfileRetryMs = 1000;

    explicit ChangeEmailPage(QWidget* parent = nullptr);

    QLineEdit* newEmailField() const { return m_newEmail; }
    QLineEdit* passwordField() const { return m_password; }
    PasswordEye* passwordEye() const { return m_eye; }
    OtpOrbitField* authenticatorField() const { return m_authCode; }
    QLabel* errorLabel() const { return m_errorLine; }
    BusyButton* continueButton() const { return m_continue; }
    EmailCodeStep* codeStep() const { return m_codeStep; }
    SecondFactorCheck* secondFactor() const { return m_check; }
    bool isCodeStep() const { return m_onCodeStep; }
    bool isBusy() const { return m_busy; }
    bool codeAccepted() const { return m_codeAccepted; }

    QCoro::Task<> submitEmail();
    QCoro::Task<> verifyCode();

signals:
    void done(bool changed);

private:
    void retranslate();
    void refresh();
    // Answers the failure's text when every attempt failed.
    QCoro::Task<std::optional<QString>> saveToProfile(QString email);

    QWidget* m_emailStep;
    QLabel* m_intro;
    QLineEdit* m_newEmail;
    QLineEdit* m_password;
    PasswordEye* m_eye;
    QLabel* m_authNote;
    OtpOrbitField* m_authCode;
    QLabel* m_errorLine;
    BusyButton* m_continue;
    EmailCodeStep* m_codeStep;
    SecondFactorCheck* m_check;
    bool m_busy = false;
    bool m_onCodeStep = false;
    bool m_codeAccepted = false;
    std::optional<Tx> m_error;
};
