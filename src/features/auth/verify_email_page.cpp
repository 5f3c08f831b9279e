#include "features/auth/verify_email_page.h"

#include "core/failures.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "features/auth/auth_failure_text.h"
#include "features/auth/resend_code_button.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "widgets/busy_button.h"
#include "widgets/line_icons.h"
#include "widgets/otp_orbit_field.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

VerifyEmailPage::VerifyEmailPage(QString email, bool alreadyRegistered, QWidget* parent)
    : AuthPageFrame(true, Background::Plain, parent), m_emailAddress(std::move(email)), m_alreadyRegistered(alreadyRegistered)
{
    setObjectName(QStringLiteral("verifyEmailPage"));
    QVBoxLayout* col = column();
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setProperty("role", "title");
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_sentTo = new QLabel(this);
    m_sentTo->setProperty("role", "muted");
    m_sentTo->setAlignment(Qt::AlignCenter);
    m_sentTo->setWordWrap(true);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("alreadyRegisteredNote"));
    m_note->setWordWrap(true);
    m_note->setVisible(m_alreadyRegistered);
    m_code = new OtpOrbitField(this, false);
    m_code->setSuccessLabel(Tx{"Verified successfully", "အတည်ပြုပြီးပါပြီ"});
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLine"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_verify = new BusyButton(this);
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    m_verify->setProperty("kind", "primary");
    m_verify->setMinimumHeight(48);
    m_resend = new ResendCodeButton(this);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    col->addWidget(m_icon);
    col->addWidget(m_title);
    col->addWidget(m_sentTo);
    col->addWidget(m_note);
    col->addWidget(m_code);
    col->addWidget(m_message);
    col->addWidget(m_verify);
    col->addWidget(m_resend, 0, Qt::AlignHCenter);
    col->addStretch();

    connect(m_code, &OtpOrbitField::submitted, this, [this] {
        if (!m_verifying)
            verify();
    });
    connect(m_verify, &QPushButton::clicked, this, [this] {
        if (!m_verifying)
            verify();
    });
    connect(m_resend, &QPushButton::clicked, this, [this] { resend(); });
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    refresh();
}

void VerifyEmailPage::retranslate()
{
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::MailRead, 72, accentColor()));
    m_title->setText(Tx{"Verify Your Email", "သင့်အီးမေးလ်ကို အတည်ပြုပါ"});
    m_sentTo->setText(Tx{"We sent a 6-digit code to %1.\nEnter it below to verify your account.",
                         "ဂဏန်း ၆ လုံးပါသော ကုဒ်ကို %1 သို့ ပို့ထားပါသည်။\nအောက်တွင် ထည့်ပြီး အတည်ပြုပါ။"}
                          .arg(m_emailAddress));
    m_note->setText(Tx{"You already signed up with this email but haven't verified it yet. We've sent a fresh code - enter it "
                       "below to finish.",
                       "ဒီ email နဲ့ အကောင့်ဖွင့်ထားပြီးသားပါ၊ ဒါပေမယ့် verify မလုပ်ရသေးပါ။ Code အသစ်ကို ပို့ပေးလိုက်ပါပြီ - အောက်မှာ "
                       "ထည့်ပြီး ပြီးမြောက်အောင် လုပ်ပါ။"});
    m_note->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px; padding: 12px; color: %3; }")
                              .arg(statusFill(accentColor()).name(QColor::HexArgb), statusBorder(accentColor()).name(QColor::HexArgb),
                                   primaryText().name(QColor::HexArgb)));
    m_verify->setText(Tx{"VERIFY", "အတည်ပြုမည်"});
    refresh();
}

void VerifyEmailPage::refresh()
{
    m_code->setStatus(m_verified ? OtpOrbitStatus::success
                      : m_verifying ? OtpOrbitStatus::verifying
                      : !m_error  ? OtpOrbitStatus::entry
                                  : OtpOrbitStatus::error);
    // The notice of the last resend hides while an error is shown.
    const std::optional<Tx>& line = m_error ? m_error : m_notice;
    m_message->setVisible(line.has_value());
    m_message->setText(line ? line->text() : QString());
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg((m_error ? dangerColor() : secondaryText()).name(QColor::HexArgb)));
    m_verify->setBusy(m_verifying);
}

QCoro::Task<> VerifyEmailPage::verify()
{
    if (m_verifying)
        co_return;
    QPointer<VerifyEmailPage> self(this);
    const QString code = m_code->text().trimmed();
    if (code.size() != 6) {
        m_error = Tx{"Please enter the 6-digit code.", "ဂဏန်း ၆ လုံး ကုဒ်ကို ထည့်ပါ။"};
        refresh();
        co_return;
    }
    m_verifying = true;
    m_error.reset();
    refresh();
    std::exception_ptr error;
    try {
        AuthClient* auth = &authClient();
        co_await auth->verifyOtp(m_emailAddress, code, OtpType::Signup);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        m_error = AuthFailureText::lineFor(error, Tx{"Verification failed: ", "အတည်ပြုခြင်း မအောင်မြင်ပါ: "});
        m_verifying = false;
        refresh();
        co_return;
    }
    m_verified = true;
    refresh();
    co_await QCoro::sleepFor(std::chrono::milliseconds(kSuccessPauseMs));
    if (!self)
        co_return;
    m_verifying = false;
    refresh();
    emit signedIn();
}

QCoro::Task<> VerifyEmailPage::resend()
{
    if (m_resend->cooldown() > 0)
        co_return;
    QPointer<VerifyEmailPage> self(this);
    std::exception_ptr error;
    try {
        AuthClient* auth = &authClient();
        co_await auth->resend(m_emailAddress, OtpType::Signup);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        const QString text = failureText(error);
        m_notice = Tx{"Could not resend: ", "ပြန်ပို့၍ မရပါ: "};
        m_notice = Tx(m_notice->en + text, m_notice->my + text);
    } else {
        m_notice = Tx{"Email resent.", "အီးမေးလ် ပြန်ပို့ပြီးပါပြီ။"};
        m_resend->startCooldown();
    }
    refresh();
}
