/*
 * Builds the invite-code form and runs the join as a coroutine. Enter and the button both lead to
 * submit(), which checks the code, sends it to ShopService, looks up a missing shop name in
 * ShopProfileService, then shows a greeting, runs onDone and emits finished. A failed join ends in
 * the error line instead, and the form becomes usable again. m_busy keeps a second join from
 * starting, and m_errorText holds the current error in both languages so that retranslate() can
 * show it again.
 */
#include "features/auth/join_shop_page.h"

#include "core/services/shop_profile_service.h"
#include "core/services/shop_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/failure_words.h"
#include "features/auth/onboarding_parts.h"
#include "ground/failures.h"
#include "ground/observable.h"
#include "l10n/retranslatable.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/line_icons.h"
#include "widgets/transient_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// An initialCode only fills the field; nothing is sent until the member submits.
JoinShopPage::JoinShopPage(std::function<void()> onDone, std::optional<QString> initialCode, QWidget* parent)
    : AuthPageFrame(false, Background::Plain, parent), m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("joinShopPage"));
    m_icon = OnboardingParts::iconLabel(this);
    m_heading = OnboardingParts::heading(this, true);
    m_lead = OnboardingParts::lead(this, true);
    m_code = new QLineEdit(initialCode.value_or(QString()), this);
    m_code->setObjectName(QStringLiteral("inviteCode"));
    m_code->setAlignment(Qt::AlignCenter);
    // Capital letters on a touch keyboard; what is typed stays as typed.
    m_code->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    QFont codeFont = m_code->font();
    codeFont.setPixelSize(22);
    codeFont.setWeight(QFont::Bold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_code->setFont(codeFont);
    // Style sheet fonts win over setFont in Qt, so size and weight are repeated here; the letter
    // spacing comes from the font above.
    m_code->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    appDialogInput(m_code, Tx{"Invite code", "ဖိတ်ခေါ်ကုဒ်"});
    m_error = OnboardingParts::errorLine(this);
    m_submit = OnboardingParts::mainButton(this, "joinButton");
    m_backLink = OnboardingParts::textButton(this, "backLink");

    QVBoxLayout* col = column();
    col->addWidget(m_icon);
    col->addWidget(m_heading);
    col->addWidget(m_lead);
    col->addSpacing(8);
    col->addWidget(m_code);
    col->addWidget(m_error);
    col->addWidget(m_submit);
    col->addWidget(m_backLink, 0, Qt::AlignHCenter);
    col->addStretch();

    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            submit();
    });
    connect(m_backLink, &QPushButton::clicked, this, &AuthPageFrame::backRequested);
    // The icon is a pixmap painted in the accent colour, so a theme change needs a repaint through
    // retranslate() too.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    setFocusProxy(m_code);
    // Runs once the event loop is reached. With the field as context, the timer is dropped if the
    // field is destroyed first.
    QTimer::singleShot(0, m_code, [code = m_code] { code->setFocus(Qt::OtherFocusReason); });
}

void JoinShopPage::retranslate()
{
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::GroupAdd, 46, accentColor(), devicePixelRatioF()));
    m_heading->setText(Tx{"Join Your Shop", "သင့်ဆိုင်သို့ ဝင်ရောက်ရန်"});
    m_lead->setText(Tx{"Enter the invite code your shop admin shared with you.", "သင့်ဆိုင်မန်နေဂျာပေးထားသော ဖိတ်ခေါ်ကုဒ်ကို ထည့်ပါ။"});
    m_submit->setText(Tx{"JOIN SHOP", "ဆိုင်သို့ ဝင်ရောက်ရန်"});
    m_backLink->setText(Tx{"Back", "နောက်သို့"});
    m_error->setText(m_errorText ? m_errorText->text() : QString());
}

void JoinShopPage::setError(std::optional<Tx> error)
{
    // Passing std::nullopt clears and hides the line. The lines below read m_errorText, because
    // error has been moved from.
    m_errorText = std::move(error);
    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText ? m_errorText->text() : QString());
}

void JoinShopPage::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
}

// The busy check is repeated here because submit() is public. Nothing suspends between it and
// setBusy(true), so two calls cannot both pass. An empty code returns before the page turns busy.
QCoro::Task<> JoinShopPage::submit()
{
    if (m_busy)
        co_return;
    QPointer<JoinShopPage> self(this);
    const std::function<void()> onDone = m_onDone;  // the page may be gone when the join returns
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        setError(Tx{"Enter the invite code your admin shared with you.", "သင့်မန်နေဂျာပေးထားသော ဖိတ်ခေါ်ကုဒ်ကို ထည့်ပါ။"});
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    // Kept beyond the catch block because its type decides the wording further down, after the
    // success path has been ruled out.
    std::exception_ptr error;
    QString shopName;
    try {
        QCoro::Task<QString> joined = ShopService::joinShopWithInvite(code);
        shopName = co_await joined;
    } catch (...) {
        error = std::current_exception();
    }
    if (!error && shopName.isEmpty()) {
        // The answer named no shop: the greeting takes the name from the shop's profile.
        try {
            QCoro::Task<ShopProfile> loaded = ShopProfileService::load();
            const ShopProfile profile = co_await loaded;
            if (profile.shopId)
                shopName = profile.shopName;
        } catch (...) {
            // The greeting goes without the name; the join stands.
        }
    }
    if (!error) {
        if (self)
            TransientBar::show(this, Tx{QStringLiteral("Joined ") + shopName, shopName + QStringLiteral(" သို့ ဝင်ရောက်ပြီးပါပြီ")},
                               TransientBar::Kind::Success);
        // The member belongs to the shop now, whether or not the page is still there.
        if (onDone)
            onDone();
        // Checked again because onDone may have led to the page being destroyed.
        if (self)
            emit finished();
    } else if (self) {
        // The backend's refusal speaks for itself; anything else is named after the attempt.
        std::optional<QString> refusal;
        // Rethrowing recovers the exception's type: a BackendRefusal supplies its own message, and
        // other types leave refusal empty.
        try {
            std::rethrow_exception(error);
        } catch (const BackendRefusal& e) {
            refusal = e.message();
        } catch (...) {
        }
        const QString reason = refusal ? *refusal : FailureWords::text(error);
        setError(refusal ? Tx(reason, reason)
                         : Tx(QStringLiteral("Could not join: ") + reason, QStringLiteral("ဝင်ရောက်၍ မရပါ: ") + reason));
    }
    // Reached after success and failure alike; a handler of finished may have destroyed the page,
    // hence one more check.
    if (self)
        setBusy(false);
}
