#pragma once

#include "l10n/tx.h"
#include "widgets/modal_overlay.h"

#include <QCoroTask>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ProgressCircle;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The screen laid over the app while it is locked. With a PIN it asks for it (and offers the
// system's biometric check when the member switched it on and the device has it); without a
// PIN it asks for the device's own verification. It shows the lockout after repeated wrong
// PINs, counting down once a second, and lets the member sign out instead.
//
// onUnlocked ends the lock; the inactivity guard passes its own unlock step.
class LockScreenPage : public QWidget {
    Q_OBJECT
public:
    explicit LockScreenPage(std::function<void()> onUnlocked, QWidget* parent = nullptr);
    ~LockScreenPage() override;

    // "30s" below a minute, else whole minutes rounded up ("2m"), of the remaining time plus one second.
    static QString _formatWait(std::chrono::milliseconds remaining);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool hasPin() const { return m_hasPin; }
    bool usesBiometrics() const { return m_useBiometrics; }
    QString message() const { return m_message ? m_message->text() : QString(); }
    bool lockoutTicking() const;

    QLineEdit* pinInput() const { return m_pin; }
    QPushButton* unlockButton() const { return m_unlock; }
    QPushButton* biometricButton() const { return m_biometric; }
    QPushButton* signOutButton() const { return m_signOut; }
    // The "Sign out instead" question while it is open.
    ModalOverlay* signOutDialog() const { return m_dialog; }

    // The widgets that belong to the lock: this screen and its own dialog above it.
    bool owns(const QObject* object) const;

private:
    QCoro::Task<> _init();
    QCoro::Task<> _submitPin();
    QCoro::Task<> _attemptBiometric();
    QCoro::Task<> _attemptDeviceCredential();
    QCoro::Task<> _tick();
    void _signOut();
    QCoro::Task<> _signOutConfirmed();
    void _startLockoutTicker(std::chrono::milliseconds remaining);
    void _stopTicker();
    void submit();
    void setMessage(std::optional<Tx> message);
    void setBusy(bool busy);
    void refresh();
    void retranslate();
    QWidget* buildDialog(ModalOverlay& overlay);

    std::function<void()> m_onUnlocked;
    std::optional<Tx> m_message;
    bool m_busy = false;
    bool m_loading = true;
    bool m_hasPin = false;
    bool m_useBiometrics = false;

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    ProgressCircle* m_loadingCircle;
    QLineEdit* m_pin;
    QLabel* m_messageLabel;
    QPushButton* m_unlock;
    ProgressCircle* m_unlockCircle;
    QPushButton* m_biometric;
    QPushButton* m_signOut;
    QTimer* m_ticker = nullptr;
    QPointer<ModalOverlay> m_dialog;
};
