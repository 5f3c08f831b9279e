/*
 * Collects the current and the new password, checks them locally and lets
 * SecondFactorCheck::changeUser() sign in again and set the new one. The constructor builds the
 * form and starts the check for a second factor, whose result decides whether the code field is
 * shown. submit() is a coroutine guarded by m_busy; it puts a failure into m_error and ends a
 * success with done(). refresh() turns m_busy, m_error and the factor id into what is visible, so
 * it has to run after each change to them.
 */
#include "features/account/change_password_page.h"

#include "features/account/second_factor_check.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "shop/account/account_session.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/password_eye.h"
#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

ChangePasswordPage::ChangePasswordPage(QWidget* parent)
    : AuthPageFrame(true, Background::Plain, parent), m_check(new SecondFactorCheck(QStringLiteral("changePassword.checkMfa"), this))
{
    setObjectName(QStringLiteral("changePasswordPage"));
    alignTop();
    QVBoxLayout* col = column();
    m_intro = new WrapLabel(this);
    m_intro->setProperty("role", "muted");
    m_intro->setWordWrap(true);
    m_current = new QLineEdit(this);
    m_current->setObjectName(QStringLiteral("currentPassword"));
    m_current->setProperty("autofillHint", QStringLiteral("password"));
    m_new = new QLineEdit(this);
    m_new->setObjectName(QStringLiteral("newPassword"));
    m_new->setProperty("autofillHint", QStringLiteral("newPassword"));
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    m_confirm->setProperty("autofillHint", QStringLiteral("newPassword"));
    // The current password gets an eye of its own, while the new password and its confirmation are
    // attached to a single one.
    m_currentEye = PasswordEye::attach({{m_current, Tx{"Current Password", "လက်ရှိစကားဝှက်"}}});
    m_newEye = PasswordEye::attach({{m_new, Tx{"New Password", "စကားဝှက်အသစ်"}, LineIcons::Icon::LockReset},
                                    {m_confirm, Tx{"Confirm New Password", "စကားဝှက်အသစ် အတည်ပြုပါ"}, LineIcons::Icon::LockReset}});
    m_codeNote = new WrapLabel(this);
    m_codeNote->setWordWrap(true);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("authenticatorCode"));
    m_code->setMaxLength(6);
    // QLineEdit emits returnPressed only when its validator finds the text acceptable. Allowing
    // zero to six digits keeps a short entry such as "123" acceptable, so Return still reaches
    // submit() and changeUser() can answer with the request for 6 digits. A pattern of exactly six
    // would make Return do nothing there.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_code));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    appDialogInput(m_code, Tx{"6-digit code", "ဂဏန်း ၆ လုံး ကုဒ်"});
    // Large digits, spaced wide (after the decoration, whose style sheet would set the font).
    m_code->setStyleSheet(m_code->styleSheet() + QStringLiteral("QLineEdit { font-size: 24px; font-weight: 600; letter-spacing: 8px; }"));
    m_errorLine = new WrapLabel(this);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setProperty("role", "error");
    m_errorLine->setWordWrap(true);
    m_submit = new BusyButton(this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setProperty("kind", "primary");
    m_submit->setMinimumHeight(48);
    // The order of this list is the order on screen.
    for (QWidget* w : std::initializer_list<QWidget*>{m_intro, m_current, m_new, m_confirm, m_codeNote, m_code, m_errorLine, m_submit})
        col->addWidget(w);
    col->addStretch();

    connect(m_current, &QLineEdit::returnPressed, this, [this] { m_new->setFocus(); });
    connect(m_new, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(); });
    // Return submits from the confirmation field too, since the code field is hidden without a
    // factor. With a factor and no code yet, a form that passes the local checks gets the request
    // for the 6 digits from changeUser().
    for (QLineEdit* edit : {m_confirm, m_code})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (!m_busy)
                submit();
        });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            submit();
    });
    // The code field can appear while the member is already typing, because the check ends some
    // time after the page has opened.
    connect(m_check, &SecondFactorCheck::changed, this, [this] { refresh(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // Started last: run() emits changed() before its first await, and refresh() then needs the
    // code field, the error line and the button to exist.
    m_check->run();
}

void ChangePasswordPage::retranslate()
{
    setTitle(Tx{"Change Password", "စကားဝှက် ပြောင်းရန်"});
    m_intro->setText(Tx{"Enter your current password, then choose a new one.",
                        "လက်ရှိစကားဝှက်ကို ထည့်ပြီး၊ စကားဝှက်အသစ်တစ်ခု ရွေးချယ်ပါ။"});
    m_codeNote->setText(Tx{"Two-factor authentication is on - enter the current code from your authenticator app.",
                           "Two-factor authentication ဖွင့်ထားပါတယ် - Authenticator app ထဲက လက်ရှိ code ကို ထည့်ပါ။"});
    m_submit->setText(Tx{"UPDATE PASSWORD", "စကားဝှက် အပ်ဒိတ်လုပ်ရန်"});
    refresh();
}

// Sets the whole variable part of the form from the current state, so it can be called at any time
// and in any order with the check's signal and a language change.
void ChangePasswordPage::refresh()
{
    const bool hasFactor = m_check->factorId().has_value();
    m_codeNote->setVisible(hasFactor);
    m_code->setVisible(hasFactor);
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error ? m_error->text() : QString());
    m_submit->setBusy(m_busy);
}

QCoro::Task<> ChangePasswordPage::submit()
{
    // submit() is public, so it guards itself as well as relying on the tests in the connections.
    if (m_busy)
        co_return;
    // The page can be destroyed while changeUser() is awaited; this pointer turns null then and is
    // tested before any member is used.
    QPointer<ChangePasswordPage> self(this);
    const QString current = m_current->text();
    const QString next = m_new->text();
    const QString confirmation = m_confirm->text();
    const QString email = AccountSession::email();
    auto stop = [this](const Tx& message) {
        m_error = message;
        refresh();
    };
    // An empty confirmation is not tested here: the new password is known to be filled by the time
    // the two are compared, so an empty confirmation fails as a mismatch.
    if (current.isEmpty() || next.isEmpty())
        co_return stop(Tx{"Please fill in all password fields.", "စကားဝှက်ဘောက်စ်အားလုံးကို ဖြည့်ပေးပါ။"});
    // size() counts UTF-16 units, so 5 is refused and 6 passes.
    if (next.size() < kMinPasswordLength)
        co_return stop(Tx{"Password must be at least 6 characters.", "စကားဝှက်သည် အနည်းဆုံး စာလုံး ၆ လုံး ရှိရပါမည်။"});
    if (next != confirmation)
        co_return stop(Tx{"Passwords do not match.", "စကားဝှက်များ မတူညီပါ။"});
    // changeUser() signs in again with this address, so without one there is nothing to send.
    if (email.isEmpty())
        co_return stop(Tx{"Could not find your account email.", "သင့်အကောင့်၏ အီးမေးလ်ကို ရှာမတွေ့ပါ။"});
    // From here until the answer arrives further submits return at the top. Clearing m_error first
    // removes the message of the previous attempt while this one runs.
    m_busy = true;
    m_error.reset();
    refresh();
    AuthClient::UserChanges changes;
    // Only the password is filled in; the same structure carries the address on the e-mail page.
    changes.password = next;
    const QString code = m_code->text().trimmed();
    const Tx otherPrefix{"Could not update password: ", "စကားဝှက် အပ်ဒိတ်လုပ်၍မရပါ: "};
    const std::optional<Tx> failed = co_await m_check->changeUser(email, current, code, changes, otherPrefix);
    // This must come before failed is read, because changeUser() answers nullopt both for success
    // and when its object has been destroyed along with the page.
    if (!self)
        co_return;
    // Released on both paths. A failure is redrawn through stop(), a success by the refresh()
    // below, which ends the button's busy state.
    m_busy = false;
    if (failed)
        co_return stop(*failed);
    refresh();
    TransientBar::show(this, Tx{"Password updated.", "စကားဝှက် အပ်ဒိတ်လုပ်ပြီးပါပြီ။"}, TransientBar::Kind::Success);
    // Comes last, since a receiver may close the page in response.
    emit done();
}
