/*
 * Runs password recovery as a small state machine over m_busy, m_codeSent, m_verified and m_error.
 * The coroutines change these fields and call refresh(), which derives the visible step, the error
 * line, the code field's status and the busy buttons from them. sendCode() requests the code and
 * opens the code step; submit() verifies the code, sets the password and emits signedIn after a
 * pause; resendCode() keeps out of the busy state. After an await the page is touched only once a
 * QPointer has shown that it still exists.
 */
#include "features/auth/forgot_password_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/auth/email_input.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "shop/account/email_pattern.h"
#include "views/auth_failure_text.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/code_entry_parts.h"
#include "widgets/line_icons.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/password_eye.h"
#include "widgets/resend_code_button.h"
#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoroTimer>

namespace {
// The line starts hidden and refresh() shows it. Both steps carry one under the same object name,
// so errorLabel() is the way to get the one in use.
QLabel* errorLine(QWidget* parent)
{
    auto* label = new WrapLabel(parent);
    label->setObjectName(QStringLiteral("errorLine"));
    label->setProperty("role", "error");
    label->setWordWrap(true);
    label->hide();
    return label;
}

BusyButton* primaryButton(QWidget* parent, const char* name)
{
    auto* button = new BusyButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("kind", "primary");
    button->setMinimumHeight(48);
    return button;
}
}  // namespace

// Both steps are built at once and stacked in one column, so moving on is a matter of visibility.
// The e-mail field lives on while hidden, and submit() and resendCode() still read the address
// from it.
ForgotPasswordPage::ForgotPasswordPage(QWidget* parent) : AuthPageFrame(true, Background::Plain, parent)
{
    setObjectName(QStringLiteral("forgotPasswordPage"));
    // The e-mail step.
    m_emailStep = new QWidget(this);
    m_emailStep->setObjectName(QStringLiteral("emailStep"));
    auto* first = new QVBoxLayout(m_emailStep);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(12);
    m_title = new QLabel(m_emailStep);
    m_title->setProperty("role", "title");
    m_intro = new WrapLabel(m_emailStep);
    m_intro->setProperty("role", "muted");
    m_intro->setWordWrap(true);
    m_email = EmailInput::create(m_emailStep);
    m_emailError = errorLine(m_emailStep);
    m_send = primaryButton(m_emailStep, "sendCodeButton");
    first->addWidget(m_title);
    first->addWidget(m_intro);
    first->addWidget(m_email);
    first->addWidget(m_emailError);
    first->addWidget(m_send);

    // The code step.
    m_codeStep = new QWidget(this);
    m_codeStep->setObjectName(QStringLiteral("codeStep"));
    auto* second = new QVBoxLayout(m_codeStep);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(12);
    m_icon = new QLabel(m_codeStep);
    m_icon->setAlignment(Qt::AlignCenter);
    m_codeTitle = new QLabel(m_codeStep);
    m_codeTitle->setProperty("role", "title");
    m_codeTitle->setAlignment(Qt::AlignCenter);
    m_sentTo = new WrapLabel(m_codeStep);
    m_sentTo->setProperty("role", "muted");
    m_sentTo->setAlignment(Qt::AlignCenter);
    m_sentTo->setWordWrap(true);
    m_code = CodeEntryParts::codeField(m_codeStep, true);
    m_password = new QLineEdit(m_codeStep);
    m_password->setObjectName(QStringLiteral("newPassword"));
    m_password->setProperty("autofillHints", QStringLiteral("newPassword"));
    m_confirm = new QLineEdit(m_codeStep);
    m_confirm->setObjectName(QStringLiteral("confirmNewPassword"));
    m_confirm->setProperty("autofillHints", QStringLiteral("newPassword"));
    m_eye = PasswordEye::attach(
        {{m_password, Tx{"New Password", "စကားဝှက်အသစ်"}}, {m_confirm, Tx{"Confirm New Password", "စကားဝှက်အသစ် အတည်ပြုရန်"}}});
    m_codeError = errorLine(m_codeStep);
    m_reset = primaryButton(m_codeStep, "resetButton");
    m_resend = new ResendCodeButton(m_codeStep);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    second->addWidget(m_icon);
    second->addWidget(m_codeTitle);
    second->addWidget(m_sentTo);
    second->addWidget(m_code);
    second->addWidget(m_password);
    second->addWidget(m_confirm);
    second->addWidget(m_codeError);
    second->addWidget(m_reset);
    second->addWidget(m_resend, 0, Qt::AlignHCenter);
    m_codeStep->hide();

    column()->addWidget(m_emailStep);
    column()->addWidget(m_codeStep);
    column()->addStretch();

    // Turns a member coroutine into a slot that does nothing while m_busy is set. The Task is
    // dropped, which is fine for QCoro: it starts at once and runs on without its handle.
    auto unlessBusy = [this](QCoro::Task<> (ForgotPasswordPage::*action)()) {
        return [this, action] {
            if (!m_busy)
                (this->*action)();
        };
    };
    connect(m_email, &QLineEdit::returnPressed, this, unlessBusy(&ForgotPasswordPage::sendCode));
    connect(m_send, &QPushButton::clicked, this, unlessBusy(&ForgotPasswordPage::sendCode));
    // Enter in the first password moves on to the second, where Enter submits.
    connect(m_password, &QLineEdit::returnPressed, m_confirm, [this] { m_confirm->setFocus(); });
    connect(m_confirm, &QLineEdit::returnPressed, this, unlessBusy(&ForgotPasswordPage::submit));
    // A red line goes when what it spoke of is changed.
    for (QLineEdit* field : {m_email, m_password, m_confirm})
        connect(field, &QLineEdit::textEdited, this, [this] {
            // textEdited comes from typing and not from setText, and testing m_error first spares
            // a refresh on each key when no line is showing.
            if (!m_busy && m_error) {
                m_error.reset();
                refresh();
            }
        });
    connect(m_reset, &QPushButton::clicked, this, unlessBusy(&ForgotPasswordPage::submit));
    // This one is not wrapped in unlessBusy; its guard is the cooldown, tested inside
    // resendCode().
    connect(m_resend, &QPushButton::clicked, this, [this] { resendCode(); });
    // A theme change needs the full pass because the lock icon is a pixmap painted in the accent
    // colour.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

// refresh() relies on this choice to show one line and hide the other.
QLabel* ForgotPasswordPage::errorLabel() const { return m_codeSent ? m_codeError : m_emailError; }

void ForgotPasswordPage::retranslate()
{
    const Tx title{"Reset Password", "စကားဝှက် ပြန်လည်သတ်မှတ်ရန်"};
    m_title->setText(title);
    m_codeTitle->setText(title);
    m_intro->setText(Tx{"Enter your email and we'll send you a 6-digit code to reset your password.",
                        "သင့်အီးမေးလ်ကို ထည့်ပါ၊ စကားဝှက်ပြန်လည်သတ်မှတ်ရန် ဂဏန်း ၆ လုံးကုဒ်ကို ပို့ပေးပါမည်။"});
    m_send->setText(Tx{"SEND CODE", "ကုဒ်ပို့မည်"});
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::LockReset, 72, accentColor()));
    // The address is put into the text here, so a later change of the field does not show until
    // this runs again.
    m_sentTo->setText(Tx{"We've sent a 6-digit code to %1. Enter it below along with your new password.",
                         "%1 ကို ဂဏန်း ၆ လုံးကုဒ် ပို့ပေးလိုက်ပါပြီ။ အောက်တွင် ကုဒ်နှင့် သင့်စကားဝှက်အသစ်ကို ထည့်ပါ။"}
                          .arg(m_email->text().trimmed()));
    m_reset->setText(Tx{"RESET PASSWORD", "စကားဝှက် ပြန်လည်သတ်မှတ်မည်"});
    refresh();
}

// Everything here is computed from the four state fields, so it may be called at any time and
// repeatedly. With m_busy and m_codeSent both true, for example, the reset button is busy and the
// send button is not.
void ForgotPasswordPage::refresh()
{
    m_emailStep->setVisible(!m_codeSent);
    m_codeStep->setVisible(m_codeSent);
    for (QLabel* line : {m_emailError, m_codeError}) {
        // Both lines receive the text, but just the one of the current step becomes visible.
        line->setVisible(m_error.has_value() && line == errorLabel());
        line->setText(m_error ? m_error->text() : QString());
    }
    m_code->setStatus(CodeEntryParts::status(m_verified, m_busy, m_error.has_value()));
    m_send->setBusy(m_busy && !m_codeSent);
    m_reset->setBusy(m_busy && m_codeSent);
}

// An empty or malformed address sets m_error and returns without a request and without entering
// the busy state.
QCoro::Task<> ForgotPasswordPage::sendCode()
{
    if (m_busy)
        co_return;
    QPointer<ForgotPasswordPage> self(this);
    const QString email = m_email->text().trimmed();
    if (email.isEmpty()) {
        m_error = Tx{"Please enter your email address.", "သင့်အီးမေးလ်လိပ်စာကို ထည့်ပါ။"};
        refresh();
        co_return;
    }
    if (!EmailPattern::matches(email)) {
        m_error = Tx{"Please enter a valid email address.", "မှန်ကန်သော အီးမေးလ်လိပ်စာ ထည့်ပါ။"};
        refresh();
        co_return;
    }
    // Busy is set before the await, so a second call during the request returns at the top.
    m_busy = true;
    m_error.reset();
    refresh();
    std::exception_ptr error;
    try {
        co_await AuthClient::required().resetPasswordForEmail(email);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    if (error) {
        m_error = AuthFailureText::lineFor(error, Tx{"Could not send reset code: ", "ကုဒ်ပို့ခြင်း မအောင်မြင်ပါ: "});
    } else {
        // m_codeSent has to be set before retranslate(), which ends in refresh() and would
        // otherwise still show the e-mail step.
        m_codeSent = true;
        m_resend->startCooldown();
        retranslate();  // the code step names the address
    }
    refresh();
}

QCoro::Task<> ForgotPasswordPage::submit()
{
    if (m_busy)
        co_return;
    QPointer<ForgotPasswordPage> self(this);
    const QString email = m_email->text().trimmed();
    const QString code = m_code->text().trimmed();
    // The new password goes exactly as typed.
    const QString password = m_password->text();
    const QString confirm = m_confirm->text();
    // The first failing check wins and the rest are skipped, so one message shows at a time: a
    // 5-digit code with two different passwords gives the message about the code. A password of 6
    // passes and one of 5 does not, counted in UTF-16 units as QString does.
    if (code.size() != 6) {
        m_error = Tx{"Please enter the 6-digit code.", "ဂဏန်း ၆ လုံးကုဒ်ကို ထည့်ပါ။"};
    } else if (password.size() < 6) {
        m_error = Tx{"Password must be at least 6 characters.", "စကားဝှက်သည် အနည်းဆုံး စာလုံး ၆ လုံး ရှိရပါမည်။"};
    } else if (password != confirm) {
        m_error = Tx{"Passwords do not match.", "စကားဝှက်များ မတူညီပါ။"};
    } else {
        // Without this reset the message of an earlier attempt would still be set at the test
        // below and would stop a corrected form.
        m_error.reset();
    }
    if (m_error) {
        refresh();
        co_return;
    }
    m_busy = true;
    refresh();
    std::exception_ptr error;
    try {
        // No member of the page is read between the two awaits; email, code and password are local
        // copies. The password is therefore still set when the page closes after the code was
        // accepted.
        AuthClient* auth = &AuthClient::required();
        // The order matters: the accepted code signs the member in, and updateUser changes the
        // user of that session. A throw here skips the update.
        co_await auth->verifyOtp(email, code, OtpType::Recovery);
        AuthClient::UserChanges changes;
        changes.password = password;
        co_await auth->updateUser(changes);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        // Busy is cleared at once on a failure, whereas on success it lasts through the pause
        // below and keeps the buttons from starting anything new.
        m_busy = false;
        m_error = AuthFailureText::lineFor(error, Tx{"Could not reset password: ", "စကားဝှက် ပြန်လည်သတ်မှတ်ခြင်း မအောင်မြင်ပါ: "});
        refresh();
        co_return;
    }
    // m_verified is set while m_busy is still true, so CodeEntryParts::status gets both flags
    // during the pause.
    m_verified = true;
    refresh();
    TransientBar::show(this, Tx{"Password reset. You're now signed in.", "စကားဝှက် ပြန်လည်သတ်မှတ်ပြီးပါပြီ။ ယခု အကောင့်ဝင်ထားပါပြီ။"},
                       TransientBar::Kind::Success);
    co_await QCoro::sleepFor(std::chrono::milliseconds(kSuccessPauseMs));
    if (!self)
        co_return;
    m_busy = false;
    refresh();
    // The signal comes last because the owner may close the page in response; nothing of the page
    // is touched after it.
    emit signedIn();
}

// The cooldown starts after a successful request, so a positive value means that a code was asked
// for a short while ago and the call returns without sending.
QCoro::Task<> ForgotPasswordPage::resendCode()
{
    if (m_resend->cooldown() > 0)
        co_return;
    QPointer<ForgotPasswordPage> self(this);
    try {
        co_await AuthClient::required().resetPasswordForEmail(m_email->text().trimmed());
    } catch (...) {
        co_return;  // a failed resend is silent and leaves the button ready
    }
    if (self)
        m_resend->startCooldown();
}
