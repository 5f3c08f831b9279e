#pragma once

#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>

#include <optional>

class BusyButton;
class PasswordEye;
class QLabel;
class QLineEdit;
class SecondFactorCheck;

// The member sets a new password: the current one, the new one twice and, with an authenticator
// app, its current code. The page signs in again with the account's address and the current
// password, passes the second factor and asks the auth service to set the new password; then it
// shows "Password updated." and asks to be closed (done). Passwords are used exactly as typed.
//
// Until the page knows whether the member has an authenticator app, it does not change the
// password: a submit waits for the check, and after a failed check reads the factors again
// (blocked with a message when that fails too).
//
// Signals: done (after the change), backRequested (the back arrow). Talks to AuthClient::shared().
class ChangePasswordPage : public AuthPageFrame {
    Q_OBJECT
public:
    static constexpr int kMinPasswordLength = 6;

    explicit ChangePasswordPage(QWidget* parent = nullptr);

    QLineEdit* currentField() const { return m_current; }
    QLineEdit* newField() const { return m_new; }
    QLineEdit* confirmField() const { return m_confirm; }
    QLineEdit* codeField() const { return m_code; }
    QLabel* errorLabel() const { return m_errorLine; }
    BusyButton* submitButton() const { return m_submit; }
    PasswordEye* currentEye() const { return m_currentEye; }
    PasswordEye* newEye() const { return m_newEye; }
    SecondFactorCheck* secondFactor() const { return m_check; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> submit();

signals:
    void done();

private:
    void retranslate();
    void refresh();

    QLabel* m_intro;
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    QLabel* m_codeNote;
    QLineEdit* m_code;
    QLabel* m_errorLine;
    BusyButton* m_submit;
    PasswordEye* m_currentEye;
    PasswordEye* m_newEye;
    SecondFactorCheck* m_check;
    bool m_busy = false;
    std::optional<Tx> m_error;
};
