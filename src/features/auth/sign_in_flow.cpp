/*
 * Keeps the login page at the root and pushes the page each of its signals asks for. In wire,
 * pushed pages get their back arrow and their own routes, and those that can end with a session
 * lead to finish, which clears the stack down to the login page.
 */
#include "features/auth/sign_in_flow.h"

#include "features/auth/forgot_password_page.h"
#include "features/auth/help_page.h"
#include "features/auth/login_page.h"
#include "features/auth/signup_page.h"
#include "features/auth/terms_page.h"
#include "features/auth/verify_email_page.h"

SignInFlow::SignInFlow(QWidget* parent) : PageStack(parent), m_login(new LoginPage(this))
{
    setObjectName(QStringLiteral("signInFlow"));
    addWidget(m_login);
    connect(m_login, &LoginPage::signUpRequested, this, [this] { push(new SignupPage); });
    connect(m_login, &LoginPage::forgotPasswordRequested, this, [this] { push(new ForgotPasswordPage); });
    connect(m_login, &LoginPage::verificationRequested, this,
            [this](const QString& email, bool alreadyRegistered) { push(new VerifyEmailPage(email, alreadyRegistered)); });
    connect(m_login, &LoginPage::helpRequested, this, [this] { push(new HelpPage(true)); });
}

void SignInFlow::wire(QWidget* page)
{
    // Separate from the chain below, so a sign-up page gets both its back arrow and its own
    // routes. The test for the top page keeps a late signal from closing a different one.
    if (auto* frame = qobject_cast<AuthPageFrame*>(page))
        connect(frame, &AuthPageFrame::backRequested, this, [this, frame] {
            if (topPage() == frame)
                pop();
        });
    if (auto* signup = qobject_cast<SignupPage*>(page)) {
        connect(signup, &SignupPage::termsRequested, this, [this] { push(new TermsPage); });
        connect(signup, &SignupPage::signedIn, this, &SignInFlow::finish);
        connect(signup, &SignupPage::verificationRequested, this, [this](const QString& email, bool alreadyRegistered) {
            // Replacing the sign-up page means that Back from the verification page leads to the
            // login page, not to a filled-in form.
            replaceTop(new VerifyEmailPage(email, alreadyRegistered));
        });
    } else if (auto* verify = qobject_cast<VerifyEmailPage*>(page)) {
        connect(verify, &VerifyEmailPage::signedIn, this, &SignInFlow::finish);
    } else if (auto* reset = qobject_cast<ForgotPasswordPage*>(page)) {
        connect(reset, &ForgotPasswordPage::signedIn, this, &SignInFlow::finish);
    }
}

void SignInFlow::finish()
{
    // The stack is cleared first, so listeners to signedIn find the login page on top.
    popToRoot();
    emit signedIn();
}
