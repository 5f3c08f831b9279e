#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class LockScreenPage;
class QTimer;

// Wraps the app's pages: after the member's idle limit (PinLockService::autoLockMinutes) it
// lays the lock screen over the window when the member has a PIN or the device has its own
// verification; otherwise it signs the member out (through LockSignOut), but only when nothing
// would be lost (mayAutoSignOut). The page beneath keeps its state.
//
// Activity that restarts the idle timer: a pointer going down or moving while pressed, a touch,
// and a key press, shortcut keys included, anywhere in the app (a cashier working only from the
// keyboard or a scanner is active, as a touch is on a phone). Hovering is not. Time spent out of the foreground counts as idle.
//
// While isAppLocked is true an application-wide event filter keeps every keyboard, scanner,
// shortcut, pointer and wheel event from reaching anything but the lock screen and its own
// dialog, and the lock screen stays above every dialog opened over the page. Other windows of
// the app (a dialog in a window of its own) are hidden while locked and shown again after.
class InactivityGuard : public QWidget {
    Q_OBJECT
public:
    explicit InactivityGuard(QWidget* child, QWidget* parent = nullptr);
    ~InactivityGuard() override;

    QWidget* child() const { return m_child; }
    LockScreenPage* lockScreen() const;
    bool idleTimerRunning() const;
    // Time left before the idle limit is reached (negative when no timer runs).
    std::chrono::milliseconds idleRemaining() const;
    std::chrono::milliseconds idleLimit() const;

    // The length of one idle minute (60 s); tests shorten it.
    void setMinuteLength(std::chrono::milliseconds length) { m_minute = length; }

    // The application's foreground state changed (connected to the application at start).
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // At start-up: with a signed-in member and the app lock on (a PIN is set), the app opens
    // locked, so closing and reopening it never gets past the lock (nor past a lockout, which
    // is kept with the PIN).
    QCoro::Task<> lockAtStart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _start();
    void _resetTimer();
    QCoro::Task<> _onTimeout();
    void _onUnlocked();
    void showLock(bool locked);
    void keepLockOnTop();
    bool blockedWhileLocked(QObject* watched, QEvent* event);

    QWidget* m_child;
    QPointer<LockScreenPage> m_lockScreen;
    QPointer<QWidget> m_focusBeforeLock;
    QList<QPointer<QWidget>> m_hiddenWindows;
    QTimer* m_idle;
    std::optional<qint64> m_leftAt;
    std::chrono::milliseconds m_minute{60000};
    bool m_started = false;
    bool m_raisePending = false;
};
