#pragma once

#include "l10n/tx.h"
#include "widgets/auth_page_frame.h"

#include <QCoroTask>

#include <optional>

class BusyButton;
class PasswordEye;
class QCheckBox;
class QLabel;
class QLineEdit;

// Creates a member account with an e-mail address and a password, after the member accepted the
// terms. Failures show in the line under the consent line.
//
// Where it routes (the owner, SignInFlow, does the moving):
//   signedIn                -> the backend answered with a session: close every page above the
//                              gate; the gate routes the member on
//   verificationRequested   -> replace this page by VerifyEmailPage(email, alreadyRegistered)
//   termsRequested          -> TermsPage above this page
//   backRequested           -> close this page
// The page talks to AuthClient::shared().
class SignupPage : public AuthPageFrame {
    Q_OBJECT
public:
    explicit SignupPage(QWidget* parent = nullptr);

    QLineEdit* emailInput() const { return m_email; }
    QLineEdit* passwordInput() const { return m_password; }
    QLineEdit* confirmInput() const { return m_confirm; }
    QCheckBox* termsBox() const { return m_terms; }
    QLabel* termsLink() const { return m_consentLink; }
    QLabel* consentLead() const { return m_consentLead; }
    QLabel* errorLabel() const { return m_error; }
    BusyButton* submitButton() const { return m_submit; }
    PasswordEye* passwordEye() const { return m_eye; }
    bool isBusy() const { return m_busy; }
    bool termsAccepted() const;

    // The sign-up; does nothing while one runs.
    QCoro::Task<> submit();

signals:
    void signedIn();
    void verificationRequested(const QString& email, bool alreadyRegistered);
    void termsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void setError(std::optional<Tx> error);
    void setBusy(bool busy);

    QLabel* m_title;
    QLabel* m_subtitle;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    PasswordEye* m_eye;
    QCheckBox* m_terms;
    QLabel* m_consentLead;
    QLabel* m_consentLink;
    QLabel* m_consentTail;
    QLabel* m_error;
    BusyButton* m_submit;
    std::optional<Tx> m_errorText;
    bool m_busy = false;
};
