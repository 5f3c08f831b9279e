/*
 * Runs the page that turns the second factor on and off as a small state machine: members hold
 * what is loaded, pending, asked for or busy, card() picks the card from them and refresh() puts
 * it on screen. The service calls are coroutines during which the page may be destroyed, so code
 * that touches members after an await first checks a QPointer or the answer of confirmWithCode().
 * Both confirmations take the same path: confirmWithCode(), then clearing their own state, then
 * finishConfirmed(), which reads the factors again. One m_busy flag serves both flows and holds
 * off a second action until the first has ended.
 */
#include "features/account/two_factor_auth_page.h"

#include "core/services/error_reporting.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/failure_words.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "platform/backend/auth_client.h"
#include "shop/account/qr_code_image.h"
#include "shop/account/reported_date.h"
#include "shop/account/secret_clipboard.h"
#include "views/auth_failure_text.h"
#include "widgets/busy_button.h"
#include "widgets/code_entry_parts.h"
#include "widgets/line_icons.h"
#include "widgets/otp_orbit_field.h"
#include "widgets/premium_card.h"
#include "widgets/progress_circle.h"
#include "widgets/transient_bar.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTimer>

namespace {
// parent may be null, as for the Disable button; buildStateCard() then gives the button its
// parent.
QPushButton* twoFactorOutlinedButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("kind", "outline");
    button->setMinimumHeight(48);
    return button;
}

// The column of a card's body.
QVBoxLayout* twoFactorCardColumn(QWidget* body)
{
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return layout;
}

const Tx kSixDigits{"Please enter the 6-digit code.", "6-digit code ကို ထည့်ပေးပါ။"};
const Tx kTwoFactorSomethingWrong{"Something went wrong: ", "တစ်ခုခုမှားယွင်းသွားပါသည်: "};
}  // namespace

TwoFactorAuthPage::TwoFactorAuthPage(QWidget* parent) : AuthPageFrame(true, Background::Plain, parent)
{
    setObjectName(QStringLiteral("twoFactorAuthPage"));
    alignTop();
    m_progress = new ProgressCircle(36, this);
    m_disabledCard = makeCard(buildDisabledState());
    m_enrolCard = makeCard(buildEnrollFlow());
    m_enabledCard = makeCard(buildEnabledState());
    m_removalCard = makeCard(buildDisableFlow());
    m_loadErrorPanel = new LoadErrorPanel(this);
    // load() has no guard of its own, so the retry checks m_loading to keep two reads from
    // overlapping.
    connect(m_loadErrorPanel, &LoadErrorPanel::retryRequested, this, [this] {
        if (!m_loading)
            load();
    });
    column()->addWidget(m_progress, 0, Qt::AlignHCenter);
    column()->addWidget(m_loadErrorPanel);
    for (PremiumCard* card : {m_disabledCard, m_enrolCard, m_enabledCard, m_removalCard})
        column()->addWidget(card);
    column()->addStretch();

    connect(m_enable, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            startEnroll();
    });
    connect(m_copy, &QPushButton::clicked, this, &TwoFactorAuthPage::copySecret);
    CodeEntryParts::onSubmit(m_enrol.code, m_enrol.confirm, this, [this] {
        if (!m_busy)
            verifyEnroll();
    });
    connect(m_enrol.cancel, &QPushButton::clicked, this, &TwoFactorAuthPage::cancelEnroll);
    connect(m_disable, &QPushButton::clicked, this, &TwoFactorAuthPage::startDisableFlow);
    connect(m_removal.cancel, &QPushButton::clicked, this, &TwoFactorAuthPage::cancelDisableFlow);
    CodeEntryParts::onSubmit(m_removal.code, m_removal.confirm, this, [this] {
        if (!m_busy)
            confirmDisable();
    });
    // Icons and style sheets have the theme's colours written into them, so a theme change needs
    // the same full pass as a language change.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, [this] { retranslate(); });
    Retranslatable::bind(this, [this] { retranslate(); });
    // Must come last: load() runs up to its first await at once, and its refresh() uses the
    // widgets of every card.
    load();
}

PremiumCard* TwoFactorAuthPage::makeCard(QWidget* body)
{
    auto* card = new PremiumCard(body, this);
    card->setPadding(QMargins(20, 20, 20, 20));
    return card;
}

// icon, title and text are references to the caller's member pointers and are filled here, so a
// caller can use those labels only after this returns.
QWidget* TwoFactorAuthPage::buildStateCard(QLabel*& icon, QLabel*& title, QLabel*& text, QPushButton* button)
{
    auto* body = new QWidget;
    QVBoxLayout* layout = twoFactorCardColumn(body);
    icon = new WrapLabel(body);
    icon->setAlignment(Qt::AlignCenter);
    title = CodeEntryParts::centredText(body, "title");
    text = CodeEntryParts::centredText(body, "muted");
    button->setParent(body);
    // The list type is spelled out because labels and a button have different pointer types, from
    // which a bare braced list cannot deduce one.
    for (QWidget* w : std::initializer_list<QWidget*>{icon, title, text, button})
        layout->addWidget(w);
    return body;
}

void TwoFactorAuthPage::addCodeConfirm(CodeConfirm& entry, QVBoxLayout* layout, const CodeConfirmNames& names,
                                       const char* confirmKind)
{
    // Works only on a layout already installed on a widget, as twoFactorCardColumn() does;
    // otherwise there is no parent for the new widgets.
    QWidget* body = layout->parentWidget();
    entry.code = CodeEntryParts::codeField(body, false, names.code);
    entry.error = CodeEntryParts::centredText(body, "error", names.error);
    entry.cancel = twoFactorOutlinedButton(body, names.cancel);
    entry.confirm = CodeEntryParts::mainButton(body, names.confirm, confirmKind);
    layout->addWidget(entry.code);
    layout->addWidget(entry.error);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(entry.cancel, 1);
    row->addWidget(entry.confirm, 1);
    layout->addLayout(row);
}

QWidget* TwoFactorAuthPage::buildDisabledState()
{
    m_enable = CodeEntryParts::mainButton(nullptr, "enableButton");
    return buildStateCard(m_disabledIcon, m_disabledTitle, m_disabledText, m_enable);
}

QWidget* TwoFactorAuthPage::buildEnrollFlow()
{
    auto* body = new QWidget;
    QVBoxLayout* layout = twoFactorCardColumn(body);
    m_scanText = CodeEntryParts::centredText(body, "subtitle");
    m_qrPanel = new QWidget(body);
    m_qrPanel->setObjectName(QStringLiteral("qrPanel"));
    m_qrPanel->setAttribute(Qt::WA_StyledBackground);
    // White in every theme, so the code keeps its contrast on a dark page. The id selector keeps
    // the rule off the label inside. With 12 pixels of margin on both sides the panel is 180 + 24
    // = 204 wide.
    m_qrPanel->setStyleSheet(QStringLiteral("QWidget#qrPanel { background: white; border-radius: 16px; }"));
    auto* qrLayout = new QVBoxLayout(m_qrPanel);
    qrLayout->setContentsMargins(12, 12, 12, 12);
    m_qr = new QLabel(m_qrPanel);
    m_qr->setObjectName(QStringLiteral("qrCode"));
    m_qr->setFixedSize(kQrSize, kQrSize);
    qrLayout->addWidget(m_qr, 0, Qt::AlignCenter);
    m_manualText = CodeEntryParts::centredText(body, "muted");
    m_secret = CodeEntryParts::centredText(body, nullptr, "secretKey");
    m_secret->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_copy = new QPushButton(body);
    m_copy->setObjectName(QStringLiteral("copySecretButton"));
    m_copy->setProperty("kind", "text");
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setIconSize(QSize(20, 20));
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_secret, 1);
    keyRow->addWidget(m_copy);
    m_confirmText = CodeEntryParts::centredText(body, "muted");
    layout->addWidget(m_scanText);
    layout->addWidget(m_qrPanel, 0, Qt::AlignHCenter);
    layout->addWidget(m_manualText);
    layout->addLayout(keyRow);
    layout->addWidget(m_confirmText);
    addCodeConfirm(m_enrol, layout, {"enrolCode", "enrolError", "enrolCancel", "enrolVerify"});
    return body;
}

QWidget* TwoFactorAuthPage::buildEnabledState()
{
    m_disable = twoFactorOutlinedButton(nullptr, "disableButton");
    QWidget* body = buildStateCard(m_enabledIcon, m_enabledTitle, m_since, m_disable);
    m_since->setObjectName(QStringLiteral("enabledSince"));
    return body;
}

QWidget* TwoFactorAuthPage::buildDisableFlow()
{
    auto* body = new QWidget;
    QVBoxLayout* layout = twoFactorCardColumn(body);
    m_removalTitle = CodeEntryParts::centredText(body, "title");
    m_removalText = CodeEntryParts::centredText(body, "muted");
    layout->addWidget(m_removalTitle);
    layout->addWidget(m_removalText);
    addCodeConfirm(m_removal, layout, {"removalCode", "removalError", "removalCancel", "removalConfirm"}, "danger");
    return body;
}

// The order of the tests is the priority. A pending enrolment or a removal wins over the loaded
// factor, so both flows must clear their state before Enabled or Disabled can show. A failed read
// shows LoadFailed only while no read has ever answered; later failures leave the card to the
// factor last read.
TwoFactorAuthPage::Card TwoFactorAuthPage::card() const
{
    if (m_loading)
        return Card::Loading;
    if (m_pendingId)
        return Card::Enrol;
    if (m_removing)
        return Card::Removal;
    if (!m_factorKnown && m_loadError)
        return Card::LoadFailed;
    return m_factor ? Card::Enabled : Card::Disabled;
}

void TwoFactorAuthPage::retranslate()
{
    setTitle(Tx{"Two-Factor Authentication", "နှစ်ဆင့် အတည်ပြုခြင်း"});
    m_disabledIcon->setPixmap(LineIcons::pixmap(LineIcons::Icon::Shield, 56, accentColor()));
    m_disabledTitle->setText(Tx{"Disabled", "ပိတ်ထားသည်"});
    m_disabledText->setText(Tx{"Add an extra layer of security - after entering your password, you'll also need a 6-digit code "
                               "from an authenticator app (like Google Authenticator) to sign in.",
                               "လုံခြုံရေး နောက်ထပ်အလွှာတစ်ခု ထည့်ပါ - စကားဝှက်ထည့်ပြီးနောက် Authenticator app (Google Authenticator "
                               "စသည်) မှ 6-digit code ကိုပါ လော့ဂ်အင်ဝင်ရန် လိုအပ်စေမည်။"});
    m_enable->setText(Tx{"ENABLE TWO-FACTOR AUTHENTICATION", "Two-Factor Authentication ဖွင့်ရန်"});

    m_scanText->setText(Tx{"Scan this QR code with your authenticator app", "ဒီ QR code ကို သင့် Authenticator app နဲ့ scan ဖတ်ပါ"});
    m_manualText->setText(Tx{"Or enter this key manually", "သို့မဟုတ် ဒီ key ကို ကိုယ်တိုင်ထည့်ပါ"});
    m_secret->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px; }").arg(accentColor().name()));
    m_copy->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ContentCopy, 20, accentColor())));
    m_confirmText->setText(Tx{"Enter the 6-digit code from your app to confirm", "အတည်ပြုရန် သင့် app ထဲက 6-digit code ကို ထည့်ပါ"});
    m_enrol.cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    // The label contains an '&', which QPushButton::setText() would take as the mark of a keyboard
    // shortcut.
    m_enrol.confirm->setLiteralText(Tx{"VERIFY & ENABLE", "အတည်ပြုပြီး ဖွင့်ရန်"});

    m_enabledIcon->setPixmap(LineIcons::pixmap(LineIcons::Icon::VerifiedUser, 56, successColor()));
    m_enabledTitle->setText(Tx{"Enabled", "ဖွင့်ထားသည်"});
    m_disable->setText(Tx{"DISABLE TWO-FACTOR AUTHENTICATION", "Two-Factor Authentication ပိတ်ရန်"});
    // One arg() call fills both places marked %1, the text and the border.
    m_disable->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; background: transparent; }")
                                 .arg(dangerColor().name()));

    m_removalTitle->setText(Tx{"Verify to Disable", "ပိတ်ရန် အတည်ပြုပါ"});
    m_removalText->setText(Tx{"Enter the 6-digit code from your authenticator app to confirm",
                              "အတည်ပြုရန် Authenticator app ထဲက 6-digit code ကို ထည့်ပါ"});
    m_removal.cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_removal.confirm->setLiteralText(Tx{"VERIFY & DISABLE", "အတည်ပြုပြီး ပိတ်ရန်"});
    // The date line and the error lines depend on the state as well as the language, so refresh()
    // words them.
    refresh();
}

// Derives the whole display from the members and changes none of them, so it can be called after
// any change, in any state.
void TwoFactorAuthPage::refresh()
{
    const Card shown = card();
    m_progress->setVisible(shown == Card::Loading);
    m_enrolCard->setVisible(shown == Card::Enrol);
    m_removalCard->setVisible(shown == Card::Removal);
    m_disabledCard->setVisible(shown == Card::Disabled);
    m_enabledCard->setVisible(shown == Card::Enabled);
    // After a failed reload with the factors already known, m_loadError stays set but is not
    // passed on, because card() then answers Enabled or Disabled.
    m_loadErrorPanel->setError(shown == Card::LoadFailed ? m_loadError : std::nullopt);

    m_enable->setBusy(m_busy);

    // Without an address, or when rendering gives no image, the white panel is hidden rather than
    // left empty, and the key below remains for typing in by hand.
    const QImage qr = m_pendingUri ? QrCodeImage::render(*m_pendingUri, kQrSize, kQrMargin) : QImage();
    m_qrPanel->setVisible(!qr.isNull());
    m_qr->setPixmap(qr.isNull() ? QPixmap() : QPixmap::fromImage(qr));
    m_secret->setText(m_pendingSecret.value_or(QString()));
    refreshCodeConfirm(m_enrol);

    // With no factor the date is null; the label's card is hidden then, since Enabled needs
    // m_factor.
    const QDate since = m_factor ? ReportedDate::of(m_factor->createdAt) : QDate();
    m_since->setText(Tx{"Enabled since %1", "%1 မှစတင်ဖွင့်ထားသည်"}.arg(F::date(since)));
    m_disable->setEnabled(!m_busy);

    refreshCodeConfirm(m_removal);
}

void TwoFactorAuthPage::refreshCodeConfirm(CodeConfirm& entry)
{
    // During the pause after a success both entry.success and m_busy are true, so status() is
    // given both.
    entry.code->setStatus(CodeEntryParts::status(entry.success, m_busy, entry.errorText.has_value()));
    entry.error->setVisible(entry.errorText.has_value());
    // errorText is kept as a Tx and turned into a string only here, so an error on screen follows
    // a change of language.
    entry.error->setText(entry.errorText ? entry.errorText->text() : QString());
    entry.cancel->setEnabled(!m_busy);
    entry.confirm->setBusy(m_busy);
}

// Leaves m_busy alone: when it runs inside finishConfirmed(), the page stays busy until that
// method clears the flag.
QCoro::Task<> TwoFactorAuthPage::load()
{
    // Turns null when the page is destroyed during the await; from then on no member may be
    // touched.
    QPointer<TwoFactorAuthPage> self(this);
    m_loading = true;
    m_loadError.reset();
    refresh();
    try {
        AuthClient* auth = &AuthClient::required();
        const MfaFactors factors = co_await auth->mfa().listFactors();
        if (!self)
            co_return;
        // Only the first authenticator factor counts. An empty list is a valid answer meaning
        // Disabled, unlike a failed read, which leaves m_factor as it was.
        m_factor = factors.totp.isEmpty() ? std::nullopt : std::optional<MfaFactor>(factors.totp.first());
        m_factorKnown = true;
    } catch (...) {
        // The factor known before decides the card; with none known, the load error shows.
        if (self)
            m_loadError = FailureWords::loadError(std::current_exception());
    }
    // Checked again because the catch block also ends up here when the page is gone.
    if (!self)
        co_return;
    m_loading = false;
    refresh();
}

// Asks the service for a new factor and stores its id, key and address. Setting m_pendingId is
// what brings up the enrolment card; after a failure it stays unset and the Disabled card remains.
QCoro::Task<> TwoFactorAuthPage::startEnroll()
{
    if (m_busy)
        co_return;
    QPointer<TwoFactorAuthPage> self(this);
    m_busy = true;
    refresh();
    std::exception_ptr error;
    try {
        AuthClient* auth = &AuthClient::required();
        const QString issuer = QStringLiteral("Tolvane");
        const TotpEnrolment enrolment = co_await auth->mfa().enroll(issuer);
        if (!self)
            co_return;
        m_pendingId = enrolment.id;
        // An empty key or address is stored as none, so refresh() has a single case for "nothing
        // to show".
        m_pendingSecret = enrolment.secret.isEmpty() ? std::nullopt : std::optional<QString>(enrolment.secret);
        m_pendingUri = enrolment.uri.isEmpty() ? std::nullopt : std::optional<QString>(enrolment.uri);
        m_enrol.errorText.reset();
        m_enrol.code->clear();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // The Disabled card has no error line of its own, so the failure goes to a passing bar.
    if (error)
        TransientBar::show(this, AuthFailureText::authCallLineFor(error, kTwoFactorSomethingWrong),
                           TransientBar::Kind::Failure);
    m_busy = false;
    refresh();
}

// Leaves m_busy set when it answers true, so nothing else can start before the caller ends with
// finishConfirmed(). False means a code of the wrong length, a failed step or a destroyed page.
// entry and step are references, so the caller must keep both alive by awaiting this call.
QCoro::Task<bool> TwoFactorAuthPage::confirmWithCode(CodeConfirm& entry, const Tx& failurePrefix,
                                                    const std::function<QCoro::Task<>(QString code)>& step)
{
    QPointer<TwoFactorAuthPage> self(this);
    // Spaces around the code do not count: " 123456 " passes with 6 characters, while " 12345 " is
    // refused with 5. The refusal comes before m_busy is set, so the entry stays usable.
    const QString code = entry.code->text().trimmed();
    if (code.size() != 6) {
        entry.errorText = kSixDigits;
        refresh();
        co_return false;
    }
    m_busy = true;
    entry.errorText.reset();
    refresh();
    std::exception_ptr error;
    try {
        QCoro::Task<> running = step(code);
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    // entry is a member of the page, so it is gone too and must not be written.
    if (!self)
        co_return false;
    // The typed code and the pending state are kept, so the member can correct the code and try
    // again on the same card.
    if (error) {
        entry.errorText = AuthFailureText::authCallLineFor(error, failurePrefix);
        m_busy = false;
        refresh();
        co_return false;
    }
    entry.success = true;
    refresh();
    // Holds the success mark for 900 ms. The page is still busy, so Cancel and a second submit do
    // nothing meanwhile.
    co_await QCoro::sleepFor(std::chrono::milliseconds(kSuccessPauseMs));
    if (!self)
        co_return false;
    // No refresh() is needed here: both callers go on to finishConfirmed(), whose load()
    // refreshes.
    entry.success = false;
    co_return true;
}

QCoro::Task<> TwoFactorAuthPage::finishConfirmed(const Tx& notice)
{
    QPointer<TwoFactorAuthPage> self(this);
    TransientBar::show(this, notice, TransientBar::Kind::Success);
    co_await load();
    if (!self)
        co_return;
    // Cleared only after the reload, so no action can start on the factor as it was before the
    // change.
    m_busy = false;
    refresh();
}

QCoro::Task<> TwoFactorAuthPage::verifyEnroll()
{
    if (!m_pendingId || m_busy)
        co_return;
    const QString factorId = *m_pendingId;
    // Kept in a named local because the running coroutine reads factorId out of the lambda object,
    // which therefore has to live until confirmWithCode() has finished.
    const std::function<QCoro::Task<>(QString)> step = [factorId](QString code) -> QCoro::Task<> {
        AuthClient* auth = &AuthClient::required();
        co_await auth->mfa().challengeAndVerify(factorId, code);
    };
    // After false the page may no longer exist, so return without touching a member.
    if (!co_await confirmWithCode(m_enrol, kTwoFactorSomethingWrong, step))
        co_return;
    // Must precede the reload: card() tests m_pendingId before m_factor, so the enrolment card
    // would otherwise come back instead of Enabled.
    dropEnrolment();
    const Tx notice{"Two-factor authentication enabled.", "Two-factor authentication ဖွင့်လိုက်ပါပြီ။"};
    co_await finishConfirmed(notice);
}

void TwoFactorAuthPage::dropEnrolment()
{
    m_pendingId.reset();
    m_pendingSecret.reset();
    m_pendingUri.reset();
    m_enrol.code->clear();
}

void TwoFactorAuthPage::cancelEnroll()
{
    if (m_busy)
        return;
    // Copied first, because dropEnrolment() resets m_pendingId.
    const std::optional<QString> abandoned = m_pendingId;
    dropEnrolment();
    m_enrol.errorText.reset();
    refresh();
    // Not awaited: the page is already back on its former card while the service removes the
    // unverified factor.
    if (abandoned)
        unenrollAbandoned(*abandoned);
}

// Takes the id by value, since the caller's copy is gone once the caller returns at the first
// await. It uses no member, so it can finish after the page is closed; a failure is only reported,
// as the member has nothing left to act on.
QCoro::Task<> TwoFactorAuthPage::unenrollAbandoned(QString factorId)
{
    try {
        AuthClient* auth = &AuthClient::required();
        co_await auth->mfa().unenroll(factorId);
    } catch (...) {
        ErrorReporting::report(QStringLiteral("twoFactor.unenrollAbandoned"), std::current_exception());
    }
}

void TwoFactorAuthPage::startDisableFlow() { showRemoval(true); }

void TwoFactorAuthPage::cancelDisableFlow() { showRemoval(false); }

// Clears the code and the error both when opening and when closing, so a new removal never starts
// with leftovers of the last one. Ignored while busy, which keeps the card in place during a
// running confirmation.
void TwoFactorAuthPage::showRemoval(bool shown)
{
    if (m_busy)
        return;
    m_removing = shown;
    m_removal.code->clear();
    m_removal.errorText.reset();
    refresh();
}

QCoro::Task<> TwoFactorAuthPage::confirmDisable()
{
    if (!m_factor || m_busy)
        co_return;
    const QString factorId = m_factor->id;
    const std::function<QCoro::Task<>(QString)> step = [factorId](QString code) -> QCoro::Task<> {
        AuthClient* auth = &AuthClient::required();
        // The order matters: a refused code throws here, so the factor is not removed. A failure
        // of the removal itself is shown in the same error line.
        co_await auth->mfa().challengeAndVerify(factorId, code);
        co_await auth->mfa().unenroll(factorId);
    };
    const Tx failurePrefix{"Could not disable: ", "ပိတ်၍မရပါ: "};
    if (!co_await confirmWithCode(m_removal, failurePrefix, step))
        co_return;
    // card() tests m_removing before m_factor, so it has to be cleared before the reload for the
    // Disabled card to appear.
    m_removing = false;
    m_removal.code->clear();
    const Tx notice{"Two-factor authentication disabled.", "Two-factor authentication ပိတ်လိုက်ပါပြီ။"};
    co_await finishConfirmed(notice);
}

void TwoFactorAuthPage::copySecret()
{
    const QString secret = m_pendingSecret.value_or(QString());
    SecretClipboard::copy(secret);
    TransientBar::show(this, Tx{"Secret key copied.", "Secret key ကို ကူးယူပြီးပါပြီ။"}, TransientBar::Kind::Success);
}
