/*
 * Asks for the six digits of an authenticator app and checks them with the auth service, or signs
 * this device out instead. The verify and signOut coroutines record their progress in m_verifying,
 * m_success, m_error and m_signingOut, and refresh redraws the widgets from these members, so a
 * change shows once refresh has run. CodeCheckRun drives the check and reports back through three
 * callbacks; when it returns true the page emits verified. The texts are set in retranslate, which
 * ends in refresh.
 */
#include "features/auth/mfa_challenge_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/failure_words.h"
#include "features/auth/code_check_run.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/auth_mfa.h"
#include "views/auth_failure_text.h"
#include "widgets/busy_button.h"
#include "widgets/code_entry_parts.h"
#include "widgets/line_icons.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/ui_guard.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>


namespace {
// The account has no verified authenticator factor. Worded like a general failure, whose text
// reads "Exception: " and the message, after the page's prefix.
class NoAuthenticatorFailure : public AppFailure {
public:
    // The Tx given at the throw is turned into a QString here, so the language of this message is
    // fixed at that moment.
    NoAuthenticatorFailure(const QString& message) : AppFailure(QStringLiteral("Exception: ") + message) {}
};

// The authenticator calls count an unreachable service as a refusal of the auth service: its
// transport text alone.
Tx challengeFailureLine(const std::exception_ptr& error)
{
    bool unreachable = false;
    // An exception_ptr cannot be asked for its type, so the failure is thrown again and sorted by
    // the handlers. The catch-all keeps other failures from escaping; for them the flag stays
    // false.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkFailure&) {
        unreachable = true;
    } catch (...) {
    }
    // The authenticator calls count an unreachable service as a refusal of the auth service:
    // its transport text alone, in plain words.
    const QString text = FailureWords::text(error);
    // With the same text in both slots, the network line carries no prefix and stays the same in
    // both languages. Other failures get the "Verification failed: " prefix in the language shown.
    return unreachable ? Tx(text, text) : AuthFailureText::lineFor(error, Tx{"Verification failed: ", "အတည်ပြု၍မရပါ: "});
}
}  // namespace

MfaChallengePage::MfaChallengePage(QWidget* parent) : AuthPageFrame(false, Background::Plain, parent)
{
    setObjectName(QStringLiteral("mfaChallengePage"));
    QVBoxLayout* col = column();
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = CodeEntryParts::centredText(this, "title");
    m_instruction = CodeEntryParts::centredText(this, "muted");
    m_code = CodeEntryParts::codeField(this, true);
    m_errorLine = CodeEntryParts::centredText(this, "error", "errorLine");
    m_verify = CodeEntryParts::mainButton(this, "verifyButton");
    m_signOut = new QPushButton(this);
    m_signOut->setObjectName(QStringLiteral("signOutLink"));
    m_signOut->setProperty("kind", "text");
    m_signOut->setCursor(Qt::PointingHandCursor);
    for (QWidget* w : std::initializer_list<QWidget*>{m_icon, m_title, m_instruction, m_code, m_errorLine, m_verify})
        col->addWidget(w);
    col->addWidget(m_signOut, 0, Qt::AlignHCenter);
    col->addStretch();

    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    CodeEntryParts::onSubmit(m_code, m_verify, this, [this] {
        if (!m_verifying)
            verify();
    });
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (!m_signingOut)
            signOut();
    });
    // The shield pixmap and the link's style sheet have theme colours baked in, so a theme change
    // has to build both again.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void MfaChallengePage::retranslate()
{
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::Shield, 64, accentColor()));
    m_title->setText(Tx{"Two-Factor Verification", "Two-Factor အတည်ပြုခြင်း"});
    m_instruction->setText(Tx{"Enter the 6-digit code from your authenticator app to finish signing in.",
                              "လော့ဂ်အင်ဝင်ခြင်းပြီးမြောက်ရန် သင့် Authenticator app ထဲက 6-digit code ကို ထည့်ပါ။"});
    m_verify->setLiteralText(Tx{"VERIFY & ENABLE", "အတည်ပြုပြီး ဖွင့်ရန်"});
    // The error line and the sign-out link get their words in refresh, so it must run here for
    // them to follow a change of language.
    refresh();
}

void MfaChallengePage::refresh()
{
    m_code->setStatus(CodeEntryParts::status(m_success, m_verifying, m_error.has_value()));
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error ? m_error->text() : QString());
    m_verify->setBusy(m_verifying);
    m_signOut->setEnabled(!m_signingOut);
    m_signOut->setText(m_signingOut ? Tx{"Signing out...", "ထွက်နေသည်..."} : Tx{"Use a different account", "အခြားအကောင့်တစ်ခု သုံးမည်"});
    m_signOut->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(secondaryText().name(QColor::HexArgb)));
}

QCoro::Task<> MfaChallengePage::verify()
{
    if (m_verifying)
        co_return;
    // Blanks around a pasted code are dropped before counting: " 123456 " passes with 6, "12345"
    // is refused with 5 and nothing is sent. The length is the one thing tested here.
    const QString code = m_code->text().trimmed();
    if (code.size() != 6) {
        m_error = Tx{"Please enter the 6-digit code.", "6-digit code ကို ထည့်ပေးပါ။"};
        refresh();
        co_return;
    }
    // Becomes null when the page is destroyed, which can happen during any wait below.
    QPointer<MfaChallengePage> self(this);
    // The callbacks reach the page through a plain this and must be called only while it exists.
    // An empty error passed to the second one hides the error line.
    const CodeCheckRun::View view{
        [this](bool verifying) {
            m_verifying = verifying;
            refresh();
        },
        [this](std::optional<Tx> error) {
            m_error = std::move(error);
            refresh();
        },
        [this] {
            m_success = true;
            refresh();
        },
    };
    // A coroutine lambda reads its captures from the closure object, so check is a local of
    // verify, whose frame keeps it until the awaited run ends. The factors are listed anew on each
    // attempt, so no factor id is kept between tries.
    const auto check = [self, code]() -> QCoro::Task<> {
        AuthClient* auth = &AuthClient::required();
        const MfaFactors factors = co_await auth->mfa().listFactors();
        if (factors.totp.isEmpty())
            throw NoAuthenticatorFailure(Tx{"No authenticator app is set up on this account.",
                                            "ဒီအကောင့်မှာ Authenticator app ချိတ်ဆက်ထားခြင်း မရှိပါ။"});
        // The page may have closed while the factors were loading; the code is then not sent.
        if (!self)
            co_return;
        co_await auth->mfa().challengeAndVerify(factors.totp.first().id, code);
    };
    if (co_await CodeCheckRun::run(this, view, check, &challengeFailureLine, kSuccessPauseMs))
        emit verified();
}

QCoro::Task<> MfaChallengePage::signOut()
{
    if (m_signingOut)
        co_return;
    QPointer<MfaChallengePage> self(this);
    // Set before the first wait, so a second click during the sign-out finds the flag and returns.
    m_signingOut = true;
    refresh();
    std::exception_ptr error;
    try {
        co_await AuthClient::required().signOut(SignOutScope::Local);
    } catch (...) {
        // Kept until the page has been reset. The report at the end touches no member, so it is
        // made even when the page is gone.
        error = std::current_exception();
    }
    if (self) {
        m_signingOut = false;
        refresh();
    }
    // The member is signed out on this device all the same; the page shows nothing for it.
    if (error)
        UiGuard::report(QStringLiteral("mfaChallenge.signOut"), error);
}
