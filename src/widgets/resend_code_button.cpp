/*
 * Counts down with a one-second timer and derives the button's text, colour and enabled state from
 * m_cooldown alone. startCooldown and tick set the count, then refresh, then emit, so listeners
 * find the button already up to date. Theme and language changes only refresh, which leaves a
 * running countdown untouched.
 */
#include "widgets/resend_code_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"

#include <QTimer>

ResendCodeButton::ResendCodeButton(QWidget* parent) : QPushButton(parent), m_timer(new QTimer(this))
{
    setProperty("kind", "text");
    setCursor(Qt::PointingHandCursor);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ResendCodeButton::tick);
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &ResendCodeButton::refresh);
    Retranslatable::bind(this, [this] { refresh(); });
}

void ResendCodeButton::startCooldown(int seconds)
{
    // A negative value counts as 0, which stops the timer and enables the button at once.
    m_cooldown = qMax(0, seconds);
    if (m_cooldown > 0)
        m_timer->start();
    else
        m_timer->stop();
    refresh();
    emit cooldownChanged(m_cooldown);
}

void ResendCodeButton::tick()
{
    m_cooldown = qMax(0, m_cooldown - 1);
    if (m_cooldown == 0)
        m_timer->stop();
    refresh();
    emit cooldownChanged(m_cooldown);
}

void ResendCodeButton::refresh()
{
    const bool ready = m_cooldown == 0;
    setEnabled(ready);
    // The seconds stay in Western digits in both languages.
    setText(ready ? Tx{"Resend code", "ကုဒ် ပြန်ပို့ရန်"}.text()
                  : Tx{"Resend code in %1s", "%1 စက္ကန့်အတွင်း ကုဒ်ပြန်ပို့နိုင်ပါမည်"}.arg(m_cooldown).text());
    // The style sheet holds a fixed colour value, so it must be rebuilt when the theme changes.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg((ready ? accentColor() : secondaryText()).name(QColor::HexArgb)));
}
