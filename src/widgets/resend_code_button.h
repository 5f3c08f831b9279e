#pragma once

#include <QPushButton>

class QTimer;

// The "Resend code" text button of the pages that e-mail a one-time code. After each successful
// request the page starts its cooldown: the button is disabled and counts the seconds down, once
// a second, in the secondary text colour; at 0 it is enabled again in the accent colour.
class ResendCodeButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kCooldownSeconds = 30;

    explicit ResendCodeButton(QWidget* parent = nullptr);

    int cooldown() const { return m_cooldown; }
    // Starts a countdown from seconds; a countdown already running starts over.
    void startCooldown(int seconds = kCooldownSeconds);

signals:
    void cooldownChanged(int seconds);

private:
    void tick();
    void refresh();

    QTimer* m_timer;
    int m_cooldown = 0;
};
