/*
 * Runs the two-step change of the sign-in address as coroutines on one page. submitEmail() checks
 * the fields, hands the request to SecondFactorCheck::changeUser() and, on success, switches to
 * the code step; verifyCode() then confirms the code and calls saveToProfile(). m_busy admits one
 * of these flows at a time, m_onCodeStep decides which of the two may start, and m_codeAccepted
 * remembers that the code has been used. refresh() derives the e-mail step's display from these
 * fields, so it has to follow a change to them. The page can be destroyed during an await, so each
 * flow tests a QPointer before it touches a member again.
 */
#include "features/account/change_email_page.h"

#include "data/failure_words.h"
#include "features/account/second_factor_check.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "platform/backend/backend_client.h"
#include "shop/account/account_session.h"
#include "shop/account/email_pattern.h"
#include "views/auth_failure_text.h"
#include "views/email_code_step.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/password_eye.h"
#include "widgets/resend_code_button.h"
#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoroTimer>

ChangeEmailPage::ChangeEmailPage(QWidget* parent)
    : AuthPageFrame(true, Background::Plain, parent), m_emailStep(new QWidget(this)),
      m_codeStep(new EmailCodeStep(OtpType::EmailChange, this)),
      m_check(new SecondFactorCheck(QStringLiteral("changeEmail.checkMfa"), this))
{
    setObjectName(QStringLiteral("changeEmailPage"));
    alignTop();
    m_emailStep->setAttribute(Qt::WA_TranslucentBackground);
    auto* step = new QVBoxLayout(m_emailStep);
    step->setContentsMargins(0, 0, 0, 0);
    step->setSpacing(12);
    m_intro = new WrapLabel(m_emailStep);
    m_intro->setProperty("role", "muted");
    m_intro->setWordWrap(true);
    m_newEmail = new QLineEdit(m_emailStep);
    m_newEmail->setObjectName(QStringLiteral("newEmail"));
    m_newEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    AppInputDecoration::Options mail;
    mail.prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Mail};
    appDialogInput(m_newEmail, Tx{"New Email", "အီးမေးလ်အသစ်"}, mail);
    m_password = new QLineEdit(m_emailStep);
    m_password->setObjectName(QStringLiteral("currentPassword"));
    m_password->setProperty("autofillHint", QStringLiteral("password"));
    m_eye = PasswordEye::attach({{m_password, Tx{"Current Password", "လက်ရှိစကားဝှက်"}}});
    m_authNote = new WrapLabel(m_emailStep);
    m_authNote->setWordWrap(true);
    m_authCode = new OtpOrbitField(m_emailStep, false);
    m_authCode->setObjectName(QStringLiteral("authenticatorCode"));
    m_authCode->setSuccessLabel(Tx{"Verified successfully", "အတည်ပြုပြီးပါပြီ"});
    m_errorLine = new WrapLabel(m_emailStep);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setProperty("role", "error");
    m_errorLine->setWordWrap(true);
    m_continue = new BusyButton(m_emailStep);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setProperty("kind", "primary");
    m_continue->setMinimumHeight(48);
    for (QWidget* w : std::initializer_list<QWidget*>{m_intro, m_newEmail, m_password, m_authNote, m_authCode, m_errorLine, m_continue})
        step->addWidget(w);
    // Both steps sit in the same column, and refresh() shows one and hides the other.
    column()->addWidget(m_emailStep);
    column()->addWidget(m_codeStep);
    column()->addStretch();

    connect(m_newEmail, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    // Return in the password field, a completed authenticator code and the button share this one
    // entry, so they all obey the same busy test.
    auto submitUnlessBusy = [this] {
        if (!m_busy)
            submitEmail();
    };
    connect(m_password, &QLineEdit::returnPressed, this, submitUnlessBusy);
    connect(m_authCode, &OtpOrbitField::submitted, this, submitUnlessBusy);
    connect(m_continue, &QPushButton::clicked, this, submitUnlessBusy);
    connect(m_codeStep, &EmailCodeStep::verifyRequested, this, [this] {
        if (!m_busy)
            verifyCode();
    });
    // The check reports both its start and its end; the authenticator field appears once a factor
    // id is known.
    connect(m_check, &SecondFactorCheck::changed, this, [this] { refresh(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // This comes last because run() emits changed() before its first await, and the refresh() that
    // follows uses the widgets created above.
    m_check->run();
}

void ChangeEmailPage::retranslate()
{
    setTitle(Tx{"Change Email", "အီးမေးလ် ပြောင်းရန်"});
    m_intro->setText(Tx{"Enter your new email and current password to continue.",
                        "ဆက်လုပ်ရန် သင့်အီးမေးလ်အသစ်နှင့် လက်ရှိစကားဝှက်ကို ထည့်ပါ။"});
    m_authNote->setText(Tx{"Two-factor authentication is on - enter the current code from your authenticator app.",
                           "Two-factor authentication ဖွင့်ထားပါတယ် - Authenticator app ထဲက လက်ရှိ code ကို ထည့်ပါ။"});
    m_continue->setText(Tx{"CONTINUE", "ဆက်လုပ်ရန်"});
    refresh();
}

void ChangeEmailPage::refresh()
{
    m_emailStep->setVisible(!m_onCodeStep);
    m_codeStep->setVisible(m_onCodeStep);
    const bool hasFactor = m_check->factorId().has_value();
    m_authNote->setVisible(hasFactor);
    m_authCode->setVisible(hasFactor);
    // Busy wins over an error, and an error over plain entry, so a running request never shows the
    // state of the attempt before it.
    m_authCode->setStatus(m_busy ? OtpOrbitStatus::verifying : !m_error ? OtpOrbitStatus::entry : OtpOrbitStatus::error);
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error ? m_error->text() : QString());
    // verifyCode() sets m_busy as well, but it shows its progress through the code step, so the
    // button of the hidden step stays idle.
    m_continue->setBusy(m_busy && !m_onCodeStep);
}

QCoro::Task<> ChangeEmailPage::submitEmail()
{
    // Repeats the callers' busy test because this method is public and can be called directly.
    if (m_busy || m_onCodeStep)
        co_return;
    QPointer<ChangeEmailPage> self(this);
    const QString password = m_password->text();
    const QString newEmail = m_newEmail->text().trimmed();
    const QString accountEmail = AccountSession::email();
    // Failures from the checks and from the request both end here. It uses the page itself, so
    // after an await it may run only once self has been tested.
    auto stop = [this](const Tx& message) {
        m_error = message;
        refresh();
    };
    // The checks below return before m_busy is set, so a refused form stays open for correction.
    // The address was trimmed, so one made only of spaces counts as empty; the password is taken
    // as typed.
    if (password.isEmpty() || newEmail.isEmpty())
        co_return stop(Tx{"Please fill in both fields.", "ဘောက်စ်နှစ်ခုလုံးကို ဖြည့်ပေးပါ။"});
    if (!EmailPattern::matches(newEmail))
        co_return stop(Tx{"Please enter a valid email address.", "မှန်ကန်သော အီးမေးလ်လိပ်စာ ထည့်ပါ။"});
    if (accountEmail.isEmpty())
        co_return stop(Tx{"Could not find your account email.", "သင့်အကောင့်၏ အီးမေးလ်ကို ရှာမတွေ့ပါ။"});
    // Both sides are lowercased, so a new address that differs from the current one only in upper
    // and lower case is refused.
    if (newEmail.toLower() == accountEmail.toLower())
        co_return stop(Tx{"That's already your current email.", "အဲဒါ သင့်လက်ရှိအီးမေးလ်ဖြစ်နေပါပြီ။"});
    // Set before the first await, so a second submit that arrives while this one is suspended
    // returns at the top.
    m_busy = true;
    m_error.reset();
    refresh();
    AuthClient::UserChanges changes;
    changes.email = newEmail;
    const QString code = m_authCode->text().trimmed();
    const Tx otherPrefix{"Could not change email: ", "အီးမေးလ် ပြောင်း၍မရပါ: "};
    const std::optional<Tx> failed = co_await m_check->changeUser(accountEmail, password, code, changes, otherPrefix);
    // changeUser() also answers nullopt when the check object is gone. The check is a child of the
    // page, so self must be tested before nullopt may be read as success.
    if (!self)
        co_return;
    m_busy = false;
    if (failed)
        co_return stop(*failed);
    // From here submitEmail() returns at once and verifyCode() is allowed; nothing in this class
    // goes back to the e-mail step.
    m_onCodeStep = true;
    // The code step now holds the address. verifyCode() reads it back from there, so the code and
    // the profile update use the submitted value and not the text of the hidden field.
    m_codeStep->setEmail(newEmail);
    m_codeStep->resendButton()->startCooldown();
    refresh();
}

// Tries the profile update up to kProfileAttempts times and answers nullopt as soon as one attempt
// succeeds. The wait grows with the attempt: 1000 * 1 = 1000 ms after the first failure, 1000 * 2
// = 2000 ms after the second, and none after the third, whose error becomes the answer. The
// address is taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<QString>> ChangeEmailPage::saveToProfile(QString email)
{
    QPointer<ChangeEmailPage> self(this);
    std::exception_ptr error;
    for (int attempt = 1; attempt <= kProfileAttempts; ++attempt) {
        // Cleared for each attempt, otherwise a success after a failure would still be answered as
        // the old failure.
        error = nullptr;
        try {
            BackendClient* backend = &AccountSession::backend();
            const QJsonObject args{{QStringLiteral("p_email"), email}};
            const QString function = QStringLiteral("update_own_profile");
            co_await backend->rpc(function, args);
        } catch (...) {
            // C++ does not allow co_await inside a catch block, so the error is kept here and the
            // wait follows outside it.
            error = std::current_exception();
        }
        // Also stops when the page is gone; verifyCode() tests its own pointer before it reads the
        // answer.
        if (!error || !self || attempt == kProfileAttempts)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(kProfileRetryMs * attempt));
        if (!self)
            break;
    }
    if (!error)
        co_return std::nullopt;
    const QString text = FailureWords::text(error);
    co_return text;
}

// Works in two phases, confirming the code and then saving the address to the profile. When only
// the second one failed, the next call finds m_codeAccepted set, skips the first phase and goes
// straight to saveToProfile().
QCoro::Task<> ChangeEmailPage::verifyCode()
{
    if (m_busy || !m_onCodeStep)
        co_return;
    QPointer<ChangeEmailPage> self(this);
    const QString newEmail = m_codeStep->email();
    std::optional<QString> code;
    if (!m_codeAccepted) {
        // Without a code the method returns before m_busy is set, so the step stays usable.
        code = m_codeStep->takeCode();
        if (!code)
            co_return;
    }
    m_busy = true;
    m_codeStep->setError(std::nullopt);
    m_codeStep->setVerifying(true);
    std::exception_ptr error;
    if (!m_codeAccepted) {
        try {
            AuthClient* auth = AuthClient::shared();
            if (!auth)
                throw StateError(QStringLiteral("The sign-in service is not available."));
            const QString typed = *code;
            co_await auth->verifyOtp(newEmail, typed, OtpType::EmailChange);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error) {
            // m_codeAccepted is still false here, so the next VERIFY takes a code from the field
            // again.
            m_busy = false;
            m_codeStep->setVerifying(false);
            m_codeStep->setError(AuthFailureText::authCallLineFor(error, Tx{"Verification failed: ", "အတည်ပြုခြင်း မအောင်မြင်ပါ: "}));
            co_return;
        }
        // The code is spent: from here on only the profile update is tried again.
        m_codeAccepted = true;
    }
    const std::optional<QString> failed = co_await saveToProfile(newEmail);
    if (!self)
        co_return;
    if (failed) {
        // Releasing m_busy lets VERIFY start another round of attempts; m_codeAccepted stays true,
        // so that round needs no code.
        m_busy = false;
        m_codeStep->setVerifying(false);
        const QString text = *failed;
        m_codeStep->setError(Tx(QStringLiteral("Your new email is confirmed, but your profile could not be updated: %1\nTap VERIFY to try again.").arg(text),
                                QString::fromUtf8("အီးမေးလ်အသစ်ကို အတည်ပြုပြီးပါပြီ၊ သို့သော် profile ကို အပ်ဒိတ်လုပ်၍မရပါ: %1\n"
                                                  "ထပ်ကြိုးစားရန် VERIFY ကို နှိပ်ပါ။").arg(text)));
        co_return;
    }
    // m_busy stays set during the pause that follows, so another VERIFY cannot start a second run
    // while the success state is on show.
    m_codeStep->setVerified(true);
    co_await QCoro::sleepFor(std::chrono::milliseconds(kSuccessPauseMs));
    if (!self)
        co_return;
    m_busy = false;
    TransientBar::show(this, Tx{"Email updated.", "အီးမေးလ် အပ်ဒိတ်လုပ်ပြီးပါပြီ။"}, TransientBar::Kind::Success);
    // Emitted last because a receiver may close the page in response, and nothing after it touches
    // a member.
    emit done(true);
}
