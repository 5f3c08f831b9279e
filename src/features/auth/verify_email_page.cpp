/*
 * Puts an EmailCodeStep into a page frame and runs the check of the sign-up code. The step holds
 * the address, the typed code and the busy, error and success states; its verifyRequested signal
 * starts verify(), which takes the code and lets CodeCheckRun drive the step through callbacks.
 * Only a successful run ends in signedIn.
 */
#include "features/auth/verify_email_page.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/auth/code_check_run.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "views/auth_failure_text.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QVBoxLayout>

VerifyEmailPage::VerifyEmailPage(QString email, bool alreadyRegistered, QWidget* parent)
    : AuthPageFrame(true, Background::Plain, parent), m_alreadyRegistered(alreadyRegistered),
      m_step(new EmailCodeStep(OtpType::Signup, this))
{
    setObjectName(QStringLiteral("verifyEmailPage"));
    m_step->setEmail(email);
    m_note = new WrapLabel(m_step);
    m_note->setObjectName(QStringLiteral("alreadyRegisteredNote"));
    m_note->setWordWrap(true);
    m_note->setVisible(m_alreadyRegistered);
    // Index 3 places the note after the first three items of the step's own layout, so a change to
    // that layout can move it.
    m_step->contentLayout()->insertWidget(3, m_note);
    column()->addWidget(m_step);
    column()->addStretch();

    connect(m_step, &EmailCodeStep::verifyRequested, this, [this] { verify(); });
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

void VerifyEmailPage::retranslate()
{
    m_note->setText(Tx{"You already signed up with this email but haven't verified it yet. We've sent a fresh code - enter it "
                       "below to finish.",
                       "ဒီ email နဲ့ အကောင့်ဖွင့်ထားပြီးသားပါ၊ ဒါပေမယ့် verify မလုပ်ရသေးပါ။ Code အသစ်ကို ပို့ပေးလိုက်ပါပြီ - အောက်မှာ "
                       "ထည့်ပြီး ပြီးမြောက်အောင် လုပ်ပါ။"});
    m_note->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px; padding: 12px; color: %3; }")
                              .arg(statusFill(accentColor()).name(QColor::HexArgb), statusBorder(accentColor()).name(QColor::HexArgb),
                                   primaryText().name(QColor::HexArgb)));
}

QCoro::Task<> VerifyEmailPage::verify()
{
    // A second request while a check runs is dropped here, before it can take the code.
    if (m_step->isVerifying())
        co_return;
    const std::optional<QString> code = m_step->takeCode();
    if (!code)
        co_return;
    // These three objects live in the coroutine's frame, so they stay valid until the awaited run
    // is over.
    const CodeCheckRun::View view{
        [this](bool verifying) { m_step->setVerifying(verifying); },
        [this](std::optional<Tx> error) { m_step->setError(std::move(error)); },
        [this] { m_step->setVerified(true); },
    };
    // Holds copies of the address and code, so the request does not depend on what the step
    // contains later.
    const auto check = [email = m_step->email(), typed = *code]() -> QCoro::Task<> {
        co_await AuthClient::required().verifyOtp(email, typed, OtpType::Signup);
    };
    const auto wording = [](const std::exception_ptr& error) {
        return AuthFailureText::lineFor(error, Tx{"Verification failed: ", "အတည်ပြုခြင်း မအောင်မြင်ပါ: "});
    };
    if (co_await CodeCheckRun::run(this, view, check, wording, kSuccessPauseMs))
        emit signedIn();
}
