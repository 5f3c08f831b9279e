#pragma once

#include "widgets/page_stack.h"

class LoginPage;

// The sign-in pages as the gate shows them while nobody is signed in: a stack with the login
// page at the bottom and the pages it opens above it. It wires the pages' routing signals:
//   login   -> sign-up, password reset, e-mail verification, pre-sign-in help (pushed)
//   sign-up -> terms (pushed), e-mail verification (in place of the sign-up page)
//   back arrows close the page on top
//   a page that ends with a new session (sign-up with a session, verification, reset) closes
//   every page above the login page and emits signedIn; the gate then routes by the new auth
//   state (it listens to the auth client, so signedIn is only a courtesy).
// A password sign-in does not navigate: the auth client announces the session to the gate.
class SignInFlow : public PageStack {
    Q_OBJECT
public:
    explicit SignInFlow(QWidget* parent = nullptr);

    LoginPage* loginPage() const { return m_login; }

signals:
    void signedIn();

protected:
    void wire(QWidget* page) override;

private:
    void finish();

    LoginPage* m_login;
};
