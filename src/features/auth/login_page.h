#pragma once

#include "widgets/auth_page_frame.h"

#include <QCoroTask>

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;
class PasswordEye;

// The sign-in page of a device on which nobody is signed in: e-mail and password, with the ways
// to the sign-up, password-reset and verification pages and the support contact sheet.
//
// The page never navigates after a successful sign-in: the auth client announces the session and
// the authentication gate replaces the page. For the pages it opens above itself it emits a
// signal and the owner (the gate's sign-in flow, SignInFlow) shows them:
//   signUpRequested           -> SignupPage, above this page
//   forgotPasswordRequested   -> ForgotPasswordPage, above this page
//   verificationRequested     -> VerifyEmailPage(email, alreadyRegistered), above this page
//   helpRequested             -> HelpPage in its pre-sign-in mode, above this page
// The page talks to AuthClient::shared().
class LoginPage : public AuthPageFrame {
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 900;
    static constexpr int kHandleCopiedMs = 2000;

    explicit LoginPage(QWidget* parent = nullptr);

    QLineEdit* emailInput() const { return m_email; }
    QLineEdit* passwordInput() const { return m_password; }
    BusyButton* loginButton() const { return m_login; }
    PasswordEye* passwordEye() const { return m_eye; }
    bool isBusy() const { return m_busy; }

    // The sign-in; does nothing while one runs.
    QCoro::Task<> login();
    // Opens the contact sheet.
    void showContactSheet();
    // Opens the support messenger link; when it cannot be opened, copies the handle instead.
    void openTelegram();
    // For the gate after the inactivity guard signed the member out: the notice once the page
    // has been drawn.
    void showInactivityNotice();
    // For the gate after a sign-out the device's full disk kept from being written in full: the
    // member is signed out, and told that the disk is full.
    void showSignOutNotSavedNotice();

signals:
    void signUpRequested();
    void forgotPasswordRequested();
    void verificationRequested(const QString& email, bool alreadyRegistered);
    void helpRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void retranslate();
    void setBusy(bool busy);
    void setEntrance(double t);
    QCoro::Task<> resendThenVerify(QString email);
    QCoro::Task<> checkPendingInvite();

    QLabel* m_tagline = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_subtitle = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    PasswordEye* m_eye = nullptr;
    QPushButton* m_forgot = nullptr;
    BusyButton* m_login = nullptr;
    QPushButton* m_signUp = nullptr;
    QPushButton* m_contact = nullptr;
    QWidget* m_logo = nullptr;
    QWidget* m_brand = nullptr;
    QWidget* m_lower = nullptr;
    QVariantAnimation* m_entrance = nullptr;
    bool m_busy = false;
    bool m_inviteHandled = false;
    bool m_entranceStarted = false;
};
