/*
 * Shows and changes the app lock settings: the idle time before locking, the PIN and biometric
 * unlock. load reads the stored state into members, and refresh alone turns those members into
 * switches, chips and visible rows. The two switches change their member only after the store or
 * the PIN dialog has answered, then call refresh. Texts and colours are kept apart from this
 * state, in retranslate and restyle.
 */
#include "features/settings/app_lock_card.h"

#include "core/services/pin_lock_service.h"
#include "core/theme/app_colors.h"
#include "features/settings/pin_dialog.h"
#include "l10n/retranslatable.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/progress_circle.h"
#include "widgets/section_title.h"
#include "widgets/switch_row.h"
#include "widgets/theme_restyle.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The order matters: the chips are created from this list and later matched to it by position. 0
// stands for never locking.
const QList<int>& AppLockCard::autoLockChoices()
{
    static const QList<int> choices{5, 15, 30, 60, 0};
    return choices;
}

Tx AppLockCard::autoLockLabel(int minutes)
{
    switch (minutes) {
    case 15: return {"15 min", "၁၅ မိနစ်"};
    case 30: return {"30 min", "၃၀ မိနစ်"};
    case 60: return {"1 hour", "၁ နာရီ"};
    case 0: return {"Never", "ဘယ်တော့မှ"};
    // Serves 5 as well as any value without a case, so a new choice such as 45 needs its own case
    // or its chip would read "5 min".
    default: return {"5 min", "၅ မိနစ်"};
    }
}

AppLockCard::AppLockCard(QWidget* parent)
    : QWidget(parent), m_progress(new ProgressCircle(22, this)), m_body(new QWidget(this)), m_caption(new QLabel(m_body)),
      m_note(new WrapLabel(m_body)), m_line(new QFrame(m_body)), m_enable(new SwitchRow(m_body)), m_changePin(new QPushButton(m_body)),
      m_biometric(new SwitchRow(m_body))
{
    setObjectName(QStringLiteral("appLockCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SectionTitle(LineIcons::Icon::Lock, Tx{"App Lock", "App လော့ခ်"},
                                       Tx{"Lock the app after inactivity instead of signing out",
                                          "အသုံးမပြုသည့်အခါ အကောင့်မထွက်ဘဲ app ကို လော့ခ်ချပါ"},
                                       this));
    column->addWidget(m_progress, 0, Qt::AlignLeft);
    column->addWidget(m_body);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    m_caption->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    body->addWidget(m_caption);
    auto* chips = new QWidget(m_body);
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Fills m_chips in the order of the choices, which keeps index i the same in both lists. Each
    // handler captures its own minutes by value.
    for (int minutes : autoLockChoices()) {
        auto* chip = new ChoiceChip(chips);
        chip->setObjectName(QStringLiteral("autoLock_%1").arg(minutes));
        flow->addWidget(chip);
        m_chips << chip;
        connect(chip, &QPushButton::clicked, this, [this, minutes] { setAutoLockMinutes(minutes); });
    }
    body->addWidget(chips);
    m_note->setWordWrap(true);
    body->addWidget(m_note);
    m_line->setFrameShape(QFrame::HLine);
    body->addWidget(m_line);
    m_enable->setObjectName(QStringLiteral("enableAppLock"));
    body->addWidget(m_enable);
    m_changePin->setObjectName(QStringLiteral("changePin"));
    m_changePin->setCursor(Qt::PointingHandCursor);
    m_changePin->setIconSize(QSize(20, 20));
    body->addWidget(m_changePin);
    m_biometric->setObjectName(QStringLiteral("biometricUnlock"));
    body->addWidget(m_biometric);

    connect(m_enable, &QAbstractButton::clicked, this, [this](bool on) {
        // The switch shows the stored state, not the click: it turns on only once a PIN is stored.
        m_enable->setChecked(m_pinSet);
        // on still holds what the click asked for, although the switch was just put back. Without
        // a PIN, a click gives on = true, the switch returns to off, and enableChanged(true) asks
        // for a PIN.
        UiGuard::launch(this, Tx{"App lock error: ", "App လော့ခ် အမှား: "}, [this, on] { return enableChanged(on); });
    });
    connect(m_changePin, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, Tx{"App lock error: ", "App လော့ခ် အမှား: "}, [this] { return changePin(); }); });
    connect(m_biometric, &QAbstractButton::clicked, this, [this](bool on) {
        // Put back for the same reason as the switch above: m_biometricOn changes only after the
        // setting has been stored.
        m_biometric->setChecked(m_biometricOn);
        UiGuard::launch(this, Tx{"App lock error: ", "App လော့ခ် အမှား: "}, [this, on] { return biometricChanged(on); });
    });
    Retranslatable::bind(this, [this] { retranslate(); });
    // Rows hidden at a theme switch (Change PIN before a PIN is set) show the new colours later.
    ThemeRestyle::follow(this, [this] { restyle(); });
    // Brings the widgets in line with the members' starting values, before any stored state is
    // read.
    refresh();
}

void AppLockCard::retranslate()
{
    m_caption->setText(Tx{"Auto-lock after", "အလိုအလျောက် လော့ခ်ချမည့်အချိန်"});
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(autoLockLabel(autoLockChoices()[i]));
    m_note->setText(Tx{"You stay signed in - unlock with your App Lock PIN, or with your device screen lock if no PIN is set.",
                       "အကောင့်ဝင်ထားလျက်ပင် ရှိနေပါမည် - App Lock PIN ဖြင့် သို့မဟုတ် PIN မသတ်မှတ်ထားပါက စက်၏ screen lock ဖြင့် "
                       "ဖွင့်ပါ။"});
    m_enable->setTitle(Tx{"Enable App Lock", "App Lock ဖွင့်မည်"});
    m_changePin->setText(Tx{"Change PIN", "PIN ပြောင်းမည်"});
    m_biometric->setTitle(Tx{"Unlock with fingerprint / face", "လက်ဗွေ / မျက်နှာဖြင့် ဖွင့်မည်"});
    restyle();
}

// Separate from retranslate because a theme switch needs new colours but no new texts. The icon is
// a pixmap drawn in the accent colour, so it has to be drawn again, not just restyled.
void AppLockCard::restyle()
{
    m_note->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
    m_line->setStyleSheet(QStringLiteral("QFrame { color: %1; }").arg(chipBorder().name(QColor::HexArgb)));
    m_changePin->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::LockReset, 20, accentColor())));
    m_changePin->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: transparent; border: none; color: %1;"
                                              " padding: 8px 0; font-weight: 600; }")
                                   .arg(primaryText().name()));
}

// Gives null for minutes that are not among the choices: 60 is at index 3 and returns the fourth
// chip, 45 is not found and returns null.
ChoiceChip* AppLockCard::chip(int minutes) const
{
    const qsizetype i = autoLockChoices().indexOf(minutes);
    return i < 0 ? nullptr : m_chips[i];
}

void AppLockCard::refresh()
{
    m_progress->setVisible(m_loading);
    m_body->setVisible(!m_loading);
    // Selects by comparing values, so at most one chip is marked, and a stored time outside the
    // choices, say 10, marks none.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(autoLockChoices()[i] == m_minutes);
    m_enable->setChecked(m_pinSet);
    m_changePin->setVisible(m_pinSet);
    // Biometric unlock is offered only on top of a PIN and only where the device supports it; the
    // stored choice alone does not show the row.
    m_biometric->setVisible(m_pinSet && m_biometricsAvailable);
    m_biometric->setChecked(m_biometricOn);
}

// Collects everything in locals and copies it to the members only at the end, so a failed or
// abandoned load leaves no half-updated card.
QCoro::Task<> AppLockCard::load()
{
    const QPointer<AppLockCard> self(this);
    bool enabled = false;
    bool available = false;
    bool biometric = false;
    int minutes = 30;
    try {
        enabled = co_await PinLockService::isEnabled();
        // Has its own try block so that a failing availability query merely hides the biometric
        // row instead of ending the whole load.
        try {
            available = co_await PinLockService::isBiometricAvailable();
        } catch (...) {
            available = false;
        }
        biometric = co_await PinLockService::isBiometricEnabled();
        minutes = PinLockService::loadAutoLockMinutes();
    } catch (...) {
        // The card keeps its progress indicator; the failure is reported, not shown.
        UiGuard::report(QStringLiteral("appSettings.loadAppLock"), std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    m_pinSet = enabled;
    m_biometricsAvailable = available;
    m_biometricOn = biometric;
    m_minutes = minutes;
    // Only a complete load reaches this point; the refresh after it swaps the progress indicator
    // for the body.
    m_loading = false;
    refresh();
}

// Unlike the switches, the chip is marked before the value is stored; the store is a plain call
// with nothing to await.
void AppLockCard::setAutoLockMinutes(int minutes)
{
    m_minutes = minutes;
    refresh();
    UiGuard::run(this, Tx{"App lock error: ", "App လော့ခ် အမှား: "}, [minutes] { PinLockService::setAutoLockMinutes(minutes); });
}

QCoro::Task<> AppLockCard::enableChanged(bool on)
{
    const QPointer<AppLockCard> self(this);
    if (on) {
        const bool stored = co_await PinDialog::setupPin(this);
        // A dialog that ends without a stored PIN changes nothing: the click handler has already
        // set the switch back to off.
        if (stored && self) {
            m_pinSet = true;
            refresh();
        }
        co_return;
    }
    co_await PinLockService::clear();
    if (!self)
        co_return;
    m_pinSet = false;
    // Goes off together with the PIN, so after a new PIN is set the biometric row reappears
    // switched off.
    m_biometricOn = false;
    refresh();
}

// The dialog's answer is not needed: the button shows only while a PIN is set, and m_pinSet stays
// true whether or not a new one was stored.
QCoro::Task<> AppLockCard::changePin() { co_await PinDialog::setupPin(this); }

QCoro::Task<> AppLockCard::biometricChanged(bool on)
{
    const QPointer<AppLockCard> self(this);
    co_await PinLockService::setBiometricEnabled(on);
    if (!self)
        co_return;
    m_biometricOn = on;
    refresh();
}
