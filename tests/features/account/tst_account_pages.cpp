// The member's account pages driven as a member would, against the stand-in backend over a
// loopback socket: the profile page (name, photo, sign-out everywhere, deletion request), the
// e-mail change, the password change and the authenticator enrolment.

#include "dev_auth.h"
#include "dev_backend.h"

#include "features/account/account_profile_page.h"
#include "features/account/account_tile.h"
#include "features/account/change_email_page.h"
#include "features/account/change_password_page.h"
#include "features/account/profile_avatar.h"
#include "features/account/second_factor_check.h"
#include "features/account/two_factor_auth_page.h"
#include "ground/build_config.h"
#include "l10n/app_language.h"
#include "platform/backend/auth_mfa.h"
#include "shop/account/avatar_encoding.h"
#include "shop/account/qr_code_image.h"
#include "shop/account/secret_clipboard.h"
#include "support/auth_test_device.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/sign_in_test_bed.h"
#include "support/test_support.h"
#include "views/email_code_step.h"
#include "widgets/busy_button.h"
#include "widgets/modal_overlay.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/page_stack.h"
#include "widgets/password_eye.h"
#include "widgets/resend_code_button.h"
#include "widgets/support_contact_sheet.h"
#include "widgets/transient_bar.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

using namespace PageDriving;

namespace {

// The account pages are seen in a window of this size.
const QSize kPageSize(440, 900);

// Finds a button of the open dialog by its object name. It answers null both when no dialog is
// open and when the dialog lacks that button, so tests can wait on it for a dialog to appear and
// also check that a button is absent.
QPushButton* dialogButton(QWidget* w, const char* name)
{
    ModalOverlay* overlay = openOverlay(w);
    return overlay ? overlay->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

// A code of the authenticator that the service does not accept now.
QString wrongCode(const QString& secret)
{
    // A fixed code such as 000000 could by chance be the right one at this moment, so the
    // candidates are checked against the codes around the current time.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList near;
    // Five times are covered: 60 and 30 seconds back, now, and 30 and 60 seconds ahead. That is
    // one step more on either side than the service accepts, which leaves room for a step ending
    // before the code is sent.
    for (qint64 t = now - 60; t <= now + 60; t += 30)
        near << DevAuth::totpCode(secret, t);
    for (const QString& candidate : {QStringLiteral("000000"), QStringLiteral("111111"), QStringLiteral("222222")})
        if (!near.contains(candidate))
            return candidate;
    // Reached when the three candidates are all among the codes near now.
    return QStringLiteral("333333");
}

// The authenticator's code stepsFromNow 30-second steps away, taken with at least 10 seconds of its
// step still to run: the service accepts one step either side of its own, so a code of the last
// step typed near a step's end would be two steps old by the time a busy machine sends it.
QString codeAt(const QString& secret, int stepsFromNow)
{
    // Milliseconds since the current 30-second step began, from 0 to 29999.
    const qint64 intoStep = QDateTime::currentMSecsSinceEpoch() % 30000;
    // More than 20 seconds in, it waits for the next step and 50 ms beyond. At 27000 ms, for
    // instance, it waits 3050 ms, so a call can take up to about ten seconds.
    if (intoStep > 20000)
        QTest::qWait(int(30000 - intoStep) + 50);
    // The clock is read again because the wait may have moved to another step. A value of -1 gives
    // the code of the step before.
    return DevAuth::totpCode(secret, QDateTime::currentSecsSinceEpoch() + 30 * stepsFromNow);
}

// Makes a one-coloured picture and returns it as an encoded file in the given format, so that
// tests need no picture files of their own. The buffer writes into bytes directly, and bytes is
// complete once save() returns.
QByteArray pictureBytes(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

// One backend and one test device serve the whole run, while each test and each data row gets a
// reset of both from init(). A test usually signs in a new member, opens a page, drives it through
// its widgets and then checks the result twice: on the page and by asking the backend directly.
class TstAccountPages : public QObject {
    Q_OBJECT

    SignInTestBed m_bed;
    // Counts on through the run and is not set back by init(), so the addresses and shop names
    // made from it are not used twice.
    int m_serial = 0;
    // The id of the member last made by signedInMember(); profileRow() and the expected storage
    // paths depend on it, so that method has to run first.
    QString m_userId;

    // A member of a new shop, signed in on the test device; answers the e-mail.
    QString signedInMember(const QString& password = QStringLiteral("secret-pass"))
    {
        // The order matters: the shop needs the user's id as its owner, and the sign-in needs the
        // account to exist.
        const QString email = QStringLiteral("member%1@example.com").arg(++m_serial);
        m_userId = m_bed.server().createUser(email, password, true);
        m_bed.server().createShop(QStringLiteral("Shop %1").arg(m_serial), m_userId);
        runTask(m_bed.device().auth().signInWithPassword(email, password));
        return email;
    }

    // Turns on an authenticator for the signed-in member from another device (its code one step
    // back, so the pages can use the current one); answers the secret.
    QString enrolAuthenticator(const QString& email, const QString& password = QStringLiteral("secret-pass"))
    {
        const QString secret = m_bed.enrolAuthenticator(email, password);
        // The factor was added elsewhere, so the list is read once over the test device's own
        // session before a page is opened.
        runTask(m_bed.device().auth().mfa().listFactors());
        return secret;
    }

    // Tries the password on a separate device, so the session of the device under test is not
    // replaced. Any failure counts as no, whatever its cause.
    bool canSignIn(const QString& email, const QString& password)
    {
        AuthTestDevice other(m_bed.server().url(), m_bed.server().key(), false);
        return !failureOf([&] { runTask(other.auth().signInWithPassword(email, password)); });
    }

    // Reads the member's row from the backend and not from the page, which shows what was really
    // stored. It takes the first row of the answer, so the profile must exist.
    QJsonObject profileRow()
    {
        const QJsonValue rows = runTask(m_bed.device().auth().backend()->restGet(
            QStringLiteral("profiles"), {{QStringLiteral("select"), QStringLiteral("*")}, {QStringLiteral("id"), QStringLiteral("eq.") + m_userId}}));
        return rows.toArray().first().toObject();
    }

    // A download that fails for whatever reason counts as not stored.
    bool stored(const QString& path)
    {
        return !failureOf([&] { runTask(m_bed.device().auth().backend()->download(AccountProfilePage::kBucket, path)); });
    }

    // The account page as the home shell holds it: the bottom of a page stack.
    std::unique_ptr<PageStack> accountStack(const StaffAccess& access)
    {
        // Returns once the first load of the page has ended, so callers can check labels and tiles
        // without waiting.
        auto stack = std::make_unique<PageStack>();
        stack->push(new AccountProfilePage(access));
        stack->resize(440, 900);
        stack->show();
        // These two waits warn instead of using QVERIFY, which returns without a value and so
        // cannot stand in a function that returns one.
        if (!QTest::qWaitForWindowExposed(stack.get()))
            qWarning("stack not exposed");
        if (!QTest::qWaitFor([&] { return !account(*stack)->isLoading(); }, 5000))
            qWarning("account page still loading");
        return stack;
    }
    // The account page stays at index 0 while other pages lie above it, so this works at any depth
    // of the stack.
    static AccountProfilePage* account(PageStack& stack) { return qobject_cast<AccountProfilePage*>(stack.widget(0)); }

    static StaffAccess accessOf(const QString& role, const QString& position = {})
    {
        StaffAccess access;
        access.role = role;
        // An empty position leaves the field as StaffAccess sets it, so "no position" is not the
        // same as an empty title.
        if (!position.isEmpty())
            access.positionTitle = position;
        return access;
    }

private slots:
    // Starting once is enough for the run. If it fails, Qt Test does not go on to the test slots.
    void initTestCase() { QVERIFY2(m_bed.start(), qPrintable(m_bed.errorText())); }

    void init()
    {
        m_bed.reset();
        // Both settings are static and would outlast the test that changed them, so they are put
        // back before each test.
        SecretClipboard::setClearAfterMs(0);
        // The picker set by the photo test refers to a local variable of that test and must not be
        // called after it.
        AccountProfilePage::setImagePicker(nullptr);
    }
    // Runs after each test and data row, also after a failed one.
    void cleanup() { m_bed.finish(); }

    // ---- Change password ----

    void passwordFormChecks_data()
    {
        // The rows also fix the order of the checks: empty fields first, then the length, then the
        // comparison with the confirmation.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no current") << "" << "new-pass" << "new-pass" << "Please fill in all password fields.";
        QTest::newRow("no new") << "secret-pass" << "" << "" << "Please fill in all password fields.";
        // Both faults are present, five characters and a different confirmation, and the message
        // about the length wins.
        QTest::newRow("short before mismatch") << "secret-pass" << "12345" << "54321" << "Password must be at least 6 characters.";
        // An empty confirmation is treated as a mismatch, not as an empty field.
        QTest::newRow("empty confirmation") << "secret-pass" << "new-pass" << "" << "Passwords do not match.";
        // Passwords are not trimmed, so a blank at either end makes them differ.
        QTest::newRow("spaces kept") << "secret-pass" << " new-pass " << "new-pass" << "Passwords do not match.";
    }
    void passwordFormChecks()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        signedInMember();
        auto page = shown(std::make_unique<ChangePasswordPage>(), kPageSize);
        // Opening the page reads the factors over the network. Waiting for the result keeps that
        // request out of the count taken below.
        QTRY_COMPARE(page->secondFactor()->state(), SecondFactorCheck::State::Known);
        m_bed.server().clearRequests();
        typeInto(page->currentField(), current);
        typeInto(page->newField(), next);
        typeInto(page->confirmField(), confirmation);
        // Return in the last field submits the form like the button.
        QTest::keyClick(page->confirmField(), Qt::Key_Return);
        QTRY_COMPARE(page->errorLabel()->text(), message);
        // The form is refused on the page itself, so not even the current password has been sent.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/")), 0);
    }

    // Goes through the refusals one after another on the same page, a short code, a wrong password
    // and a wrong code, and then succeeds. This also shows that the form stays usable after each
    // refusal.
    void passwordChangeWithAuthenticator()
    {
        const QString email = signedInMember();
        const QString secret = enrolAuthenticator(email);
        auto page = shown(std::make_unique<ChangePasswordPage>(), kPageSize);
        // Created before any submit, so an early signal would be counted as well.
        QSignalSpy done(page.get(), &ChangePasswordPage::done);
        // The code field appears once the factors have been read and one was found.
        QTRY_VERIFY(page->codeField()->isVisible());

        // The shared eye of the new password shows the confirmation too.
        QCOMPARE(page->confirmField()->echoMode(), QLineEdit::Password);
        page->newEye()->toggle();
        QCOMPARE(page->confirmField()->echoMode(), QLineEdit::Normal);
        // The eye of the new password does not touch the current one.
        QCOMPARE(page->currentField()->echoMode(), QLineEdit::Password);

        typeInto(page->currentField(), QStringLiteral("secret-pass"));
        typeInto(page->newField(), QStringLiteral(" new pass "));
        typeInto(page->confirmField(), QStringLiteral(" new pass "));
        // The letter is dropped, which leaves four digits, too few for the submit that follows.
        typeInto(page->codeField(), QStringLiteral("12a34"));
        QCOMPARE(page->codeField()->text(), QStringLiteral("1234"));  // digits only
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("Please enter the 6-digit code."));

        // The code is right here, so the message must be about the password.
        typeInto(page->currentField(), QStringLiteral("wrong-pass"));
        typeInto(page->codeField(), codeAt(secret, 0));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("Current password is incorrect."));
        // After a refusal the page has to be free for the next try.
        QVERIFY(!page->isBusy());

        typeInto(page->currentField(), QStringLiteral("secret-pass"));
        // Now the password is right and the code is not, so the message changes to the code.
        typeInto(page->codeField(), wrongCode(secret));
        QTest::keyClick(page->codeField(), Qt::Key_Return);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("The authenticator code is wrong. Enter the current code."));
        // The old password still works, so none of the refused submits changed it.
        QVERIFY(canSignIn(email, QStringLiteral("secret-pass")));

        typeInto(page->codeField(), codeAt(secret, 0));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(barText(page.get()), QStringLiteral("Password updated."));
        // The blanks around the new password are part of it and were sent as typed.
        QVERIFY(canSignIn(email, QStringLiteral(" new pass ")));
        QVERIFY(!canSignIn(email, QStringLiteral("secret-pass")));
    }

    // The authenticator cannot be skipped by a failed read of the factors: the change is blocked
    // until the factors are known, then asks for the code.
    void secondFactorNotSkipped_data()
    {
        // The same steps run for both pages, since both ask for the second factor in the same way.
        QTest::addColumn<bool>("emailPage");
        QTest::newRow("change password") << false;
        QTest::newRow("change e-mail") << true;
    }
    void secondFactorNotSkipped()
    {
        QFETCH(bool, emailPage);
        const QString email = signedInMember();
        enrolAuthenticator(email);
        DevBackend::Fault fault;
        fault.count = 2;  // the check at open and the one at the first submit
        fault.status = 503;
        fault.message = QStringLiteral("Service unavailable");
        // Set after the enrolment and before the page opens, so the two failures are left for the
        // page's own reads.
        m_bed.server().injectFault(QStringLiteral("/auth/v1/user"), fault);
        m_bed.server().clearRequests();

        // The two pages have no common type here, so the rest of the test works through these four
        // variables, whichever page was opened.
        std::unique_ptr<QWidget> page;
        QLabel* errorLine = nullptr;
        std::function<void()> submit;
        SecondFactorCheck* check = nullptr;
        // Either branch fills the form completely except for the authenticator code, so nothing
        // but the second factor can hold back the submit.
        if (emailPage) {
            auto p = shown(std::make_unique<ChangeEmailPage>(), kPageSize);
            typeInto(p->newEmailField(), QStringLiteral("fresh%1@example.com").arg(m_serial));
            typeInto(p->passwordField(), QStringLiteral("secret-pass"));
            errorLine = p->errorLabel();
            check = p->secondFactor();
            // The lambda keeps a plain pointer because p is moved from in the next line. Moving
            // the unique_ptr does not move the page, so the pointer stays good as long as page
            // lives.
            submit = [q = p.get()] { QTest::mouseClick(q->continueButton(), Qt::LeftButton); };
            page = std::move(p);
        } else {
            auto p = shown(std::make_unique<ChangePasswordPage>(), kPageSize);
            typeInto(p->currentField(), QStringLiteral("secret-pass"));
            typeInto(p->newField(), QStringLiteral("other-pass"));
            typeInto(p->confirmField(), QStringLiteral("other-pass"));
            errorLine = p->errorLabel();
            check = p->secondFactor();
            submit = [q = p.get()] { QTest::mouseClick(q->submitButton(), Qt::LeftButton); };
            page = std::move(p);
        }
        // The first failure was used up by the check at opening.
        QTRY_COMPARE(check->state(), SecondFactorCheck::State::Failed);
        // A failed read leaves no factor id. That must not be taken for a member without an
        // authenticator, which is why the state is checked as well.
        QVERIFY(!check->factorId());
        // This submit reads the factors again and uses up the second failure.
        submit();
        QTRY_VERIFY(errorLine->text().startsWith(QStringLiteral("Could not check two-factor authentication: ")));
        // No sign-in request was made, so the password was not tried while the factors were
        // unknown.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/token")), 0);

        // The service is back: the next submit reads the factors and asks for the code.
        submit();
        // The message has moved from the failed check to the absent code, so the factors were read
        // this time.
        QTRY_COMPARE(errorLine->text(), QStringLiteral("Please enter the 6-digit code."));
        QVERIFY(check->factorId());
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/token")), 0);
        // The member's old address and password still work, so neither page changed anything.
        QVERIFY(canSignIn(email, QStringLiteral("secret-pass")));
    }

    // ---- Change e-mail ----

    void emailFormChecks_data()
    {
        // Empty fields are reported before the form of the address is looked at, and that before
        // the comparison with the current address.
        QTest::addColumn<QString>("newEmail");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // The address is trimmed first, so two blanks count as empty.
        QTest::newRow("empty address") << "  " << "secret-pass" << "Please fill in both fields.";
        QTest::newRow("empty password") << "x@example.com" << "" << "Please fill in both fields.";
        // The part after the @ needs a dot.
        QTest::newRow("no dot after @") << "x@example" << "secret-pass" << "Please enter a valid email address.";
        QTest::newRow("blank inside") << "x y@example.com" << "secret-pass" << "Please enter a valid email address.";
        // CURRENT is a placeholder that the test replaces by the member's address in capitals. The
        // blanks around it stay, so the comparison has to ignore both.
        QTest::newRow("same, other case") << " CURRENT " << "secret-pass" << "That's already your current email.";
    }
    void emailFormChecks()
    {
        QFETCH(QString, newEmail);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const QString email = signedInMember();
        auto page = shown(std::make_unique<ChangeEmailPage>(), kPageSize);
        // As on the password page, the factor check made at opening must be over before requests
        // are counted.
        QTRY_COMPARE(page->secondFactor()->state(), SecondFactorCheck::State::Known);
        m_bed.server().clearRequests();
        // The member's address is not known until the test runs, so it is put in here. Rows
        // without the placeholder are typed unchanged.
        typeInto(page->newEmailField(), newEmail.replace(QStringLiteral("CURRENT"), email.toUpper()));
        typeInto(page->passwordField(), password);
        QTest::keyClick(page->passwordField(), Qt::Key_Return);
        QTRY_COMPARE(page->errorLabel()->text(), message);
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/")), 0);
        // A refused form must stay on the first step.
        QVERIFY(!page->isCodeStep());
    }

    // The whole way without an authenticator: a refused password, the mail to the new address, two
    // refused codes, the accepted one and the stored profile.
    void emailChangeWithCode()
    {
        const QString email = signedInMember();
        auto page = shown(std::make_unique<ChangeEmailPage>(), kPageSize);
        QSignalSpy done(page.get(), &ChangeEmailPage::done);
        QTRY_COMPARE(page->secondFactor()->state(), SecondFactorCheck::State::Known);
        // A member without an authenticator is not shown its field.
        QVERIFY(!page->authenticatorField()->isVisible());
        const QString fresh = QStringLiteral("renamed%1@example.com").arg(m_serial);

        // The leading blanks are typed on purpose; the code step must show the address without
        // them.
        typeInto(page->newEmailField(), QStringLiteral("  ") + fresh);
        typeInto(page->passwordField(), QStringLiteral("secret-pass "));  // sent with its space: refused
        QTest::mouseClick(page->continueButton(), Qt::LeftButton);
        QTRY_COMPARE(page->errorLabel()->text(), QStringLiteral("Current password is incorrect."));

        typeInto(page->passwordField(), QStringLiteral("secret-pass"));
        QTest::mouseClick(page->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(page->isCodeStep());
        EmailCodeStep* step = page->codeStep();
        QCOMPARE(step->email(), fresh);
        // The first mail has just been sent, so the resend button starts with its full wait.
        QCOMPARE(step->resendButton()->cooldown(), ResendCodeButton::kCooldownSeconds);
        // The code went to the new address, which is the one that has to be proven.
        QVERIFY(!m_bed.server().lastAuthMail(fresh).code.isEmpty());

        // A wrong code: the service's own message; a resend's notice waits behind it.
        const QString code = m_bed.server().lastAuthMail(fresh).code;
        // The wrong code is picked so that it cannot be the mailed one by chance.
        typeCode(step->codeField(), code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000"));
        QTest::mouseClick(step->verifyButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->isBusy());
        // The message must be the service's own text, without a prefix put in front of it.
        QVERIFY(!step->messageLabel()->text().startsWith(QStringLiteral("Verification failed")));
        QVERIFY(!step->messageLabel()->text().isEmpty());
        typeCode(step->codeField(), QStringLiteral("12345"));
        QTest::mouseClick(step->verifyButton(), Qt::LeftButton);
        // Compared without waiting: five digits are refused on the page, before anything is sent.
        QCOMPARE(step->messageLabel()->text(), QStringLiteral("Please enter the 6-digit code."));

        // The mailed code still works after a wrong one and a short one.
        typeCode(step->codeField(), m_bed.server().lastAuthMail(fresh).code);
        QTest::keyClick(step->codeField()->input(), Qt::Key_Return);
        QTRY_COMPARE(step->codeField()->status(), OtpOrbitStatus::success);
        // The success state is shown for a moment before the page reports that it is done, so
        // there must be no signal yet at this point.
        QCOMPARE(done.size(), 0);
        QTRY_COMPARE(done.size(), 1);
        // The signal's first argument is true after a completed change.
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(barText(page.get()), QStringLiteral("Email updated."));
        // The address has to change in two places, in the profile row checked here and in the
        // sign-in checked next.
        QCOMPARE(profileRow().value(QStringLiteral("email")).toString(), fresh);
        QVERIFY(canSignIn(fresh, QStringLiteral("secret-pass")));
    }

    void emailChangeWithAuthenticator()
    {
        const QString email = signedInMember();
        const QString secret = enrolAuthenticator(email);
        auto page = shown(std::make_unique<ChangeEmailPage>(), kPageSize);
        // The field shows up when the factors have been read, so the form is filled after that.
        QTRY_VERIFY(page->authenticatorField()->isVisible());
        const QString fresh = QStringLiteral("second%1@example.com").arg(m_serial);
        typeInto(page->newEmailField(), fresh);
        typeInto(page->passwordField(), QStringLiteral("secret-pass"));
        typeCode(page->authenticatorField(), codeAt(secret, 0));
        QTest::keyClick(page->authenticatorField()->input(), Qt::Key_Return);
        QTRY_VERIFY(page->isCodeStep());
        // The authenticator code has raised the session to the second assurance level before the
        // address change was requested.
        QCOMPARE(m_bed.device().auth().currentSession()->aal(), QStringLiteral("aal2"));
        // The mailed code is still needed: the authenticator does not replace the proof of the new
        // address.
        QVERIFY(!m_bed.server().lastAuthMail(fresh).code.isEmpty());
    }

    // Once the code was accepted it is spent: a failing profile update is tried again, and
    // never reported as a failed verification.
    void emailProfileUpdateRetried_data()
    {
        QTest::addColumn<int>("failures");
        // A single failure is absorbed by a retry of the page, without the member doing anything.
        QTest::newRow("recovers by itself") << 1;
        // As many failures as the page makes attempts, so its automatic retries are used up and
        // the member has to press VERIFY again.
        QTest::newRow("asks to try again") << ChangeEmailPage::kProfileAttempts;
    }
    void emailProfileUpdateRetried()
    {
        QFETCH(int, failures);
        signedInMember();
        auto page = shown(std::make_unique<ChangeEmailPage>(), kPageSize);
        QSignalSpy done(page.get(), &ChangeEmailPage::done);
        const QString fresh = QStringLiteral("retry%1@example.com").arg(m_serial);
        typeInto(page->newEmailField(), fresh);
        typeInto(page->passwordField(), QStringLiteral("secret-pass"));
        QTest::mouseClick(page->continueButton(), Qt::LeftButton);
        // The page is brought to the code step before the fault is set, so the fault meets the
        // update that follows the code.
        QTRY_VERIFY(page->isCodeStep());

        DevBackend::Fault fault;
        fault.count = failures;
        fault.status = 500;
        fault.code = QStringLiteral("XX000");
        fault.message = QStringLiteral("profile store down");
        m_bed.server().injectFault(QStringLiteral("/rest/v1/rpc/update_own_profile"), fault);
        // Requests are counted from here, which leaves the submit of the code and the profile
        // updates.
        m_bed.server().clearRequests();
        typeCode(page->codeStep()->codeField(), m_bed.server().lastAuthMail(fresh).code);
        QTest::mouseClick(page->codeStep()->verifyButton(), Qt::LeftButton);
        if (failures >= ChangeEmailPage::kProfileAttempts) {
            // The page stays busy through its own retries, so the wait is longer than the usual
            // five seconds of Qt Test.
            QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 8000);
            const QString message = page->codeStep()->messageLabel()->text();
            QVERIFY2(message.startsWith(QStringLiteral("Your new email is confirmed, but your profile could not be updated: ")),
                     qPrintable(message));
            QVERIFY(!message.contains(QStringLiteral("Verification failed")));
            // The page remembers that the code was accepted, and this is what lets the next VERIFY
            // skip it.
            QVERIFY(page->codeAccepted());
            QCOMPARE(done.size(), 0);
            // VERIFY again only updates the profile: the spent code is not sent again.
            page->codeStep()->codeField()->clear();
            // The code field is empty now. VERIFY must still work, as there is no code left to
            // send.
            QTest::mouseClick(page->codeStep()->verifyButton(), Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 8000);
        // One request in both rows, whether the update recovered by itself or needed a second
        // VERIFY.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/verify")), 1);
        // The failed updates and the one that succeeded: with one failure that makes 2.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/rest/v1/rpc/update_own_profile")), failures + 1);
        QCOMPARE(profileRow().value(QStringLiteral("email")).toString(), fresh);
    }

    // ---- Authenticator enrolment ----

    void authenticatorOnAndOff()
    {
        // One long run through the cards, from Disabled to Enrol, Enabled, Removal and back to
        // Disabled, because each state can be reached only through the one before.
        const QString email = signedInMember();
        // Short enough to wait for here; init() sets another value before the next test.
        SecretClipboard::setClearAfterMs(300);
        auto page = shown(std::make_unique<TwoFactorAuthPage>(), kPageSize);
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::Disabled);

        QTest::mouseClick(page->enableButton(), Qt::LeftButton);
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::Enrol);
        QVERIFY(!page->qrLabel()->pixmap().isNull());
        // Read from the label, as a member would who types the key instead of scanning it. The
        // codes below are made from it.
        const QString secret = page->secretLabel()->text();
        QVERIFY(!secret.isEmpty());
        saveScreenshot(page.get(), QStringLiteral("two_factor_enrol_en"));

        // The copied key leaves the clipboard after the delay; something copied later stays.
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), secret);
        QCOMPARE(barText(page.get()), QStringLiteral("Secret key copied."));
        // Waits for the delayed clearing, which takes place after 300 ms.
        QTRY_VERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        // Another text takes the key's place before the delay is over.
        QGuiApplication::clipboard()->setText(QStringLiteral("a note of my own"));
        // Longer than the 300 ms delay, so the clearing has had its chance to run by the time the
        // clipboard is compared.
        QTest::qWait(500);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a note of my own"));

        typeCode(page->enrolCodeField(), QStringLiteral("12345"));
        QTest::mouseClick(page->enrolVerifyButton(), Qt::LeftButton);
        // The length is checked on the page, so the message is there at once.
        QCOMPARE(page->enrolErrorLabel()->text(), QStringLiteral("Please enter the 6-digit code."));

        typeCode(page->enrolCodeField(), wrongCode(secret));
        QTest::mouseClick(page->enrolVerifyButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(page->enrolErrorLabel()->text(), QStringLiteral("The authenticator code is wrong. Enter the current code."));
        QCOMPARE(page->card(), TwoFactorAuthPage::Card::Enrol);
        // The same key is still shown after a wrong code, so an authenticator that already scanned
        // it goes on working.
        QCOMPARE(page->secretLabel()->text(), secret);

        // Uses the code of the step before, which leaves the current one for turning the
        // authenticator off further down.
        typeCode(page->enrolCodeField(), codeAt(secret, -1));
        QTest::keyClick(page->enrolCodeField()->input(), Qt::Key_Return);
        QTRY_COMPARE(page->enrolCodeField()->status(), OtpOrbitStatus::success);
        // The success state of the code field comes first, and the card changes after it.
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::Enabled);
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(page->enabledSinceLabel()->text(), QStringLiteral("Enabled since ") + QDate::currentDate().toString(Qt::ISODate));
        // Confirming the first code raises this device's session to the second level as well.
        QCOMPARE(m_bed.device().auth().currentSession()->aal(), QStringLiteral("aal2"));
        QCOMPARE(runTask(m_bed.device().auth().mfa().listFactors()).totp.size(), 1);

        QTest::mouseClick(page->disableButton(), Qt::LeftButton);
        // Asking for the removal opens a card and waits for nothing, so it can be compared at
        // once.
        QCOMPARE(page->card(), TwoFactorAuthPage::Card::Removal);
        QTest::mouseClick(page->removalCancelButton(), Qt::LeftButton);
        // Cancelling leads back to the Enabled card; the factor is not touched.
        QCOMPARE(page->card(), TwoFactorAuthPage::Card::Enabled);
        QTest::mouseClick(page->disableButton(), Qt::LeftButton);
        typeCode(page->removalCodeField(), QStringLiteral("1234"));
        QTest::mouseClick(page->removalConfirmButton(), Qt::LeftButton);
        QCOMPARE(page->removalErrorLabel()->text(), QStringLiteral("Please enter the 6-digit code."));
        typeCode(page->removalCodeField(), codeAt(secret, 0));
        QTest::mouseClick(page->removalConfirmButton(), Qt::LeftButton);
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::Disabled);
        QTRY_VERIFY(!page->isBusy());
        // The full list is checked and not just totp, so a factor left half enrolled would be
        // found too.
        QCOMPARE(runTask(m_bed.device().auth().mfa().listFactors()).all.size(), 0);
        // The password alone is enough again.
        QVERIFY(canSignIn(email, QStringLiteral("secret-pass")));
    }

    void cancelledEnrolmentRemovesFactor()
    {
        signedInMember();
        auto page = shown(std::make_unique<TwoFactorAuthPage>(), kPageSize);
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::Disabled);
        QTest::mouseClick(page->enableButton(), Qt::LeftButton);
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::Enrol);
        // The service has the factor as soon as the key is shown, before any code was entered.
        // This is why cancelling has something to remove.
        QCOMPARE(runTask(m_bed.device().auth().mfa().listFactors()).all.size(), 1);
        QTest::mouseClick(page->enrolCancelButton(), Qt::LeftButton);
        QCOMPARE(page->card(), TwoFactorAuthPage::Card::Disabled);  // at once, before the removal ends
        // The key does not stay in the hidden label.
        QVERIFY(page->secretLabel()->text().isEmpty());
        // The removal runs on after the card has changed, so the list is asked again until it is
        // empty.
        QTRY_COMPARE(runTask(m_bed.device().auth().mfa().listFactors()).all.size(), 0);
    }

    // A factor list that could not be read is not "Disabled": the load error and a retry show.
    void enrolmentWithoutNetwork()
    {
        signedInMember();
        // One request loses its connection instead of getting an error status, which is how a
        // broken network looks to the page.
        DevBackend::Fault drop;
        drop.count = 1;
        drop.dropConnection = true;
        // Set before the page opens, so the drop hits the first reading of the factors.
        m_bed.server().injectFault(QStringLiteral("/auth/v1/"), drop);
        auto page = shown(std::make_unique<TwoFactorAuthPage>(), kPageSize);
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::LoadFailed);
        QCOMPARE(page->loadErrorLabel()->text(),
                 QStringLiteral("Load error: Can't reach the server. Check the internet connection and try again."));
        // The error is shown in the card, and not a second time in the bar.
        QVERIFY(barText(page.get()).isEmpty());
        // The one drop is used up, so the retry gets through.
        QTest::mouseClick(page->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(page->card(), TwoFactorAuthPage::Card::Disabled);
        QVERIFY(!page->loadErrorLabel()->isVisible());
        // The same fault again, this time for the request that starts the enrolment.
        m_bed.server().injectFault(QStringLiteral("/auth/v1/"), drop);
        QTest::mouseClick(page->enableButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->isBusy());
        // Here the bar carries the message, because the card underneath remains valid.
        QVERIFY(!barText(page.get()).isEmpty());
        // A start that failed leads back to Disabled and not to an Enrol card without a key.
        QCOMPARE(page->card(), TwoFactorAuthPage::Card::Disabled);
    }

    void qrCodeOfUri()
    {
        const QString uri = QStringLiteral("otpauth://totp/Tolvane:a%40b.co?secret=JBFHX9CSUMMI2IFV&issuer=Tolvane");
        // The size covers the whole picture with its margin, so the result is 180 by 180 pixels
        // however many modules the text needs.
        const QImage image = QrCodeImage::render(uri, TwoFactorAuthPage::kQrSize, TwoFactorAuthPage::kQrMargin);
        QCOMPARE(image.size(), QSize(180, 180));
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));    // quiet margin
        // The finder pattern has a dark corner, so this pixel just inside the margin must be
        // black. Together with the white one above it fixes where the code begins.
        QCOMPARE(image.pixelColor(12, 12), QColor(Qt::black));  // finder pattern corner
        // The smallest QR code has 21 modules a side.
        QVERIFY(QrCodeImage::moduleCount(uri) >= 21);
        // Nothing to encode gives a null image, not a blank square.
        QVERIFY(QrCodeImage::render(QString(), 180, 10).isNull());
    }

    // ---- Account profile ----

    void profileHeader_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chip");
        // The rows set a name without a position against a position without a name, so both
        // fallbacks of the header are covered.
        QTest::newRow("admin with a name") << "admin" << "" << "Daw Mya" << "Admin";
        QTest::newRow("staff with a position, no name") << "staff" << "Cashier" << "" << "Staff";
    }
    void profileHeader()
    {
        QFETCH(QString, role);
        QFETCH(QString, position);
        QFETCH(QString, name);
        QFETCH(QString, chip);
        const QString email = signedInMember();
        // The name is stored before the page is opened, so it has to arrive with the page's first
        // load.
        if (!name.isEmpty())
            runTask(m_bed.device().auth().backend()->rpc(QStringLiteral("update_own_profile"), {{QStringLiteral("p_full_name"), name}}));
        auto stack = accountStack(accessOf(role, position));
        AccountProfilePage* page = account(*stack);
        QCOMPARE(page->nameLabel()->text(), name.isEmpty() ? QStringLiteral("No name set") : name);
        QCOMPARE(page->emailLabel()->text(), email);
        // Without a name the initial comes from the address: one that starts with "member" gives
        // "M".
        QCOMPARE(page->avatar()->initial(), (name.isEmpty() ? email : name).left(1).toUpper());
        QCOMPARE(page->roleChip()->text(), chip);
        QCOMPARE(page->positionChip()->isVisible(), !position.isEmpty());
        // The member was created during this test, so the date is today's.
        QCOMPARE(page->memberSinceLabel()->text(), QStringLiteral("Member since ") + QDate::currentDate().toString(Qt::ISODate));
        // The tiles are addressed by position in these tests: 0 opens the e-mail change, 1 the
        // password change, 2 the authenticator page, 3 the sign-out everywhere and 4 the deletion
        // request.
        QCOMPARE(page->tile(2)->subtitle(), QStringLiteral("Disabled"));
        QVERIFY(!page->avatarPath());
    }

    void editName()
    {
        signedInMember();
        auto stack = accountStack(accessOf(QStringLiteral("admin")));
        AccountProfilePage* page = account(*stack);
        // Opens the dialog, replaces the name and closes it in one of two ways: with Return when
        // button is "enter", otherwise by clicking the button of that object name. It returns
        // after the dialog has gone, so calls can follow one another.
        auto rename = [&](const QString& text, const char* button) {
            QTest::mouseClick(page->editNameButton(), Qt::LeftButton);
            QTRY_VERIFY(dialogButton(page, "saveButton"));
            auto* field = openOverlay(page)->findChild<QLineEdit*>(QStringLiteral("fullNameField"));
            // keyClicks() adds to what is in the field, so an old name has to be removed first.
            field->clear();
            QTest::keyClicks(field, text);
            if (QByteArray(button) == "enter")
                QTest::keyClick(field, Qt::Key_Return);
            else
                QTest::mouseClick(dialogButton(page, button), Qt::LeftButton);
            QTRY_VERIFY(!openOverlay(page));
        };
        // The blanks at both ends are cut before the name is sent and shown.
        rename(QStringLiteral("  U Ba  "), "saveButton");
        QTRY_COMPARE(page->nameLabel()->text(), QStringLiteral("U Ba"));
        QCOMPARE(profileRow().value(QStringLiteral("full_name")).toString(), QStringLiteral("U Ba"));

        // The count starts after the first rename, whose update must not be included.
        m_bed.server().clearRequests();
        rename(QStringLiteral("U Ba"), "enter");  // unchanged: nothing sent
        rename(QStringLiteral("Someone"), "cancelButton");
        // Covers both calls above: the unchanged name and the cancelled dialog.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/rest/v1/rpc/update_own_profile")), 0);
        QCOMPARE(page->fullName(), QStringLiteral("U Ba"));

        rename(QString(), "saveButton");  // an empty name is sent as well
        QTRY_COMPARE(page->nameLabel()->text(), QStringLiteral("No name set"));
        // An empty text and a null both read as an empty string here, so this checks that the old
        // name is gone and not which of the two was stored.
        QCOMPARE(profileRow().value(QStringLiteral("full_name")).toString(), QString());
    }

    // Follows one member's photo through its life: none, a large PNG, a JPEG in its place, two
    // failures that must keep the JPEG, and the removal. After each step the storage is checked
    // along with the page, because a photo is both a file and a path in the profile.
    void avatarChosenReplacedRemoved()
    {
        signedInMember();
        QTemporaryDir pictures;
        const QString big = pictures.filePath(QStringLiteral("Holiday.PNG"));
        const QString small = pictures.filePath(QStringLiteral("me.jpeg"));
        const QString notPicture = pictures.filePath(QStringLiteral("notes.png"));
        // The third file has a picture's name and no picture inside, so it passes a check of the
        // name and fails when it is read.
        for (const auto& [path, bytes] : {std::pair{big, pictureBytes(2400, 1600, "PNG")}, std::pair{small, pictureBytes(300, 300, "JPEG")},
                                          std::pair{notPicture, QByteArray("not a picture")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QString next;
        // Stands in for the file dialog and returns what next holds at the time of the click. It
        // is kept by reference, so choose() can change the file for each call.
        AccountProfilePage::setImagePicker([&next](QWidget*) { return next; });
        auto stack = accountStack(accessOf(QStringLiteral("staff")));
        AccountProfilePage* page = account(*stack);
        // Returns when the dialog is closed, at which point the upload may still be running;
        // callers wait for its result themselves.
        auto choose = [&](const QString& file) {
            next = file;
            QTest::mouseClick(page->avatar(), Qt::LeftButton);
            QTRY_VERIFY(dialogButton(page, "choosePhoto"));
            QTest::mouseClick(dialogButton(page, "choosePhoto"), Qt::LeftButton);
            QTRY_VERIFY(!openOverlay(page));
        };

        // Without a photo the dialog has no "Remove Photo".
        QTest::mouseClick(page->avatar(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(page, "cancelButton"));
        // Checked once the dialog is known to be open, since dialogButton() also answers null when
        // there is none.
        QVERIFY(!dialogButton(page, "removePhoto"));
        QTest::mouseClick(dialogButton(page, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!openOverlay(page));

        choose(big);
        QTRY_VERIFY(page->avatarPath());
        // The path alone is not the end of the work, so the page must be idle before the next
        // step.
        QTRY_VERIFY(!page->isPhotoBusy());
        const QString first = *page->avatarPath();
        // The file lies in a folder named after the member's id, and the extension is in lower
        // case although the chosen file ends in ".PNG".
        QVERIFY2(first.startsWith(QStringLiteral("profile/%1/avatar_").arg(m_userId)) && first.endsWith(QStringLiteral(".png")), qPrintable(first));
        QCOMPARE(profileRow().value(QStringLiteral("avatar_path")).toString(), first);
        const QImage uploaded = QImage::fromData(runTask(m_bed.device().auth().backend()->download(AccountProfilePage::kBucket, first)));
        // The longer side is brought to 1080: 2400 by 1600 times 0.45 gives 1080 by 720, so the
        // proportions are kept.
        QCOMPARE(uploaded.size(), QSize(1080, 720));  // scaled down to fit, re-encoded
        QTRY_VERIFY(!page->avatar()->image().isNull());

        choose(small);
        // The path still holds the first photo until the new one is stored, so the wait is for a
        // change and not for a value.
        QTRY_VERIFY(page->avatarPath() != first);
        QTRY_VERIFY(!page->isPhotoBusy());
        const QString second = *page->avatarPath();
        // A file ending in ".jpeg" is stored with the short extension.
        QVERIFY(second.endsWith(QStringLiteral(".jpg")));
        QVERIFY(second != first);
        QVERIFY(stored(second));
        // The old file is removed only when the new one is in place, so this may take a moment
        // longer.
        QTRY_VERIFY(!stored(first));  // the replaced photo left the storage

        choose(notPicture);
        QTRY_VERIFY(!barText(page).isEmpty());
        QVERIFY(!page->isPhotoBusy());
        QVERIFY2(barText(page).startsWith(QStringLiteral("Could not update photo: ")), qPrintable(barText(page)));
        // A file that cannot be read leaves the current photo as it was.
        QCOMPARE(*page->avatarPath(), second);

        // The file of an upload whose profile update failed does not stay behind.
        DevBackend::Fault fault;
        fault.status = 500;
        fault.message = QStringLiteral("profile store down");
        // The fault hits the profile update and not the upload, so by then the new file is already
        // in the storage.
        m_bed.server().injectFault(QStringLiteral("/rest/v1/rpc/update_own_profile"), fault);
        choose(small);
        QTRY_VERIFY(barText(page).contains(QStringLiteral("profile store down")));
        QTRY_VERIFY(!page->isPhotoBusy());
        // The page goes on showing the photo that the profile still names.
        QCOMPARE(*page->avatarPath(), second);
        const QString folder = QStringLiteral("profile/%1/").arg(m_userId);
        // One file is left in the member's folder, the second photo. The upload that found no
        // place in the profile has been removed.
        QTRY_COMPARE(runTask(m_bed.device().auth().backend()->list(AccountProfilePage::kBucket, folder)).size(), 1);

        QTest::mouseClick(page->avatar(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(page, "removePhoto"));
        QTest::mouseClick(dialogButton(page, "removePhoto"), Qt::LeftButton);
        QTRY_VERIFY(!page->avatarPath());
        QTRY_VERIFY(!page->isPhotoBusy());
        // Removing writes a null, so the profile does not point to a file that is gone.
        QVERIFY(profileRow().value(QStringLiteral("avatar_path")).isNull());
        QVERIFY(!stored(second));
        QVERIFY(page->avatar()->image().isNull());
    }

    void avatarKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("upper-case PNG") << "A.PNG" << "png" << "image/png";
        QTest::newRow("jpeg") << "b.jpeg" << "jpg" << "image/jpeg";
        QTest::newRow("webp") << "c.webp" << "webp" << "image/webp";
        // A format not listed above is stored as JPEG, so its name and content type change with
        // it.
        QTest::newRow("anything else") << "d.heic" << "jpg" << "image/jpeg";
    }
    void avatarKinds()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, contentType);
        // The kind is derived from the file name alone and does not need the file's bytes.
        const AvatarEncoding kind = AvatarEncoding::kindOf(name);
        QCOMPARE(kind.extension, extension);
        QCOMPARE(kind.contentType, contentType);
        // The bytes are BMP in every row, so the picture has to be decoded by its content and
        // written anew in the format that the name asks for.
        const AvatarEncoding encoded = AvatarEncoding::encode(name, pictureBytes(40, 30, "BMP"));
        QVERIFY(!QImage::fromData(encoded.bytes).isNull());
        // A picture smaller than the limit keeps its size; it is not enlarged.
        QCOMPARE(QImage::fromData(encoded.bytes).size(), QSize(40, 30));
    }

    void signOutEverywhere()
    {
        const QString email = signedInMember();
        // A second session of the same member. It is the one that shows whether the sign-out
        // reached beyond the device in use.
        AuthTestDevice other(m_bed.server().url(), m_bed.server().key(), false);
        runTask(other.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
        auto stack = accountStack(accessOf(QStringLiteral("admin")));
        AccountProfilePage* page = account(*stack);

        // Cancelled, and dismissed by a click outside: nobody is signed out.
        QTest::mouseClick(page->tile(3), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(page, "cancelButton"));
        QTest::mouseClick(dialogButton(page, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!openOverlay(page));
        QTest::mouseClick(page->tile(3), Qt::LeftButton);
        QTRY_VERIFY(openOverlay(page));
        QTest::qWait(300);
        // A point near the corner of the overlay, outside the dialog that lies in it.
        QTest::mouseClick(openOverlay(page), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!openOverlay(page));
        // Neither way of leaving the dialog may have sent a sign-out.
        QCOMPARE(m_bed.server().requestCount(QStringLiteral("/auth/v1/logout")), 0);
        QVERIFY(m_bed.device().hasSession());

        QTest::mouseClick(page->tile(3), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(page, "signOutAllButton"));
        QTest::mouseClick(dialogButton(page, "signOutAllButton"), Qt::LeftButton);
        // This device loses its session too, and not just the others.
        QTRY_VERIFY(!m_bed.device().hasSession());
        // The other device's session ended too: its refresh token is refused.
        QVERIFY(failureOf([&] { runTask(other.auth().refreshSession()); }));
    }

    void deletionRequest_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("opening");
        // An admin is told about the deletion of the shop, a staff member about being removed by
        // the admin, so the role decides the text.
        QTest::newRow("admin") << "admin" << "Deleting a shop account permanently removes the shop";
        QTest::newRow("staff") << "staff" << "Your shop admin can remove you from Staff Management";
    }
    void deletionRequest()
    {
        QFETCH(QString, role);
        QFETCH(QString, opening);
        signedInMember();
        auto stack = accountStack(accessOf(role));
        AccountProfilePage* page = account(*stack);
        // Cleared after the page has loaded, so the count at the end covers the dialog alone.
        m_bed.server().clearRequests();
        QTest::mouseClick(page->tile(4), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(page, "contactSupportButton"));
        auto* text = openOverlay(page)->findChild<QLabel*>(QStringLiteral("deletionText"));
        QVERIFY(text->text().startsWith(opening));
        auto* address = openOverlay(page)->findChild<QLabel*>(QStringLiteral("deletionAddress"));
        // Holds with an empty address as well, since the text then ends after the opening words.
        // Whether the line is shown is checked separately below.
        QVERIFY(address->text().startsWith(QStringLiteral("You can also send the request from ") + BuildConfig::accountDeletionUrl()));
        // isVisibleTo() asks about the label within the dialog, whatever the state of the window
        // around it.
        QCOMPARE(address->isVisibleTo(openOverlay(page)), !BuildConfig::accountDeletionUrl().isEmpty());
        QTest::qWait(400);
        saveScreenshot(stack.get(), QStringLiteral("account_deletion_%1_en").arg(role));
        // Emptied first, so a text found after the click must come from it.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(dialogButton(page, "contactSupportButton"), Qt::LeftButton);
        // What is expected depends on how the build is configured: with a messenger and a handle
        // the handle is copied and a message says so, and without a messenger neither happens.
        if (SupportContactSheet::messengerConfigured() && !BuildConfig::supportMessengerHandle().isEmpty()) {
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), BuildConfig::supportMessengerHandle());
            QTRY_COMPARE(barText(page), QStringLiteral("Telegram username copied"));
        } else if (!SupportContactSheet::messengerConfigured()) {
            // No messenger in this build: nothing copied, no message claiming a copy.
            QTest::qWait(50);
            QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
            QVERIFY(barText(page).isEmpty());
        }
        // Asking for help is done without the backend: the dialog itself deletes nothing and sends
        // nothing.
        QCOMPARE(m_bed.server().requests().size(), 0);
    }

    // The pages open above the account page and close back to it; the two-factor page's
    // closing reloads the tile.
    void accountNavigation()
    {
        const QString email = signedInMember();
        auto stack = accountStack(accessOf(QStringLiteral("admin")));
        AccountProfilePage* page = account(*stack);

        QTest::mouseClick(page->tile(1), Qt::LeftButton);
        auto* password = qobject_cast<ChangePasswordPage*>(stack->topPage());
        // The cast gives null if another page lies on top, so this check also names the page that
        // the tile should open.
        QVERIFY(password);
        QTest::mouseClick(password->backButton(), Qt::LeftButton);
        // Closing a page may take a moment, so the depth is waited for before the next tile is
        // clicked.
        QTRY_COMPARE(stack->depth(), 1);

        QTest::mouseClick(page->tile(0), Qt::LeftButton);
        QVERIFY(qobject_cast<ChangeEmailPage*>(stack->topPage()));
        QTest::mouseClick(qobject_cast<ChangeEmailPage*>(stack->topPage())->backButton(), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 1);

        QTest::mouseClick(page->tile(2), Qt::LeftButton);
        auto* twoFactor = qobject_cast<TwoFactorAuthPage*>(stack->topPage());
        QVERIFY(twoFactor);
        // The factor is added behind the open page. The account page cannot have learned of it
        // from there, so the tile can change only through the reload on closing.
        enrolAuthenticator(email);
        QTest::mouseClick(twoFactor->backButton(), Qt::LeftButton);
        QTRY_COMPARE(stack->depth(), 1);
        QTRY_COMPARE(page->tile(2)->subtitle(), QStringLiteral("Enabled"));
    }

    // ---- Screenshots of every page in both languages ----

    void screenshots_data() { SignInTestBed::addLanguageRows(); }
    void screenshots()
    {
        QFETCH(QString, language);
        const QString email = signedInMember();
        runTask(m_bed.device().auth().backend()->rpc(QStringLiteral("update_own_profile"), {{QStringLiteral("p_full_name"), QStringLiteral("Daw Mya Mya")}}));
        // Set before the pages are made, so they are built in that language from the start.
        setLanguage(language);
        auto stack = accountStack(accessOf(QStringLiteral("admin"), QStringLiteral("Owner")));
        saveScreenshot(stack.get(), QStringLiteral("account_profile_%1").arg(language));
        QTest::mouseClick(account(*stack)->tile(3), Qt::LeftButton);
        QTest::qWait(400);
        saveScreenshot(stack.get(), QStringLiteral("account_sign_out_all_%1").arg(language));
        // Closed through the overlay itself, so no button has to be found and no action is set
        // off.
        openOverlay(stack.get())->close();
        QTRY_VERIFY(!openOverlay(stack.get()));
        QTest::mouseClick(account(*stack)->tile(4), Qt::LeftButton);
        QTest::qWait(400);
        saveScreenshot(stack.get(), QStringLiteral("account_deletion_%1").arg(language));
        openOverlay(stack.get())->close();
        QTRY_VERIFY(!openOverlay(stack.get()));

        auto password = shown(std::make_unique<ChangePasswordPage>(), kPageSize);
        typeInto(password->currentField(), QStringLiteral("secret-pass"));
        // Three characters are too few, so the picture shows the form with its error.
        typeInto(password->newField(), QStringLiteral("abc"));
        QTest::mouseClick(password->submitButton(), Qt::LeftButton);
        saveScreenshot(password.get(), QStringLiteral("change_password_%1").arg(language));

        auto emailPage = shown(std::make_unique<ChangeEmailPage>(), kPageSize);
        QTRY_COMPARE(emailPage->secondFactor()->state(), SecondFactorCheck::State::Known);
        // The address has no dot after the @, so this picture too shows an error and nothing is
        // sent.
        typeInto(emailPage->newEmailField(), QStringLiteral("new@example"));
        typeInto(emailPage->passwordField(), QStringLiteral("secret-pass"));
        QTest::mouseClick(emailPage->continueButton(), Qt::LeftButton);
        saveScreenshot(emailPage.get(), QStringLiteral("change_email_%1").arg(language));
        // A valid address now replaces the refused one; the password typed before is still in its
        // field.
        typeInto(emailPage->newEmailField(), QStringLiteral("shot%1@example.com").arg(m_serial));
        QTest::mouseClick(emailPage->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(emailPage->isCodeStep());
        // Two of six digits, so the picture shows a partly filled code entry.
        typeCode(emailPage->codeStep()->codeField(), QStringLiteral("12"));
        saveScreenshot(emailPage.get(), QStringLiteral("change_email_code_%1").arg(language));

        auto twoFactor = shown(std::make_unique<TwoFactorAuthPage>(), kPageSize);
        QTRY_COMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Disabled);
        saveScreenshot(twoFactor.get(), QStringLiteral("two_factor_disabled_%1").arg(language));
        QTest::mouseClick(twoFactor->enableButton(), Qt::LeftButton);
        QTRY_COMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Enrol);
        saveScreenshot(twoFactor.get(), QStringLiteral("two_factor_enrol_%1").arg(language));
        const QString secret = twoFactor->secretLabel()->text();
        // The key has to be read from the card while it is shown, because the codes are made from
        // it.
        typeCode(twoFactor->enrolCodeField(), codeAt(secret, -1));
        QTest::mouseClick(twoFactor->enrolVerifyButton(), Qt::LeftButton);
        QTRY_COMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Enabled);
        // The card changes before the page has finished its work, and the picture should show the
        // page at rest.
        QTRY_VERIFY(!twoFactor->isBusy());
        saveScreenshot(twoFactor.get(), QStringLiteral("two_factor_enabled_%1").arg(language));
        QTest::mouseClick(twoFactor->disableButton(), Qt::LeftButton);
        saveScreenshot(twoFactor.get(), QStringLiteral("two_factor_removal_%1").arg(language));
        Q_UNUSED(email);
    }

    // The authenticator page's cards and the e-mail change's code step in every form, with the
    // code entries' length check showing.
    void codePageShots()
    {
        signedInMember();
        auto emailPage = shown(std::make_unique<ChangeEmailPage>(), kPageSize);
        QTRY_COMPARE(emailPage->secondFactor()->state(), SecondFactorCheck::State::Known);
        typeInto(emailPage->newEmailField(), QStringLiteral("shot%1@example.com").arg(m_serial));
        typeInto(emailPage->passwordField(), QStringLiteral("secret-pass"));
        QTest::mouseClick(emailPage->continueButton(), Qt::LeftButton);
        QTRY_VERIFY(emailPage->isCodeStep());
        typeCode(emailPage->codeStep()->codeField(), QStringLiteral("12"));
        QTest::mouseClick(emailPage->codeStep()->verifyButton(), Qt::LeftButton);
        // Compared without waiting, since a code of two digits is refused on the page itself.
        QCOMPARE(emailPage->codeStep()->codeField()->status(), OtpOrbitStatus::error);
        // Gives the field time to settle after the error before the pictures are taken.
        QTest::qWait(600);
        savePageShots(emailPage.get(), QStringLiteral("code_change_email"));

        auto twoFactor = shown(std::make_unique<TwoFactorAuthPage>(), kPageSize);
        QTRY_COMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Disabled);
        savePageShots(twoFactor.get(), QStringLiteral("code_two_factor_disabled"));
        QTest::mouseClick(twoFactor->enableButton(), Qt::LeftButton);
        QTRY_COMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Enrol);
        // The page must be idle, or the code typed next might meet a field that is not ready.
        QTRY_VERIFY(!twoFactor->isBusy());
        typeCode(twoFactor->enrolCodeField(), QStringLiteral("12"));
        QTest::mouseClick(twoFactor->enrolVerifyButton(), Qt::LeftButton);
        QCOMPARE(twoFactor->enrolCodeField()->status(), OtpOrbitStatus::error);
        QTest::qWait(600);
        savePageShots(twoFactor.get(), QStringLiteral("code_two_factor_enrol"));
        // The two digits from before are replaced by the full code, which also shows that the
        // entry recovers from its error.
        typeCode(twoFactor->enrolCodeField(), codeAt(twoFactor->secretLabel()->text(), 0));
        QTest::mouseClick(twoFactor->enrolVerifyButton(), Qt::LeftButton);
        QTRY_COMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Enabled);
        QTRY_VERIFY(!twoFactor->isBusy());
        // The message bar lies over the page for some seconds. The long limit lets it go away by
        // itself, so that it is not in the pictures.
        QTRY_VERIFY_WITH_TIMEOUT(barText(twoFactor.get()).isEmpty(), 15000);
        savePageShots(twoFactor.get(), QStringLiteral("code_two_factor_enabled"));
        QTest::mouseClick(twoFactor->disableButton(), Qt::LeftButton);
        QCOMPARE(twoFactor->card(), TwoFactorAuthPage::Card::Removal);
        // One digit is enough to bring up the length error on the removal card; the factor stays
        // in place.
        typeCode(twoFactor->removalCodeField(), QStringLiteral("1"));
        QTest::mouseClick(twoFactor->removalConfirmButton(), Qt::LeftButton);
        QCOMPARE(twoFactor->removalCodeField()->status(), OtpOrbitStatus::error);
        QTest::qWait(600);
        savePageShots(twoFactor.get(), QStringLiteral("code_two_factor_removal"));
    }
};

TOLVANE_TEST_MAIN(TstAccountPages)
#include "tst_account_pages.moc"
