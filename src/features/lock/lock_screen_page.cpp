/*
 * Asks for the PIN, the system's biometric check or the device's own verification, and calls
 * m_onUnlocked once one of them, or a confirmed sign-out, succeeds. The constructor builds the
 * widgets in their loading state; _init then learns which ways to unlock apply and starts the
 * first. Four flags (loading, busy, has a PIN, uses biometrics) hold the state, and refresh() and
 * retranslate() derive the widgets from them, so a changed flag needs those calls after it. The
 * waiting steps are coroutines that hold a QPointer to the page and test it before touching a
 * member again, since the page can be destroyed during a wait.
 */
#include "features/lock/lock_screen_page.h"

#include "core/services/pin_lock_service.h"
#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "shop/lock/lock_sign_out.h"
#include "widgets/app_fx.h"
#include "widgets/line_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/progress_circle.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kColumnMaxWidth = 380;
// Must agree with the {0,6} in the validator's pattern below; change both together.
constexpr int kPinMaxDigits = 6;

// Shown by the biometric prompt and by the device verification alike.
Tx unlockReason() { return Tx{"Unlock Tolvane", "Tolvane ကို ဖွင့်ရန်"}; }
Tx lockoutText(std::chrono::milliseconds remaining)
{
    return Tx{"Too many wrong attempts. Try again in %1.", "အကြိမ်များစွာ မှားယွင်းထည့်သွင်းထားပါသည်။ %1 အကြာတွင် ထပ်မံကြိုးစားပါ။"}
        .arg(LockScreenPage::_formatWait(remaining));
}
}  // namespace

// m_unlock is declared before m_unlockCircle in the class, so the button exists by the time it is
// passed as the circle's parent. As a child of the button the circle is placed in the button's
// coordinates, which retranslate() relies on.
LockScreenPage::LockScreenPage(std::function<void()> onUnlocked, QWidget* parent)
    : QWidget(parent), m_onUnlocked(std::move(onUnlocked)), m_icon(new QLabel(this)), m_title(new WrapLabel(this)),
      m_subtitle(new WrapLabel(this)), m_loadingCircle(new ProgressCircle(32, this)), m_pin(new QLineEdit(this)),
      m_messageLabel(new WrapLabel(this)), m_unlock(new QPushButton(this)), m_unlockCircle(new ProgressCircle(18, m_unlock)),
      m_biometric(new QPushButton(this)), m_signOut(new QPushButton(this))
{
    setObjectName(QStringLiteral("lockScreenPage"));
    setProperty("page", true);
    // A plain QWidget subclass paints a style sheet background only with this attribute; without
    // it the page beneath could show through.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    // Lets the page itself hold the keyboard focus, also when the PIN field is hidden.
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnMaxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);

    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::Lock, 64, accentColor()));
    layout->addWidget(m_icon);
    layout->addSpacing(16);
    m_title->setProperty("role", "title");
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addSpacing(8);
    m_subtitle->setProperty("role", "muted");
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    layout->addWidget(m_subtitle);
    layout->addSpacing(24);
    layout->addWidget(m_loadingCircle, 0, Qt::AlignHCenter);

    // Digits only, at most six, shown as dots.
    m_pin->setObjectName(QStringLiteral("lockPinInput"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; font-size: 30px; }"));
    m_pin->setMaxLength(kPinMaxDigits);
    // The pattern accepts an empty field, and QLineEdit emits returnPressed only for acceptable
    // input, so Enter reaches submit() with nothing typed as well.
    m_pin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_pin));
    m_pin->setAlignment(Qt::AlignCenter);
    // Asks the on-screen keyboard for digits, and not to store or predict what is typed.
    m_pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    QFont pinFont = m_pin->font();
    pinFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_pin->setFont(pinFont);
    m_pin->setMinimumHeight(52);
    layout->addWidget(m_pin);
    m_messageLabel->setProperty("role", "error");
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    layout->addSpacing(6);
    layout->addWidget(m_messageLabel);
    layout->addSpacing(16);

    m_unlock->setObjectName(QStringLiteral("lockUnlockButton"));
    m_unlock->setProperty("kind", "primary");
    m_unlock->setMinimumHeight(48);
    m_unlock->setAutoDefault(false);
    m_unlockCircle->setColor(onAccent());
    m_unlockCircle->hide();
    layout->addWidget(m_unlock);
    layout->addSpacing(8);

    m_biometric->setProperty("kind", "text");
    m_biometric->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::Fingerprint, 20, accentColor())));
    m_biometric->setAutoDefault(false);
    layout->addWidget(m_biometric);
    layout->addSpacing(8);
    m_signOut->setProperty("kind", "text");
    m_signOut->setAutoDefault(false);
    layout->addWidget(m_signOut);

    auto* rows = new QVBoxLayout(this);
    rows->addStretch(1);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // The large stretch gives the column nearly the whole width until its maximum stops it. Of 400
    // free pixels its share would be about 392; it is held at 380 and the side stretches take 10
    // each.
    centred->addWidget(column, 100);
    centred->addStretch(1);
    rows->addLayout(centred);
    rows->addStretch(1);

    connect(m_pin, &QLineEdit::returnPressed, this, &LockScreenPage::submit);
    // One button serves both ways to unlock: with a PIN it does the same as Enter in the field,
    // without one it asks the device again after a failed or cancelled verification.
    connect(m_unlock, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        if (m_hasPin)
            submit();
        else
            UiGuard::launch(this, QString(), [this] { return _attemptDeviceCredential(); });
    });
    connect(m_biometric, &QPushButton::clicked, this, [this] {
        UiGuard::launch(this, QString(), [this] { return _attemptBiometric(); });
    });
    connect(m_signOut, &QPushButton::clicked, this, &LockScreenPage::_signOut);

    Retranslatable::bind(this, [this] { retranslate(); });
    // m_loading is still true, so only the icon, the title, the subtitle and the loading circle
    // show until _init has its answers.
    refresh();
    // Started from the event loop, so that an answer that comes at once (an unlock) finds the
    // screen in place.
    QTimer::singleShot(0, this, [this] { UiGuard::launch(this, QString(), [this] { return _init(); }); });
}

LockScreenPage::~LockScreenPage()
{
    _stopTicker();
    if (m_dialog) {
        // Disconnected before the delete, so that nothing the dialog emits while closing reaches a
        // page that is already being destroyed. m_dialog is a QPointer and is null if the dialog
        // has gone by itself.
        disconnect(m_dialog, nullptr, this, nullptr);
        delete m_dialog.data();
    }
    // Nothing typed stays in memory longer than the screen.
    m_pin->clear();
}

QString LockScreenPage::_formatWait(std::chrono::milliseconds remaining)
{
    // The cast drops the fraction and the added second makes up for it, so a running lockout never
    // reads 0s. 400 ms gives 0 + 1, "1s"; 29,500 ms gives 29 + 1, "30s"; 90,000 ms gives 91, and
    // (91 + 59) / 60 = 2, "2m".
    const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(remaining).count() + 1;
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1m").arg((s + 59) / 60);
}

bool LockScreenPage::lockoutTicking() const { return m_ticker && m_ticker->isActive(); }

// Climbs the parent chain from the object, so a child at any depth counts. The dialog is compared
// separately because its chain need not pass through this page. A null object belongs to nothing
// and gives false.
bool LockScreenPage::owns(const QObject* object) const
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (o == this || (m_dialog && o == m_dialog.data()))
            return true;
    }
    return false;
}

// Collects the answers in locals and writes them to the members only once the page is known to be
// alive. Then it starts the way to unlock that fits, without waiting for a click.
QCoro::Task<> LockScreenPage::_init()
{
    QPointer<LockScreenPage> self(this);
    bool hasPin = true;
    bool biometricOn = false;
    bool biometricAvailable = false;
    try {
        hasPin = co_await PinLockService::isEnabled();
        // The && stops the questions early: without a PIN, or with biometrics switched off, the
        // next one is not asked. If one of them throws, biometricAvailable is still false and the
        // screen falls back to the PIN alone.
        biometricOn = hasPin && co_await PinLockService::isBiometricEnabled();
        biometricAvailable = biometricOn && co_await PinLockService::isBiometricAvailable();
    } catch (...) {
        // An unreadable store must not leave the screen loading for ever: offer the PIN entry
        // (a check retries the store) and the sign-out.
        UiGuard::report(QStringLiteral("lock.init"), std::current_exception());
        hasPin = true;
    }
    if (!self)
        co_return;
    m_hasPin = hasPin;
    m_useBiometrics = hasPin && biometricOn && biometricAvailable;
    m_loading = false;
    refresh();
    retranslate();
    if (m_useBiometrics) {
        // Focused before the prompt is awaited, so the PIN can be typed if the biometric check is
        // cancelled or fails.
        m_pin->setFocus();
        co_await _attemptBiometric();
    } else if (!m_hasPin) {
        co_await _attemptDeviceCredential();
    } else {
        m_pin->setFocus();
    }
}

void LockScreenPage::submit()
{
    // Enter in the field comes here without passing the button's own test, so the guard is needed
    // here: a second Enter during a check must not start another one.
    if (m_busy || m_loading || !m_hasPin)
        return;
    UiGuard::launch(this, QString(), [this] { return _submitPin(); });
}

// Checks the typed PIN. On success the page stays busy, so no further input starts anything while
// the lock is being taken away. On a wrong PIN it asks for the lockout and shows either the plain
// error or the wait, then empties the field for the next try.
QCoro::Task<> LockScreenPage::_submitPin()
{
    QPointer<LockScreenPage> self(this);
    setBusy(true);
    setMessage(std::nullopt);
    try {
        const bool ok = co_await PinLockService::verifyPin(m_pin->text().trimmed());
        if (!self)
            co_return;
        if (ok) {
            m_onUnlocked();
            co_return;
        }
        // Asked after the failed check, so that a lockout brought on by this very attempt is seen.
        // With 30,000 ms left the text reads "Try again in 31s".
        const auto remaining = co_await PinLockService::lockoutRemaining();
        if (!self)
            co_return;
        setBusy(false);
        if (remaining.count() <= 0)
            setMessage(Tx{"Incorrect PIN. Try again.", "PIN မှားနေပါသည်။ ထပ်စမ်းပါ။"});
        else
            setMessage(lockoutText(remaining));
        m_pin->clear();
        m_pin->setFocus();
        _startLockoutTicker(remaining);
    } catch (...) {
        // Gives the buttons back before the exception goes on to the launcher; otherwise the
        // member would be left with a dead screen.
        if (self)
            setBusy(false);
        throw;
    }
}

void LockScreenPage::_startLockoutTicker(std::chrono::milliseconds remaining)
{
    // At most one ticker exists; a new wait replaces the old one. The remaining time only decides
    // whether to start, as _tick asks the service afresh each second instead of counting down
    // here.
    _stopTicker();
    if (remaining.count() <= 0)
        return;
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, [this] { UiGuard::launch(this, QString(), [this] { return _tick(); }); });
    m_ticker->start();
}

void LockScreenPage::_stopTicker()
{
    if (m_ticker) {
        m_ticker->stop();
        // _stopTicker can run from _tick, which the timer's own signal starts, so the timer must
        // not be deleted on the spot. The null pointer tells _tick and lockoutTicking that the
        // countdown is over.
        m_ticker->deleteLater();
        m_ticker = nullptr;
    }
}

QCoro::Task<> LockScreenPage::_tick()
{
    QPointer<LockScreenPage> self(this);
    const auto remaining = co_await PinLockService::lockoutRemaining();
    // A null m_ticker means the countdown was stopped during the wait; a late answer must not put
    // the lockout text back.
    if (!self || !m_ticker)
        co_return;
    if (remaining.count() > 0) {
        setMessage(lockoutText(remaining));
    } else {
        setMessage(std::nullopt);
        _stopTicker();
    }
}

// Does not set busy, so the PIN field and buttons stay usable during the check. A negative answer
// leaves the screen as it is, without a message, because the PIN is still there to use.
QCoro::Task<> LockScreenPage::_attemptBiometric()
{
    QPointer<LockScreenPage> self(this);
    const bool ok = co_await PinLockService::authenticateWithBiometrics(unlockReason());
    if (self && ok)
        m_onUnlocked();
}

QCoro::Task<> LockScreenPage::_attemptDeviceCredential()
{
    // Both _init and the unlock button launch this, and only one verification may run at a time.
    if (m_busy)
        co_return;
    QPointer<LockScreenPage> self(this);
    setBusy(true);
    setMessage(std::nullopt);
    const bool ok = co_await PinLockService::authenticateWithDeviceCredential(unlockReason());
    if (!self)
        co_return;
    if (ok) {
        m_onUnlocked();
        co_return;
    }
    setBusy(false);
    setMessage(Tx{"Couldn't verify. Try again.", "အတည်မပြုနိုင်ပါ။ ထပ်စမ်းပါ။"});
}

void LockScreenPage::_signOut()
{
    // While the question is open, a further click must not open a second one.
    if (m_busy || m_dialog)
        return;
    m_dialog = openBlurredDialog(this, [this](ModalOverlay& overlay) { return buildDialog(overlay); }, {});
    if (!m_dialog)
        return;
    // The question belongs to the lock: it stays above the lock screen and takes input.
    m_dialog->setProperty("aboveLock", true);
    // Only a true answer signs out. A dialog closed without an answer carries an invalid QVariant,
    // which toBool() reads as false.
    connect(m_dialog, &ModalOverlay::finished, this, [this](const QVariant& answer) {
        if (answer.toBool())
            UiGuard::launch(this, QString(), [this] { return _signOutConfirmed(); });
    });
}

QCoro::Task<> LockScreenPage::_signOutConfirmed()
{
    // Tested again because a PIN check may have begun while the question was open.
    if (m_busy)
        co_return;
    QPointer<LockScreenPage> self(this);
    setBusy(true);
    try {
        co_await LockSignOut::signOut();
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
    // A completed sign-out ends the lock by the same callback as an unlock. If it throws, this is
    // not reached and the lock stays.
    if (self)
        m_onUnlocked();
}

// Builds the question's panel without a parent and returns it. The two buttons only close the
// overlay with false or true; _signOut acts on that answer.
QWidget* LockScreenPage::buildDialog(ModalOverlay& overlay)
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("lockSignOutDialog"));
    panel->setProperty("dialog", true);
    panel->setMinimumWidth(320);
    panel->setMaximumWidth(440);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(0);
    auto* title = new WrapLabel(panel);
    title->setProperty("role", "title");
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addSpacing(14);
    auto* text = new WrapLabel(panel);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addSpacing(20);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new QPushButton(panel);
    cancel->setObjectName(QStringLiteral("lockSignOutCancel"));
    auto* ok = new QPushButton(panel);
    ok->setObjectName(QStringLiteral("lockSignOutOk"));
    for (QPushButton* b : {cancel, ok}) {
        b->setProperty("kind", "text");
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    layout->addLayout(actions);
    Retranslatable::bind(panel, [title, text, cancel, ok] {
        title->setText(Tx{"Sign out instead", "အကောင့်မှ ထွက်မည်"});
        text->setText(Tx{"Sign out on this device? You'll need your email and password to get back in.",
                         "ဤဖုန်းမှ ထွက်မှာ သေချာပါသလား။ ပြန်ဝင်ရန် email နှင့် password လိုအပ်ပါမည်။"});
        cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
        ok->setText(Tx::same("OK"));
    });
    // The overlay is the context object as well as the captured reference, so the connection ends
    // with it and the reference cannot outlive it.
    connect(cancel, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(false); });
    connect(ok, &QPushButton::clicked, &overlay, [&overlay] { overlay.close(true); });
    return panel;
}

void LockScreenPage::setMessage(std::optional<Tx> message)
{
    // Kept as a Tx and not as a string, so that retranslate() can show the same message in another
    // language.
    m_message = std::move(message);
    m_messageLabel->setText(m_message ? m_message->text() : QString());
    m_messageLabel->setVisible(m_message.has_value() && !m_loading);
}

void LockScreenPage::setBusy(bool busy)
{
    // Both calls are needed: refresh() sets what is visible and enabled, while the button's label
    // and the circle's position, which also depend on busy, are set in retranslate().
    m_busy = busy;
    refresh();
    retranslate();
}

void LockScreenPage::refresh()
{
    m_loadingCircle->setVisible(m_loading);
    m_pin->setVisible(!m_loading && m_hasPin);
    m_messageLabel->setVisible(!m_loading && m_message.has_value());
    m_unlock->setVisible(!m_loading);
    m_unlock->setEnabled(!m_busy);
    m_biometric->setVisible(!m_loading && m_hasPin && m_useBiometrics);
    m_signOut->setVisible(!m_loading);
    m_signOut->setEnabled(!m_busy);
    // Without a PIN the button carries an open lock, replaced by the progress circle while busy;
    // with a PIN the circle takes the place of the label.
    m_unlock->setIcon(!m_hasPin && !m_busy ? QIcon(LineIcons::pixmap(LineIcons::Icon::LockOpen, 18, onAccent())) : QIcon());
    m_unlockCircle->setVisible(m_busy && !m_loading);
}

void LockScreenPage::retranslate()
{
    m_title->setText(Tx{"App Locked", "App ကို လော့ခ်ချထားသည်"});
    // m_hasPin is false until _init has finished, so loading is tested too; otherwise the device
    // wording would flash up before the PIN wording.
    m_subtitle->setText(m_hasPin || m_loading
                            ? Tx{"Enter your PIN to continue", "ဆက်လက်လုပ်ဆောင်ရန် PIN ထည့်ပါ"}
                            : Tx{"Unlock with your device screen lock to continue",
                                 "ဆက်လက်လုပ်ဆောင်ရန် ဖုန်း၏ screen lock ဖြင့် ဖွင့်ပါ"});
    const QString unlock = Tx{"UNLOCK", "ဖွင့်မည်"};
    const bool labelHidden = m_busy && m_hasPin;
    m_unlock->setText(labelHidden ? QString() : unlock);
    m_biometric->setText(Tx{"Use biometric unlock", "Biometric ဖြင့် ဖွင့်ရန်"});
    m_signOut->setText(Tx{"Sign out instead", "အကောင့်မှ ထွက်မည်"});
    m_messageLabel->setText(m_message ? m_message->text() : QString());
    // The circle sits where the label (with a PIN) or the icon (without) would be.
    const QSize b = m_unlock->size();
    const int d = m_unlockCircle->width();
    int x = (b.width() - d) / 2;
    if (!m_hasPin) {
        const int textWidth = m_unlock->fontMetrics().horizontalAdvance(unlock);
        // The circle, a gap of 8 and the label are centred as one group. In a button 332 wide with
        // a circle of 18 and a label of 60, x is (332 - 86) / 2 = 123; with a PIN the circle
        // stands alone at (332 - 18) / 2 = 157.
        x = (b.width() - (d + 8 + textWidth)) / 2;
    }
    // Kept at zero or more, so a label wider than the button does not push the circle out of its
    // left edge.
    m_unlockCircle->move(qMax(0, x), (b.height() - d) / 2);
}
