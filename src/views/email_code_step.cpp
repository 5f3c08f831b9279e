/*
 * Builds and runs the step where a member types an emailed code. Four fields hold its state:
 * verifying, verified, the error and the resend notice. The setters and resend change them and
 * then call refresh, which redraws the code field, message line and button from those fields
 * alone. Checking the code is left to the page: verifyRequested goes out, the page fetches the
 * code with takeCode and reports progress back through the setters.
 */
#include "views/email_code_step.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/failure_words.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "widgets/busy_button.h"
#include "widgets/code_entry_parts.h"
#include "widgets/line_icons.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/resend_code_button.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

EmailCodeStep::EmailCodeStep(OtpType type, QWidget* parent) : QWidget(parent), m_type(type)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = CodeEntryParts::centredText(this, "title");
    m_sentTo = CodeEntryParts::centredText(this, "muted", "sentToLine");
    // The first box takes the focus when the step shows: the code is typed at once.
    m_code = CodeEntryParts::codeField(this, true);
    m_message = CodeEntryParts::centredText(this, nullptr, "messageLine");
    m_verify = CodeEntryParts::mainButton(this, "verifyButton");
    m_resend = new ResendCodeButton(this);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    // The order here fixes the layout indexes: icon 0, title 1, sent-to text 2. A page that
    // inserts at index 3 therefore lands just above the code field, and a widget added earlier in
    // this list would shift it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_icon, m_title, m_sentTo, m_code, m_message, m_verify})
        m_layout->addWidget(w);
    m_layout->addWidget(m_resend, 0, Qt::AlignHCenter);

    CodeEntryParts::onSubmit(m_code, m_verify, this, [this] {
        if (!m_verifying)
            emit verifyRequested();
    });
    // The returned task is dropped; the coroutine starts at once and runs to its end without an
    // owner.
    connect(m_resend, &QPushButton::clicked, this, [this] { resend(); });
    // A theme change needs the full retranslate, because the icon is a pixmap drawn in the accent
    // colour of the moment.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    refresh();
}

// The address is used twice: in the sent-to text and as the target of the next resend.
void EmailCodeStep::setEmail(const QString& email)
{
    m_email = email;
    retranslate();
}

void EmailCodeStep::retranslate()
{
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::MailRead, 72, accentColor()));
    m_title->setText(Tx{"Verify Your Email", "သင့်အီးမေးလ်ကို အတည်ပြုပါ"});
    m_sentTo->setText(Tx{"We sent a 6-digit code to %1.\nEnter it below to verify your account.",
                         "ဂဏန်း ၆ လုံးပါသော ကုဒ်ကို %1 သို့ ပို့ထားပါသည်။\nအောက်တွင် ထည့်ပြီး အတည်ပြုပါ။"}
                          .arg(m_email));
    m_verify->setText(Tx{"VERIFY", "အတည်ပြုမည်"});
    refresh();
}

void EmailCodeStep::refresh()
{
    m_code->setStatus(CodeEntryParts::status(m_verified, m_verifying, m_error.has_value()));
    // The notice of the last resend hides while an error is shown.
    const std::optional<Tx>& line = m_error ? m_error : m_notice;
    m_message->setVisible(line.has_value());
    m_message->setText(line ? line->text() : QString());
    // HexArgb keeps the colour's alpha, which the plain #RRGGBB form would drop.
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg((m_error ? dangerColor() : secondaryText()).name(QColor::HexArgb)));
    m_verify->setBusy(m_verifying);
}

// Length is the only test: " 123456 " is trimmed and accepted, "12345" sets the error. Success
// leaves an earlier error standing, as only setError changes it.
std::optional<QString> EmailCodeStep::takeCode()
{
    const QString code = m_code->text().trimmed();
    if (code.size() == 6)
        return code;
    setError(Tx{"Please enter the 6-digit code.", "ဂဏန်း ၆ လုံး ကုဒ်ကို ထည့်ပါ။"});
    return std::nullopt;
}

void EmailCodeStep::setVerifying(bool verifying)
{
    m_verifying = verifying;
    refresh();
}

void EmailCodeStep::setVerified(bool verified)
{
    m_verified = verified;
    refresh();
}

void EmailCodeStep::setError(std::optional<Tx> error)
{
    m_error = std::move(error);
    refresh();
}

QCoro::Task<> EmailCodeStep::resend()
{
    if (m_resend->cooldown() > 0)
        co_return;
    // The step can be destroyed while the request is under way, so its members may be touched
    // after the await only once this pointer has been checked.
    QPointer<EmailCodeStep> self(this);
    std::exception_ptr error;
    try {
        AuthClient* auth = AuthClient::shared();
        if (!auth)
            throw StateError(QStringLiteral("The sign-in service is not available."));
        // Copies in the coroutine's frame stay valid for the call even if the step goes away.
        const QString email = m_email;
        const OtpType type = m_type;
        co_await auth->resend(email, type);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        const QString text = FailureWords::text(error);
        m_notice = Tx{"Could not resend: ", "ပြန်ပို့၍ မရပါ: "};
        m_notice = Tx(m_notice->en + text, m_notice->my + text);
    } else {
        m_notice = Tx{"Email resent.", "အီးမေးလ် ပြန်ပို့ပြီးပါပြီ။"};
        // The cooldown starts only after a success, so a failed resend can be tried again at once.
        m_resend->startCooldown();
    }
    refresh();
}
