// The sign-in pages driven as a member would, against the stand-in backend over a loopback
// socket: login, sign-up, e-mail verification, password reset, the authenticator challenge, the
// contact sheet, help and terms, and the flow that routes between them.

#include "dev_auth.h"
#include "dev_backend.h"
#include "dev_store.h"

#include "core/services/pending_invite_service.h"
#include "core/services/terms_notice_service.h"
#include "features/auth/forgot_password_page.h"
#include "features/auth/help_page.h"
#include "features/auth/login_page.h"
#include "features/auth/mfa_challenge_page.h"
#include "features/auth/sign_in_flow.h"
#include "features/auth/signup_page.h"
#include "features/auth/terms_page.h"
#include "features/auth/verify_email_page.h"
#include "ground/build_config.h"
#include "l10n/app_language.h"
#include "platform/backend/auth_mfa.h"
#include "support/auth_test_device.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/sign_in_test_bed.h"
#include "support/test_support.h"
#include "widgets/busy_button.h"
#include "widgets/code_entry_parts.h"
#include "widgets/modal_overlay.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/password_eye.h"
#include "widgets/resend_code_button.h"
#include "widgets/support_contact_sheet.h"
#include "widgets/transient_bar.h"

#include <QToolButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <memory>

using namespace PageDriving;

// Drives the sign-in widgets with synthetic clicks and keys while a local backend, owned by m_bed,
// answers their requests. A test usually prepares accounts or injected faults first, then shows a
// page, fills and submits it, and checks three sides: what the page displays, which signals it
// emits, and how many requests reached an endpoint. The backend starts once, and m_bed is reset
// before and finished after each test or data row, so counts, session and language are expected to
// start fresh. Form rules are checked with a request count of zero, and network behaviour through
// faults that delay, drop or refuse one endpoint. The later tests run whole routes through
// SignInFlow, where the page depth shows whether a page was replaced or stacked.
class TstSignInPages : public QObject {
    Q_OBJECT

    SignInTestBed m_bed;
    // Not reset between tests, so an address made by newEmail() is not used twice in one run, even
    // if an account from an earlier test were still known to the backend.
    int m_serial = 0;

    QString newEmail() { return QStringLiteral("shopper%1@example.com").arg(++m_serial); }
    // Reads the newest mail the backend recorded for the address, so it has to be called after the
    // request that sends the code has been answered.
    QString lastCode(const QString& email) const { return m_bed.server().lastAuthMail(email).code; }
    // Six digits that pass the page's length check but differ from the mailed code. It answers
    // 000000, unless that is the mailed code, in which case it answers 111111. Call it after the
    // mail is sent, since it compares with lastCode().
    QString wrongCode(const QString& email) const { return lastCode(email) == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000"); }

    // A confirmed member with a verified authenticator factor; answers its secret.
    QString memberWithAuthenticator(const QString& email, const QString& password)
    {
        // The account is created as confirmed, because a password login for an unconfirmed address
        // is sent to e-mail verification instead of getting a session.
        m_bed.server().createUser(email, password, true);
        return m_bed.enrolAuthenticator(email, password);
    }

private slots:
    // Qt Test runs this once before the other tests. If the backend does not start, the failed
    // QVERIFY2 makes Qt Test skip the rest of the class and report errorText().
    void initTestCase() { QVERIFY2(m_bed.start(), qPrintable(m_bed.errorText())); }

    // Qt Test calls this before each test function and again for each data row. Tests rely on it
    // when they expect a request count of zero, no session, or English texts after a row that
    // switched to Myanmar.
    void init() { m_bed.reset(); }
    // Qt Test calls this after each row, also when a check in the test failed and returned early,
    // so clean-up placed here is not skipped the way the end of a test body would be.
    void cleanup() { m_bed.finish(); }

    // ---- Login ----

    void loginFormChecks_data()
    {
        // The column names and types must match the QFETCH lines in loginFormChecks(). A mismatch
        // is found at run time, not by the compiler.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("bar");
        QTest::newRow("no e-mail") << "" << "secret-pass" << "Please enter both email and password.";
        QTest::newRow("no password") << "a@b.co" << "" << "Please enter both email and password.";
        // Three blanks count as a missing password, although blanks around real characters are
        // kept and sent, as loginKeepsPasswordBlanksAndTrimsEmail() shows.
        QTest::newRow("blank password") << "a@b.co" << "   " << "Please enter both email and password.";
        // The address has an @ and text on both sides, so what fails here is the missing dot in
        // the domain: "bco" is refused where "b.co" would pass.
        QTest::newRow("no dot after @") << "a@bco" << "secret-pass" << "Please enter a valid email address.";
        QTest::newRow("blank inside") << "a b@c.co" << "secret-pass" << "Please enter a valid email address.";
        QTest::newRow("two @") << "a@b@c.co" << "secret-pass" << "Please enter a valid email address.";
    }
    void loginFormChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, bar);
        auto page = shown(std::make_unique<LoginPage>());
        typeInto(page->emailInput(), email);
        typeInto(page->passwordInput(), password);
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
        // Polls until the bar carries the expected text. Once it does, the count below shows that
        // the form was stopped on the page, without a token request.
        QTRY_COMPARE(barText(page.get()), bar);
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/token")), 0);
        // A refused form must not leave the page busy, or the member could not correct the entry
        // and submit again.
        QVERIFY(!page->isBusy());
    }

    void loginKeepsPasswordBlanksAndTrimsEmail()
    {
        // Sign-up and reset keep blanks in a password, so the login page must send them too.
        const QString email = newEmail();
        // Blanks stand at both ends and in the middle, eleven characters in all. The account is
        // created with exactly this text, so the login succeeds only if the page sends it
        // unchanged.
        const QString password = QStringLiteral(" pass word ");
        m_bed.server().createUser(email, password, true);
        auto page = shown(std::make_unique<LoginPage>());
        // The typed address has two blanks before and one after. The session's e-mail is later
        // compared with the bare address.
        typeInto(page->emailInput(), QStringLiteral("  %1 ").arg(email));
        typeInto(page->passwordInput(), password);
        // Return in the password field has to submit the form just as the button does.
        QTest::keyClick(page->passwordInput(), Qt::Key_Return);
        QTRY_VERIFY(m_bed.device().hasSession());
        QCOMPARE(m_bed.device().auth().currentSession()->email(), email);
        // The session can exist before the page has finished its own work, so the idle state is
        // waited for separately before the field is read.
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(page->passwordInput()->text(), password);
    }

    // The service's English message never reaches the page: its code is worded in our texts.
    void loginWrongPasswordShowsOwnWords()
    {
        const QString email = newEmail();
        // The account exists and is confirmed, which leaves the password as the one reason for the
        // refusal.
        m_bed.server().createUser(email, QStringLiteral("right-pass"), true);
        auto page = shown(std::make_unique<LoginPage>());
        typeInto(page->emailInput(), email);
        typeInto(page->passwordInput(), QStringLiteral("wrong-pass"));
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
        QTRY_COMPARE(barText(page.get()), QStringLiteral("Wrong email or password."));
        QTRY_VERIFY(!page->isBusy());
        // After a refusal the button is usable again and the typed password stays, so the member
        // can correct one character instead of typing it all again.
        QVERIFY(page->loginButton()->isEnabled());
        QCOMPARE(page->passwordInput()->text(), QStringLiteral("wrong-pass"));
        QVERIFY(!m_bed.device().hasSession());
    }

    void loginFailureWording_data()
    {
        // A row describes the answer that the backend is told to give: status, code and message,
        // or a dropped connection. The last two columns give the page language and the exact bar
        // text expected for it.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("bar");
        // The code is empty, so the 429 status must be enough to choose the "too many attempts"
        // text.
        QTest::newRow("429 alone") << 429 << "" << "slow down" << false << "en"
                                   << "Too many attempts. Please wait a moment and try again.";
        // The counterpart of the row above: the status is a plain 400, so the text has to be
        // chosen from the code.
        QTest::newRow("rate-limit code alone") << 400 << "over_request_rate_limit" << "Request rate limit reached" << false << "my"
                                               << "ကြိုးစားမှု များနေပါသည်။ ခဏစောင့်ပြီး ထပ်မံကြိုးစားပါ။";
        QTest::newRow("known code in our words") << 422 << "weak_password" << "Password is known to be weak" << false << "my"
                                                 << "စကားဝှက် အားနည်းလွန်းပါသည်။ ပိုရှည်သော စကားဝှက်ကို ရွေးပါ။";
        QTest::newRow("wrong password, Myanmar") << 400 << "invalid_credentials" << "Invalid login credentials" << false << "my"
                                                 << "အီးမေးလ် သို့မဟုတ် စကားဝှက် မှားနေပါသည်။";
        // A code for which the page has no text of its own falls back to a general refusal. The
        // service's "Something new" must not be shown in its place.
        QTest::newRow("code without words") << 400 << "some_new_code" << "Something new" << false << "en"
                                            << "The sign-in service refused the request. Please check what you entered and try again.";
        // Status, code and message are unused here, because the connection is dropped and no
        // answer arrives. The page must then blame the connection and not the entry.
        QTest::newRow("no answer, the offline wording") << 0 << "" << "" << true << "my"
                                                        << "ဆာဗာနှင့် ချိတ်ဆက်၍ မရပါ။ အင်တာနက် ချိတ်ဆက်မှုကို စစ်ဆေးပြီး ထပ်မံကြိုးစားပါ။";
    }
    void loginFailureWording()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, drop);
        QFETCH(QString, language);
        QFETCH(QString, bar);
        // Set before the page is built, so the bar text is already expected in the row's language.
        setLanguage(language);
        DevBackend::Fault fault;
        fault.status = status;
        fault.code = code;
        fault.message = message;
        fault.dropConnection = drop;
        // The fault must be in place before the click, since it applies to the token request that
        // the login sends.
        m_bed.server().injectFault(QStringLiteral("/auth/v1/token"), fault);
        auto page = shown(std::make_unique<LoginPage>());
        typeInto(page->emailInput(), QStringLiteral("someone@example.com"));
        typeInto(page->passwordInput(), QStringLiteral("secret-pass"));
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
        // Waits for the attempt to end before reading the bar, so the comparison below can be a
        // single look and not a poll.
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(barText(page.get()), bar);
        // Every string contains the empty string, so the dropped-connection row, which has no
        // message, would fail if it searched for its own message. It looks for "refused" instead;
        // the other rows look for the service's English text.
        QVERIFY(!barText(page.get()).contains(message.isEmpty() ? QStringLiteral("refused") : message));
    }

    void loginOfUnconfirmedAddressGoesToVerification()
    {
        const QString email = newEmail();
        // The last argument creates the account unconfirmed. The password is right, so the missing
        // confirmation is what diverts the login.
        m_bed.server().createUser(email, QStringLiteral("secret-pass"), false);
        auto page = shown(std::make_unique<LoginPage>());
        QSignalSpy verification(page.get(), &LoginPage::verificationRequested);
        typeInto(page->emailInput(), email);
        typeInto(page->passwordInput(), QStringLiteral("secret-pass"));
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
        QTRY_COMPARE(verification.size(), 1);
        // The signal carries the address to the verification page, which needs it to check and
        // resend the code.
        QCOMPARE(verification.first().at(0).toString(), email);
        // The flag has the same value that signupRoutes() expects for an address that is already
        // registered. VerifyEmailPage takes such a flag as its second argument and shows its note
        // when it is true.
        QCOMPARE(verification.first().at(1).toBool(), true);
        QCOMPARE(m_bed.server().lastAuthMail(email).kind, QStringLiteral("signup"));
        // The login itself asks for a fresh code, once, so the member finds a mail waiting.
        // Without this request the verification page would open with no new code sent.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/resend")), 1);
        QTRY_VERIFY(!page->isBusy());
    }

    void loginIsSingleFlight()
    {
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("secret-pass"), true);
        DevBackend::Fault slow;
        // Holds the answer back for 400 ms, so the first request is still open while the further
        // clicks and the Return key arrive.
        slow.delayMs = 400;
        m_bed.server().injectFault(QStringLiteral("/auth/v1/token"), slow);
        auto page = shown(std::make_unique<LoginPage>());
        typeInto(page->emailInput(), email);
        typeInto(page->passwordInput(), QStringLiteral("secret-pass"));
        // The double click already delivers more than one press. The single click after it and the
        // Return key below are further attempts to start a second login.
        QTest::mouseDClick(page->loginButton(), Qt::LeftButton);
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
        // Checked without polling: the busy state must be set while the click is being handled,
        // before control returns to the event loop. Otherwise a quick second press could get
        // through.
        QVERIFY(page->isBusy());
        QVERIFY(page->loginButton()->isBusy());
        QVERIFY(!page->loginButton()->isEnabled());
        QTest::keyClick(page->passwordInput(), Qt::Key_Return);
        saveScreenshot(page.get(), QStringLiteral("login_busy"));
        QTRY_VERIFY(m_bed.device().hasSession());
        QTRY_VERIFY(!page->isBusy());
        // Counted after the session exists and the page is idle, so a second request sent during
        // the wait would show up here as 2.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/token")), 1);
    }

    void loginEyeShowsAndHidesPassword()
    {
        auto page = shown(std::make_unique<LoginPage>());
        QCOMPARE(page->passwordInput()->echoMode(), QLineEdit::Password);
        // Calling toggle() twice checks both directions, and that the field returns to the masked
        // mode it started with.
        page->passwordEye()->toggle();
        QCOMPARE(page->passwordInput()->echoMode(), QLineEdit::Normal);
        page->passwordEye()->toggle();
        QCOMPARE(page->passwordInput()->echoMode(), QLineEdit::Password);
    }

    void waitingInvitationOpensSignUpOnce()
    {
        // The code is stored before the page exists, because the page looks for a waiting
        // invitation by itself once it is shown.
        runTask(PendingInviteService::save(QStringLiteral("INV123")));
        auto page = std::make_unique<LoginPage>();
        // The spy is attached between building and showing the page. Had the page been shown
        // first, the signal could have been emitted before anyone listened.
        QSignalSpy signUp(page.get(), &LoginPage::signUpRequested);
        page = shown(std::move(page));
        QTRY_COMPARE(signUp.size(), 1);
        // Resuming the application looks again, and opens nothing new.
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        // Polling cannot prove that something does not happen, so the test gives a second signal
        // 50 ms to appear before it checks that the count is still 1.
        QTest::qWait(50);
        QCOMPARE(signUp.size(), 1);
        // The code stays for the onboarding page.
        QCOMPARE(runTask(PendingInviteService::get()).value_or(QString()), QStringLiteral("INV123"));
    }

    void contactSheetLeadsToHelpAndMessenger()
    {
        auto page = shown(std::make_unique<LoginPage>());
        QSignalSpy help(page.get(), &LoginPage::helpRequested);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("contactUs")), Qt::LeftButton);
        // The sheet is searched for from the window, not from the page, because the sheet need not
        // be a child of the page itself.
        auto* sheet = page->window()->findChild<QWidget*>(QStringLiteral("supportContactSheet"));
        QVERIFY(sheet);
        // Gives the sheet time to settle on screen before the picture is taken and its row is
        // clicked.
        QTest::qWait(300);
        saveScreenshot(page.get(), QStringLiteral("login_contact_sheet_en"));
        QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("helpRow")), Qt::LeftButton);
        QTRY_COMPARE(help.size(), 1);
        // Choosing a row must also take the sheet down. This wait matters for the next part too,
        // which looks for a new sheet under the same object name.
        QTRY_VERIFY(!page->window()->findChild<QWidget*>(QStringLiteral("supportContactSheet")));

        // Emptied first, so any text found on the clipboard further down was put there by the
        // messenger row.
        QGuiApplication::clipboard()->clear();
        page->showContactSheet();
        sheet = nullptr;
        // The assignment inside the check is intended: each poll looks the sheet up again and
        // stores the result, so the pointer refers to the newly opened sheet and not to the one
        // that has gone. The extra parentheses mark it as deliberate.
        QTRY_VERIFY((sheet = page->window()->findChild<QWidget*>(QStringLiteral("supportContactSheet"))));
        // The row is expected to exist in both kinds of build and to be merely hidden when no
        // messenger is set up. That is why its visibility, not its presence, is compared.
        auto* messenger = sheet->findChild<QWidget*>(QStringLiteral("messengerRow"));
        // A build without a messenger contact shows no empty row for it (and copies nothing).
        QCOMPARE(messenger->isVisibleTo(sheet), SupportContactSheet::messengerConfigured());
        // With no contact set up, openMessenger() must report false and leave neither a bar nor
        // clipboard text. The rest of the test needs a configured contact, so it ends here.
        if (!SupportContactSheet::messengerConfigured()) {
            QVERIFY(!SupportContactSheet::openMessenger(page.get()));
            QTest::qWait(50);
            QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
            QVERIFY(barText(page.get()).isEmpty());
            return;
        }
        // The link cannot be opened here: the handle is copied instead.
        QTest::mouseClick(messenger, Qt::LeftButton);
        // The expected bar depends on the build's settings: with a handle the username is copied,
        // without one the link itself is.
        QTRY_COMPARE(barText(page.get()), BuildConfig::supportMessengerHandle().isEmpty() ? QStringLiteral("Telegram link copied")
                                                                                          : QStringLiteral("Telegram username copied"));
        QVERIFY(!QGuiApplication::clipboard()->text().isEmpty());
    }

    // ---- Sign-up ----

    void signupFormChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QString>("error");
        // This row breaks two rules at once: the address is empty and "123" is too short. The
        // expected text fixes the order, with missing entries reported before the length.
        QTest::newRow("empty e-mail before length") << "" << "123" << "123" << true << "Email and password are required.";
        QTest::newRow("blank e-mail") << "   " << "secret1" << "secret1" << true << "Email and password are required.";
        // Five characters, one below the limit of 6. Both fields agree, so the length is the only
        // rule broken here.
        QTest::newRow("five characters") << "a@b.co" << "12345" << "12345" << true << "Password must be at least 6 characters.";
        // "  1234" is six characters with its two blanks and passes the length check; trimmed it
        // would be four and give the other error. The confirmation "  123" differs, so the
        // mismatch is what gets reported.
        QTest::newRow("blanks count in length, confirm differs") << "a@b.co" << "  1234" << "  123" << true << "Passwords do not match.";
        // "secret1" and "secret1 " would be equal after trimming, so this row fails if the page
        // ever trims either field before comparing.
        QTest::newRow("trailing blank differs") << "a@b.co" << "secret1" << "secret1 " << true << "Passwords do not match.";
        // All the other entries are valid, so the unticked box is the one thing left to report.
        QTest::newRow("terms not accepted") << "a@b.co" << "secret1" << "secret1" << false
                                            << "Please accept the Terms and Conditions to continue.";
    }
    void signupFormChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, terms);
        QFETCH(QString, error);
        auto page = shown(std::make_unique<SignupPage>());
        typeInto(page->emailInput(), email);
        typeInto(page->passwordInput(), password);
        typeInto(page->confirmInput(), confirm);
        page->termsBox()->setChecked(terms);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(page->errorLabel()->text(), error);
        QVERIFY(page->errorLabel()->isVisible());
        // None of the rows may reach the backend: a form with a local error must stop before the
        // sign-up request.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/signup")), 0);
    }

    void consentLineLinkOpensTermsAndRestFlipsBox()
    {
        auto page = shown(std::make_unique<SignupPage>());
        QSignalSpy terms(page.get(), &SignupPage::termsRequested);
        // The link is part of the consent line, yet a click on it must open the terms without
        // ticking the box, as reading them is not agreeing to them.
        QTest::mouseClick(page->termsLink(), Qt::LeftButton);
        QCOMPARE(terms.size(), 1);
        QVERIFY(!page->termsAccepted());
        // The words before the link act like the label of the check box: one click ticks it and
        // the next one clears it.
        QTest::mouseClick(page->consentLead(), Qt::LeftButton);
        QVERIFY(page->termsAccepted());
        QTest::mouseClick(page->consentLead(), Qt::LeftButton);
        QVERIFY(!page->termsAccepted());
    }

    void signupRoutes_data()
    {
        // An empty value means that no account exists yet. Any other value makes signupRoutes()
        // create a confirmed one first.
        QTest::addColumn<QString>("existing");  // "", "confirmed"
        QTest::addColumn<bool>("alreadyRegistered");
        QTest::newRow("new address") << "" << false;
        QTest::newRow("address already confirmed") << "confirmed" << true;
    }
    void signupRoutes()
    {
        QFETCH(QString, existing);
        QFETCH(bool, alreadyRegistered);
        const QString email = newEmail();
        if (!existing.isEmpty())
            m_bed.server().createUser(email, QStringLiteral("first-pass"), true);
        auto page = shown(std::make_unique<SignupPage>());
        QSignalSpy verification(page.get(), &SignupPage::verificationRequested);
        // The blanks around the address must be gone when it arrives in the signal, which is
        // compared with the bare address below.
        typeInto(page->emailInput(), QStringLiteral(" %1 ").arg(email));
        typeInto(page->passwordInput(), QStringLiteral("pass word"));
        typeInto(page->confirmInput(), QStringLiteral("pass word"));
        page->termsBox()->setChecked(true);
        QTest::keyClick(page->confirmInput(), Qt::Key_Return);
        QTRY_COMPARE(verification.size(), 1);
        QCOMPARE(verification.first().at(0).toString(), email);
        // Both rows lead to the verification page, and the flag is what tells them apart: false
        // for a new address, true for one that is already confirmed.
        QCOMPARE(verification.first().at(1).toBool(), alreadyRegistered);
        // Submitting with the box ticked counts as accepting the terms, so no notice is due
        // afterwards. Compare termsOpenAboveSignupWithoutConsenting(), where the terms are merely
        // opened and the notice stays due.
        QVERIFY(!runTask(TermsNoticeService::isNoticeDue()));
        QTRY_VERIFY(!page->isBusy());
    }

    // The Terms error goes when the box is ticked; any red line goes when a field is changed.
    void signupErrorsClearOnChange()
    {
        auto page = shown(std::make_unique<SignupPage>());
        typeInto(page->emailInput(), QStringLiteral("fine@example.com"));
        typeInto(page->passwordInput(), QStringLiteral("secret1"));
        typeInto(page->confirmInput(), QStringLiteral("secret1"));
        // The box is still unticked while every field is valid, so this click brings up the terms
        // error alone.
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QCOMPARE(page->errorLabel()->text(), QStringLiteral("Please accept the Terms and Conditions to continue."));
        QVERIFY(page->errorLabel()->isVisible());
        page->termsBox()->setChecked(true);
        QVERIFY(!page->errorLabel()->isVisible());

        // The box stays ticked from the step above, so the mismatch is now the only rule left to
        // break.
        typeInto(page->confirmInput(), QStringLiteral("secret2"));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QCOMPARE(page->errorLabel()->text(), QStringLiteral("Passwords do not match."));
        // Deleting the last character turns "secret2" into "secret", which still differs from
        // "secret1". The line must go because the field was edited, not because the entry became
        // right.
        QTest::keyClick(page->confirmInput(), Qt::Key_Backspace);
        QVERIFY(!page->errorLabel()->isVisible());
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/signup")), 0);
    }

    void signupFailureWording_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("drop");
        // Despite its name, a non-empty value is compared with the whole error line. An empty
        // value marks the refused address, for which the exact words are left open.
        QTest::addColumn<QString>("prefix");
        QTest::newRow("refused address, as the service words it") << "not-an-address" << false << "";
        QTest::newRow("no answer, the offline wording") << "fine@example.com" << true
                                                        << "Can't reach the server. Check the internet connection and try again.";
    }
    void signupFailureWording()
    {
        QFETCH(QString, email);
        QFETCH(bool, drop);
        QFETCH(QString, prefix);
        // Only the offline row injects a fault; the other row gets whatever answer the backend
        // gives to the address.
        if (drop) {
            DevBackend::Fault fault;
            fault.dropConnection = true;
            m_bed.server().injectFault(QStringLiteral("/auth/v1/signup"), fault);
        }
        auto page = shown(std::make_unique<SignupPage>());
        typeInto(page->emailInput(), email);
        typeInto(page->passwordInput(), QStringLiteral("secret1"));
        typeInto(page->confirmInput(), QStringLiteral("secret1"));
        page->termsBox()->setChecked(true);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // Waits for some text first and then for the idle state, so the line read below is the
        // final outcome of the attempt.
        QTRY_VERIFY(!page->errorLabel()->text().isEmpty());
        QTRY_VERIFY(!page->isBusy());
        const QString line = page->errorLabel()->text();
        if (prefix.isEmpty())
            QVERIFY2(!line.contains(QStringLiteral("Sign up failed")) && !line.isEmpty(), qPrintable(line));
        else
            QCOMPARE(line, prefix);
        // The address is kept and the button is enabled again, so the member can correct the entry
        // or retry once the connection is back.
        QCOMPARE(page->emailInput()->text(), email);
        QVERIFY(page->submitButton()->isEnabled());
        saveScreenshot(page.get(), QStringLiteral("signup_error_%1").arg(drop ? "network" : "refused"));
    }

    // ---- The flow: sign-up, code, signed in ----

    void signUpThenCodeSignsIn()
    {
        SignInFlow flow;
        flow.resize(420, 860);
        flow.show();
        // Key presses and focus need a window that is really on screen, so the test waits for it
        // before driving the flow.
        QVERIFY(QTest::qWaitForWindowExposed(&flow));
        QSignalSpy signedIn(&flow, &SignInFlow::signedIn);
        QTest::mouseClick(flow.loginPage()->findChild<QPushButton*>(QStringLiteral("signUpLink")), Qt::LeftButton);
        auto* signup = qobject_cast<SignupPage*>(flow.topPage());
        QVERIFY(signup);
        const QString email = newEmail();
        typeInto(signup->emailInput(), email);
        typeInto(signup->passwordInput(), QStringLiteral("good-pass-1"));
        typeInto(signup->confirmInput(), QStringLiteral("good-pass-1"));
        signup->termsBox()->setChecked(true);
        QTest::mouseClick(signup->submitButton(), Qt::LeftButton);
        // The page changes only after the backend has answered the sign-up, so the new top page is
        // polled for and not read at once.
        QTRY_VERIFY(qobject_cast<VerifyEmailPage*>(flow.topPage()));
        auto* verify = qobject_cast<VerifyEmailPage*>(flow.topPage());
        // Login plus verification makes 2. Had the sign-up page stayed below, the depth would be
        // 3, and going back from the code would lead to a form already sent.
        QCOMPARE(flow.depth(), 2);  // in place of the sign-up page
        QCOMPARE(verify->email(), email);
        // The note belongs to addresses that were already registered, and this one is new.
        // verifyCodeLengthChecks() shows the opposite case.
        QVERIFY(!verify->noteLabel()->isVisible());
        // The first box has the focus: typing goes to the code at once, without a click.
        QTRY_COMPARE(verify->window()->focusWidget(), static_cast<QWidget*>(verify->codeField()->input()));

        typeCode(verify->codeField(), wrongCode(email));
        QTest::mouseClick(verify->verifyButton(), Qt::LeftButton);
        // The wrong code has six digits, so it passes the local length check and the error comes
        // from the backend's answer.
        QTRY_COMPARE(verify->codeField()->status(), OtpOrbitStatus::error);
        QCOMPARE(verify->messageLabel()->text(), QStringLiteral("The code is wrong or has expired. Ask for a new one."));

        // The failed try does not use up the mailed code: the same mail is read again and its code
        // must still work.
        typeCode(verify->codeField(), lastCode(email));
        QTest::keyClick(verify->codeField()->input(), Qt::Key_Return);
        // The session is expected as soon as the success mark appears, while the page is still in
        // view.
        QTRY_COMPARE(verify->codeField()->status(), OtpOrbitStatus::success);
        QVERIFY(m_bed.device().hasSession());
        QVERIFY(verify->messageLabel()->isHidden());
        QCOMPARE(signedIn.size(), 0);  // the success state shows first
        // The signal follows after the short success display. If it came at once, the flow would
        // leave the page before the member could see the mark.
        QTRY_COMPARE(signedIn.size(), 1);
        // Signing in clears the verification page away, leaving the flow at its first page.
        QCOMPARE(flow.depth(), 1);
        // The whole list is compared, so a second or a different auth event, for example one
        // caused by the wrong code, would fail here.
        QCOMPARE(m_bed.device().events(), QStringList{QStringLiteral("signedIn")});
    }

    // ---- E-mail verification ----

    // What a code field shows: the success mark first, then the check under way, then an error.
    void codeEntryStatus()
    {
        // The three flags may be true together, so the order in which they are looked at decides
        // what is shown.
        struct Case {
            bool success, verifying, failed;
            OtpOrbitStatus shown;
        };
        // The telling rows are those with several flags set: verifying with failed gives
        // verifying, so an old error does not cover a new check, and all three together give
        // success.
        const Case cases[] = {
            {false, false, false, OtpOrbitStatus::entry},     {false, false, true, OtpOrbitStatus::error},
            {false, true, false, OtpOrbitStatus::verifying}, {false, true, true, OtpOrbitStatus::verifying},
            {true, false, false, OtpOrbitStatus::success},   {true, true, true, OtpOrbitStatus::success},
        };
        // QCOMPARE returns from the test at the first mismatch, so the cases after a failing one
        // are not looked at in that run.
        for (const Case& c : cases)
            QCOMPARE(CodeEntryParts::status(c.success, c.verifying, c.failed), c.shown);
    }

    void verifyCodeLengthChecks_data()
    {
        QTest::addColumn<QString>("code");
        // Neither entry has six digits, so both get the same text. An empty code has no message of
        // its own.
        QTest::newRow("empty") << "";
        QTest::newRow("five digits") << "12345";
    }
    void verifyCodeLengthChecks()
    {
        QFETCH(QString, code);
        // With true as the second argument the page shows its note, which the next line checks.
        auto page = shown(std::make_unique<VerifyEmailPage>(QStringLiteral("a@b.co"), true));
        QVERIFY(page->noteLabel()->isVisible());
        typeCode(page->codeField(), code);
        QTest::mouseClick(page->verifyButton(), Qt::LeftButton);
        // Read without polling: the length check answers while the click is handled, with no
        // request to wait for.
        QCOMPARE(page->messageLabel()->text(), QStringLiteral("Please enter the 6-digit code."));
        QCOMPARE(page->codeField()->status(), OtpOrbitStatus::error);
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/verify")), 0);
    }

    void verifyResendCountsDown()
    {
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("secret-pass"), false);
        auto page = shown(std::make_unique<VerifyEmailPage>(email, false));
        ResendCodeButton* resend = page->resendButton();
        // Opening the page does not start the countdown here, so the member may ask for another
        // code right away.
        QVERIFY(resend->isEnabled());
        QCOMPARE(resend->text(), QStringLiteral("Resend code"));
        QTest::mouseClick(resend, Qt::LeftButton);
        QTRY_COMPARE(page->messageLabel()->text(), QStringLiteral("Email resent."));
        // The countdown starts at 30 once the resend has succeeded, and is read here before its
        // first one-second step.
        QCOMPARE(resend->cooldown(), 30);
        QVERIFY(!resend->isEnabled());
        QCOMPARE(resend->text(), QStringLiteral("Resend code in 30s"));
        QTest::mouseClick(resend, Qt::LeftButton);  // disabled: nothing is sent
        // One step takes about a second, and the limit of 1500 ms leaves half a second to spare. A
        // countdown that is stuck or clearly too slow fails.
        QTRY_COMPARE_WITH_TIMEOUT(resend->cooldown(), 29, 1500);
        QCOMPARE(resend->text(), QStringLiteral("Resend code in 29s"));
        // Switching the language while the countdown runs must reword the button at once and keep
        // the number at 29, neither restarting nor ending the wait.
        setLanguage(QStringLiteral("my"));
        QCOMPARE(resend->text(), QStringLiteral("29 စက္ကန့်အတွင်း ကုဒ်ပြန်ပို့နိုင်ပါမည်"));
        // Still 1, which shows that the click on the disabled button sent nothing.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/resend")), 1);
        saveScreenshot(page.get(), QStringLiteral("verify_email_cooldown_my"));
        // The countdown ends at 0 and the button is ready again.
        resend->startCooldown(1);
        // The polling limit is 5 seconds by default, far less than the 29 left on the first
        // countdown. The button becomes ready in time only because the new one-second countdown
        // has replaced it.
        QTRY_VERIFY(resend->isEnabled());
        QCOMPARE(resend->cooldown(), 0);
    }

    void verifyResendFailureIsShownAndLeavesButtonReady()
    {
        DevBackend::Fault fault;
        fault.dropConnection = true;
        m_bed.server().injectFault(QStringLiteral("/auth/v1/resend"), fault);
        auto page = shown(std::make_unique<VerifyEmailPage>(QStringLiteral("x@example.com"), false));
        QTest::mouseClick(page->resendButton(), Qt::LeftButton);
        // Only the lead-in is compared here; the reason that follows it is left open.
        QTRY_VERIFY(page->messageLabel()->text().startsWith(QStringLiteral("Could not resend: ")));
        // The countdown must not start when nothing was sent, or the member would wait 30 seconds
        // for a mail that is not coming.
        QCOMPARE(page->resendButton()->cooldown(), 0);
        QVERIFY(page->resendButton()->isEnabled());
    }

    void verifyIsSingleFlight()
    {
        const QString email = newEmail();
        // Signs up through the service directly, without the sign-up page, so that the backend has
        // mailed a code for lastCode() to read.
        runTask(m_bed.device().auth().signUp(email, QStringLiteral("secret-pass")));
        DevBackend::Fault slow;
        // Keeps the first check open for 300 ms while the rest of the double click and the Return
        // key try to start another one.
        slow.delayMs = 300;
        m_bed.server().injectFault(QStringLiteral("/auth/v1/verify"), slow);
        auto page = shown(std::make_unique<VerifyEmailPage>(email, false));
        QSignalSpy signedIn(page.get(), &VerifyEmailPage::signedIn);
        typeCode(page->codeField(), lastCode(email));
        QTest::mouseDClick(page->verifyButton(), Qt::LeftButton);
        QTest::keyClick(page->codeField()->input(), Qt::Key_Return);
        // Read at once, without polling: the page must count as verifying from the first press on,
        // since that state is what turns the later presses away.
        QVERIFY(page->isVerifying());
        QCOMPARE(page->codeField()->status(), OtpOrbitStatus::verifying);
        QTRY_COMPARE(signedIn.size(), 1);
        // The backend saw one check although the form was submitted several ways. A second one
        // could fail on a code that has just been used.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/verify")), 1);
    }

    // ---- Password reset ----

    void resetEmailStepChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("error");
        // Two blanks are treated as no address at all, so the "enter" text is expected and not the
        // "valid" one.
        QTest::newRow("empty") << "  " << "Please enter your email address.";
        QTest::newRow("no dot after @") << "a@bco" << "Please enter a valid email address.";
    }
    void resetEmailStepChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, error);
        auto page = shown(std::make_unique<ForgotPasswordPage>());
        typeInto(page->emailInput(), email);
        QTest::keyClick(page->emailInput(), Qt::Key_Return);
        QCOMPARE(page->errorLabel()->text(), error);
        // The page must stay on the address step, as no code was requested and there is nothing to
        // type in the next one.
        QVERIFY(!page->isCodeSent());
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/recover")), 0);
    }

    void resetCodeStepChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error");
        // Everything is wrong in this row: five digits, a one-character password and a different
        // confirmation. The code is expected to be reported first, then the length, then the
        // match.
        QTest::newRow("five-digit code before password") << "12345" << "1" << "2" << "Please enter the 6-digit code.";
        // 123456 need not be the mailed code. It merely has the right length, so that the check
        // moves on to the password.
        QTest::newRow("five characters") << "123456" << "12345" << "12345" << "Password must be at least 6 characters.";
        QTest::newRow("trailing blank differs") << "123456" << "secret1" << "secret1 " << "Passwords do not match.";
    }
    void resetCodeStepChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("old-pass"), true);
        auto page = shown(std::make_unique<ForgotPasswordPage>());
        typeInto(page->emailInput(), email);
        QTest::mouseClick(page->sendCodeButton(), Qt::LeftButton);
        QTRY_VERIFY(page->isCodeSent());
        // Drops the requests made while asking for the code, so that the count at the end covers
        // the second step alone.
        m_bed.server().clearRequests();
        typeCode(page->codeField(), code);
        typeInto(page->newPasswordInput(), password);
        typeInto(page->confirmInput(), confirm);
        QTest::mouseClick(page->resetButton(), Qt::LeftButton);
        QCOMPARE(page->errorLabel()->text(), error);
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/verify")), 0);
    }

    void resetWithCodeSetsPasswordAsTyped()
    {
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("old-pass"), true);
        auto page = shown(std::make_unique<ForgotPasswordPage>());
        QSignalSpy signedIn(page.get(), &ForgotPasswordPage::signedIn);
        typeInto(page->emailInput(), email);
        QTest::mouseClick(page->sendCodeButton(), Qt::LeftButton);
        QTRY_VERIFY(page->isCodeSent());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("codeStep"))->isVisible());
        // Unlike the verification page, this one has just sent a mail itself, so its resend button
        // starts out counting down from 30.
        QCOMPARE(page->resendButton()->cooldown(), 30);
        QVERIFY(!page->resendButton()->isEnabled());
        // The kind shows that the backend sent a reset code and not a sign-up confirmation.
        QCOMPARE(m_bed.server().lastAuthMail(email).kind, QStringLiteral("recovery"));

        // A wrong code: the service's message, the field in its error state.
        typeCode(page->codeField(), wrongCode(email));
        // The blanks at both ends are the point of the test: the account is later tried both with
        // and without them.
        typeInto(page->newPasswordInput(), QStringLiteral(" new pass "));
        typeInto(page->confirmInput(), QStringLiteral(" new pass "));
        QTest::keyClick(page->confirmInput(), Qt::Key_Return);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("The code is wrong or has expired. Ask for a new one."));
        QCOMPARE(page->codeField()->status(), OtpOrbitStatus::error);

        // Only the code is typed again. The reset then succeeds with the password fields as they
        // stood, so the failed try must not have emptied them.
        typeCode(page->codeField(), lastCode(email));
        QTest::mouseClick(page->resetButton(), Qt::LeftButton);
        // Success mark, then bar, then signal: each is waited for in turn, because they need not
        // appear at the same moment.
        QTRY_COMPARE(page->codeField()->status(), OtpOrbitStatus::success);
        QTRY_COMPARE(barText(page.get()), QStringLiteral("Password reset. You're now signed in."));
        QTRY_COMPARE(signedIn.size(), 1);
        QVERIFY(m_bed.device().hasSession());

        // The new password works exactly as typed, blanks included.
        AuthTestDevice other(m_bed.server().url(), m_bed.server().key(), false);
        // Signs in from a second device, so the answer depends on the password stored by the
        // backend and not on the session that the reset has just opened.
        runTask(other.auth().signInWithPassword(email, QStringLiteral(" new pass ")));
        QVERIFY(other.hasSession());
        AuthTestDevice trimmed(m_bed.server().url(), m_bed.server().key(), false);
        // The same password without its outer blanks must be refused. If the page had trimmed it
        // before sending, this login would succeed and the one above would fail.
        QVERIFY(failureOf([&] { runTask(trimmed.auth().signInWithPassword(email, QStringLiteral("new pass"))); }));
    }

    void resetSendFailureKeepsEmailStep()
    {
        DevBackend::Fault fault;
        fault.dropConnection = true;
        m_bed.server().injectFault(QStringLiteral("/auth/v1/recover"), fault);
        auto page = shown(std::make_unique<ForgotPasswordPage>());
        typeInto(page->emailInput(), QStringLiteral("x@example.com"));
        QTest::mouseClick(page->sendCodeButton(), Qt::LeftButton);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("Can't reach the server. Check the internet connection and try again."));
        // Without a delivered code the page keeps the address step, and the resend countdown
        // checked below stays at 0, so the member can try again at once.
        QVERIFY(!page->isCodeSent());
        QVERIFY(!page->isBusy());
        QCOMPARE(page->resendButton()->cooldown(), 0);
    }

    // ---- Authenticator challenge ----

    void challengeWithAuthenticatorCode()
    {
        const QString email = newEmail();
        // The secret is kept so the test can work out the same time-based codes that an
        // authenticator app would show.
        const QString secret = memberWithAuthenticator(email, QStringLiteral("secret-pass"));
        runTask(m_bed.device().auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        // The password alone gives the session level aal1, while the next level aal2 says that a
        // second factor is on file. This gap is what the challenge page closes.
        QCOMPARE(m_bed.device().auth().mfa().assuranceLevel().next, QStringLiteral("aal2"));
        QCOMPARE(m_bed.device().auth().currentSession()->aal(), QStringLiteral("aal1"));
        // Enrolling and signing in made requests of their own. They are cleared so the count for
        // the factors endpoint covers the page alone.
        m_bed.server().clearRequests();
        auto page = shown(std::make_unique<MfaChallengePage>());
        QSignalSpy verified(page.get(), &MfaChallengePage::verified);

        typeCode(page->codeField(), QStringLiteral("12345"));
        QTest::mouseClick(page->verifyButton(), Qt::LeftButton);
        QCOMPARE(page->errorLabel()->text(), QStringLiteral("Please enter the 6-digit code."));
        // Five digits are stopped on the page, before any challenge is opened with the backend.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/factors")), 0);

        // A wrong code: the service's message without a prefix; the digits stay.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Starts from the code for 600 seconds ahead, which is 20 steps of 30 seconds away and
        // should therefore be wrong now. Two steps can still share the same six digits by chance.
        QString bad = DevAuth::totpCode(secret, now + 600);
        // Compares with the codes for 30 seconds ago, now, and 30 and 60 seconds ahead, the steps
        // around the current time. On a match the code is swapped for 000000, or for 111111 if it
        // was 000000 already.
        for (qint64 t = now - 30; t <= now + 60; t += 30)
            if (DevAuth::totpCode(secret, t) == bad)
                bad = bad == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        typeCode(page->codeField(), bad);
        QTest::mouseClick(page->verifyButton(), Qt::LeftButton);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("The authenticator code is wrong. Enter the current code."));
        QTRY_VERIFY(!page->isVerifying());
        // The digits stay in the field after a refusal, so the member can compare them with the
        // app.
        QCOMPARE(page->codeField()->text(), bad);
        QCOMPARE(page->codeField()->status(), OtpOrbitStatus::error);
        saveScreenshot(page.get(), QStringLiteral("mfa_challenge_error_en"));

        // The time is read again here and not taken from now, because the steps above took a while
        // and the code may have changed since.
        typeCode(page->codeField(), DevAuth::totpCode(secret, QDateTime::currentSecsSinceEpoch()));
        QTest::keyClick(page->codeField()->input(), Qt::Key_Return);
        QTRY_COMPARE(page->codeField()->status(), OtpOrbitStatus::success);
        // The session already open is raised from aal1 to aal2 once the code is accepted; no
        // second sign-in takes place.
        QCOMPARE(m_bed.device().auth().currentSession()->aal(), QStringLiteral("aal2"));
        QCOMPARE(m_bed.device().events().last(), QStringLiteral("mfaChallengeVerified"));
        // The success mark comes first here as well: the signal is not out yet at this point and
        // is waited for on the next line.
        QCOMPARE(verified.size(), 0);
        QTRY_COMPARE(verified.size(), 1);
    }

    void challengeWithoutVerifiedFactor()
    {
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("secret-pass"), true);
        // This device signs in before the enrolment below takes place, and it is the one whose
        // session the challenge page uses.
        runTask(m_bed.device().auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        // An enrolment that was never confirmed leaves an unverified factor only.
        AuthTestDevice enrolling(m_bed.server().url(), m_bed.server().key(), false);
        runTask(enrolling.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        // enroll() is called without the confirming code that would verify the factor, so the
        // account has a factor that cannot be used for a challenge.
        runTask(enrolling.auth().mfa().enroll());
        setLanguage(QStringLiteral("my"));
        m_bed.server().clearRequests();
        auto page = shown(std::make_unique<MfaChallengePage>());
        // Six digits pass the length check, so the missing verified factor is what stops the
        // attempt.
        typeCode(page->codeField(), QStringLiteral("123456"));
        QTest::mouseClick(page->verifyButton(), Qt::LeftButton);
        QTRY_COMPARE(page->errorLabel()->text(),
                     QStringLiteral("အတည်ပြု၍မရပါ: Exception: ဒီအကောင့်မှာ Authenticator app ချိတ်ဆက်ထားခြင်း မရှိပါ။"));
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/factors")), 0);  // no challenge
        saveScreenshot(page.get(), QStringLiteral("mfa_challenge_error_my"));
    }

    void challengeSignOutUsesThisDeviceOnly()
    {
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("secret-pass"), true);
        // A second session of the same account, opened to find out whether signing out on the
        // challenge page reaches beyond its own device.
        AuthTestDevice other(m_bed.server().url(), m_bed.server().key(), false);
        runTask(other.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        runTask(m_bed.device().auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        auto page = shown(std::make_unique<MfaChallengePage>());
        QTest::mouseClick(page->signOutLink(), Qt::LeftButton);
        QTRY_VERIFY(!m_bed.device().hasSession());
        // The session goes first and the page finishes afterwards, so both ends are waited for
        // before the last event is read.
        QTRY_VERIFY(!page->isSigningOut());
        QCOMPARE(m_bed.device().events().last(), QStringLiteral("signedOut"));
        // The other device keeps its session.
        runTask(other.auth().refreshSession());
        QVERIFY(other.hasSession());
    }

    // ---- Help and terms ----

    void preSignInHelpListsItsTopics()
    {
        SignInFlow flow;
        flow.resize(420, 860);
        flow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flow));
        // Emits the login page's signal directly, since the way through the contact sheet has its
        // own test. This one is about what the flow does with the signal.
        emit flow.loginPage()->helpRequested();
        auto* help = qobject_cast<HelpPage*>(flow.topPage());
        QVERIFY(help);
        QVERIFY(help->isPreSignIn());
        // The list is compared in full, so adding, removing or reordering a topic shown before
        // sign-in means changing this line too.
        QCOMPARE(help->shownTopicIds(), (QStringList{"cannot-sign-in", "forgot-password", "verification-code", "sign-in-offline",
                                                     "create-or-join"}));
        typeInto(help->searchInput(), QStringLiteral("offline"));
        // The search must keep the matching topic and drop one that does not match. Checking the
        // first alone would also pass if the search did nothing.
        QVERIFY(help->shownTopicIds().contains(QStringLiteral("sign-in-offline")));
        QVERIFY(!help->shownTopicIds().contains(QStringLiteral("forgot-password")));
        QTest::mouseClick(help->backButton(), Qt::LeftButton);
        QTRY_COMPARE(flow.depth(), 1);
        // Compares pointers, so the flow must return to the login page it started with and not to
        // a newly built one.
        QCOMPARE(flow.topPage(), flow.loginPage());
    }

    void termsOpenAboveSignupWithoutConsenting()
    {
        SignInFlow flow;
        flow.resize(420, 860);
        flow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flow));
        emit flow.loginPage()->signUpRequested();
        auto* signup = qobject_cast<SignupPage*>(flow.topPage());
        QVERIFY(signup);
        QTest::mouseClick(signup->termsLink(), Qt::LeftButton);
        QVERIFY(qobject_cast<TermsPage*>(flow.topPage()));
        // Login, sign-up and terms make 3. The terms are stacked on the sign-up page, while the
        // verification page takes its place.
        QCOMPARE(flow.depth(), 3);
        QTest::mouseClick(qobject_cast<TermsPage*>(flow.topPage())->backButton(), Qt::LeftButton);
        // The same sign-up page must come back, not a new one, so a form already filled in is not
        // lost by reading the terms.
        QTRY_COMPARE(flow.topPage(), static_cast<QWidget*>(signup));
        QVERIFY(!signup->termsAccepted());
        // Opening and closing the terms must not be recorded as acceptance, so the notice is still
        // due.
        QVERIFY(runTask(TermsNoticeService::isNoticeDue()));
    }

    // ---- Screenshots of every page in both languages ----

    void screenshots_data() { SignInTestBed::addLanguageRows(); }
    void screenshots()
    {
        QFETCH(QString, language);
        // Set before any page is built. The data rows supply the language, and its code ends up in
        // the file names, so one language does not overwrite the pictures of the other.
        setLanguage(language);
        auto login = shown(std::make_unique<LoginPage>());
        // Waits for the entrance animation plus 100 ms to spare, so the picture does not catch the
        // page halfway through.
        QTest::qWait(LoginPage::kEntranceMs + 100);
        saveScreenshot(login.get(), QStringLiteral("login_%1").arg(language));

        auto signup = shown(std::make_unique<SignupPage>());
        typeInto(signup->emailInput(), QStringLiteral("owner@example.com"));
        typeInto(signup->passwordInput(), QStringLiteral("secret1"));
        typeInto(signup->confirmInput(), QStringLiteral("secret2"));
        // The box is unticked too, but the two passwords differ and that is checked first, so the
        // picture shows the mismatch text.
        QTest::mouseClick(signup->submitButton(), Qt::LeftButton);
        saveScreenshot(signup.get(), QStringLiteral("signup_%1").arg(language));

        auto verify = shown(std::make_unique<VerifyEmailPage>(QStringLiteral("owner@example.com"), true));
        // Half a code and no click, so this picture shows a partly filled field without an error.
        typeCode(verify->codeField(), QStringLiteral("123"));
        saveScreenshot(verify.get(), QStringLiteral("verify_email_%1").arg(language));

        auto reset = shown(std::make_unique<ForgotPasswordPage>());
        saveScreenshot(reset.get(), QStringLiteral("reset_email_step_%1").arg(language));
        // The second step opens only after a code was really requested, so this part needs an
        // account on the backend.
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("old-pass"), true);
        typeInto(reset->emailInput(), email);
        QTest::mouseClick(reset->sendCodeButton(), Qt::LeftButton);
        QTRY_VERIFY(reset->isCodeSent());
        typeCode(reset->codeField(), QStringLiteral("12"));
        typeInto(reset->newPasswordInput(), QStringLiteral("abc"));
        // With two digits the code check fails first, so the picture shows that error although the
        // password "abc" is too short as well.
        QTest::mouseClick(reset->resetButton(), Qt::LeftButton);
        saveScreenshot(reset.get(), QStringLiteral("reset_code_step_%1").arg(language));

        auto mfa = shown(std::make_unique<MfaChallengePage>());
        saveScreenshot(mfa.get(), QStringLiteral("mfa_challenge_%1").arg(language));

        auto help = shown(std::make_unique<HelpPage>(true));
        saveScreenshot(help.get(), QStringLiteral("help_presignin_%1").arg(language));

        auto terms = shown(std::make_unique<TermsPage>());
        saveScreenshot(terms.get(), QStringLiteral("terms_%1").arg(language));

        // Uses the login page from the top of the test, which is still alive because its owner
        // goes out of scope only at the end.
        login->showContactSheet();
        QTest::qWait(400);
        saveScreenshot(login.get(), QStringLiteral("login_contact_sheet_%1").arg(language));
    }

    // The pages that ask for a 6-digit code, in every form, with the length check's error shown.
    void codePageShots()
    {
        auto verify = shown(std::make_unique<VerifyEmailPage>(QStringLiteral("owner@example.com"), true));
        typeCode(verify->codeField(), QStringLiteral("123"));
        QTest::mouseClick(verify->verifyButton(), Qt::LeftButton);
        QCOMPARE(verify->codeField()->status(), OtpOrbitStatus::error);
        // Gives the error state 600 ms to settle before the pictures are taken. The two pages
        // below wait just as long.
        QTest::qWait(600);
        savePageShots(verify.get(), QStringLiteral("code_verify_email"));

        auto mfa = shown(std::make_unique<MfaChallengePage>());
        typeCode(mfa->codeField(), QStringLiteral("12"));
        QTest::mouseClick(mfa->verifyButton(), Qt::LeftButton);
        QCOMPARE(mfa->codeField()->status(), OtpOrbitStatus::error);
        QTest::qWait(600);
        savePageShots(mfa.get(), QStringLiteral("code_mfa_challenge"));

        // The other two pages can be shown straight away, but the reset page shows its code field
        // only after a code was sent to an account.
        const QString email = newEmail();
        m_bed.server().createUser(email, QStringLiteral("old-pass"), true);
        auto reset = shown(std::make_unique<ForgotPasswordPage>());
        typeInto(reset->emailInput(), email);
        QTest::mouseClick(reset->sendCodeButton(), Qt::LeftButton);
        QTRY_VERIFY(reset->isCodeSent());
        typeCode(reset->codeField(), QStringLiteral("1"));
        // The password fields are left empty on purpose: the length of the code is checked before
        // them, so the error belongs to the code field.
        QTest::mouseClick(reset->resetButton(), Qt::LeftButton);
        QCOMPARE(reset->codeField()->status(), OtpOrbitStatus::error);
        QTest::qWait(600);
        savePageShots(reset.get(), QStringLiteral("code_reset_password"));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its generated .moc has to be included
// here, after the class, for its signals and test slots to be built.
TOLVANE_TEST_MAIN(TstSignInPages)
#include "tst_sign_in_pages.moc"
