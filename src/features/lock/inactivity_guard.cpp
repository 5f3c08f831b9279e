#include "features/lock/inactivity_guard.h"

#include "core/services/pin_lock_service.h"
#include "features/lock/lock_screen_page.h"
#include "shop/lock/app_lock_state.h"
#include "shop/lock/lock_sign_out.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isActivity(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::KeyPress:
    // A key that is a shortcut (F9 checks out) never arrives as a key press: it is offered to
    // the focused widget first, then goes to its shortcut.
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}
}  // namespace

InactivityGuard::InactivityGuard(QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child), m_idle(new QTimer(this))
{
    setObjectName(QStringLiteral("inactivityGuard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child)
        layout->addWidget(m_child);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this] { UiGuard::launch(this, QString(), [this] { return _onTimeout(); }); });
}

InactivityGuard::~InactivityGuard()
{
    // Guard end: no more listening, no timer, and the lock screen goes with the guard.
    qApp->removeEventFilter(this);
    m_idle->stop();
    delete m_lockScreen.data();
}

bool InactivityGuard::idleTimerRunning() const { return m_idle->isActive(); }
std::chrono::milliseconds InactivityGuard::idleRemaining() const { return m_idle->remainingTimeAsDuration(); }
LockScreenPage* InactivityGuard::lockScreen() const { return m_lockScreen.data(); }

std::chrono::milliseconds InactivityGuard::idleLimit() const
{
    const int minutes = PinLockService::autoLockMinutes().value();
    return minutes < 1 ? std::chrono::milliseconds(0) : m_minute * minutes;
}

void InactivityGuard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started)
        _start();
}

void InactivityGuard::_start()
{
    m_started = true;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &InactivityGuard::didChangeAppLifecycleState);
    PinLockService::autoLockMinutes().listen(this, [this](const int&) { _resetTimer(); });
    isAppLocked().listen(this, [this](const bool& locked) { showLock(locked); });
    qApp->installEventFilter(this);
    try {
        PinLockService::loadAutoLockMinutes();
    } catch (...) {
        UiGuard::report(QStringLiteral("lock.loadMinutes"), std::current_exception());
    }
    if (isAppLocked().value())
        showLock(true);
    _resetTimer();
}

void InactivityGuard::_resetTimer()
{
    m_idle->stop();
    if (isAppLocked().value())
        return;
    const auto limit = idleLimit();
    if (limit.count() > 0)
        m_idle->start(limit);
}

void InactivityGuard::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationInactive:
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        if (!m_leftAt)
            m_leftAt = QDateTime::currentMSecsSinceEpoch();
        m_idle->stop();
        break;
    case Qt::ApplicationActive: {
        const auto leftAt = m_leftAt;
        m_leftAt.reset();
        const auto limit = idleLimit();
        if (leftAt && limit.count() > 0) {
            // Wall-clock time, so that a computer put to sleep counts its sleep; a clock set
            // back counts as a long absence.
            const qint64 away = QDateTime::currentMSecsSinceEpoch() - *leftAt;
            if (away < 0 || away >= limit.count()) {
                m_idle->stop();
                UiGuard::launch(this, QString(), [this] { return _onTimeout(); });
                break;
            }
        }
        _resetTimer();
        break;
    }
    }
}

QCoro::Task<> InactivityGuard::lockAtStart()
{
    QPointer<InactivityGuard> self(this);
    if (isAppLocked().value() || !LockSignOut::hasSession())
        co_return;
    const bool pinSet = co_await PinLockService::isEnabled();
    if (!self || !pinSet || isAppLocked().value() || !LockSignOut::hasSession())
        co_return;
    m_idle->stop();
    isAppLocked().set(true);
}

QCoro::Task<> InactivityGuard::_onTimeout()
{
    QPointer<InactivityGuard> self(this);
    if (isAppLocked().value())
        co_return;
    if (!LockSignOut::hasSession()) {
        _resetTimer();
        co_return;
    }
    bool lock = false;
    try {
        lock = co_await PinLockService::isEnabled();
        if (!lock)
            lock = co_await PinLockService::isDeviceSecured();
    } catch (...) {
        if (self)
            _resetTimer();
        throw;
    }
    if (!self)
        co_return;
    if (lock) {
        m_idle->stop();
        isAppLocked().set(true);
        co_return;
    }
    if (mayAutoSignOut()) {
        loggedOutDueToInactivity().set(true);
        try {
            co_await LockSignOut::signOut();
        } catch (...) {
            loggedOutDueToInactivity().set(false);
            if (self)
                _resetTimer();
            throw;
        }
    }
    if (self)
        _resetTimer();
}

void InactivityGuard::_onUnlocked()
{
    isAppLocked().set(false);
    m_leftAt.reset();
    _resetTimer();
}

void InactivityGuard::showLock(bool locked)
{
    if (locked) {
        m_idle->stop();
        if (m_lockScreen)
            return;
        QWidget* top = window();
        QWidget* focused = QApplication::focusWidget();
        m_focusBeforeLock = focused && focused->window() == top ? focused : nullptr;
        // Put this filter in front of any installed later (a scanner listener of a page).
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
        // Windows of their own (a dialog outside the main window) would show past the lock, and
        // a modal one would keep the lock screen from taking input: hide them until the unlock.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != top && w->isVisible()) {
                m_hiddenWindows.append(w);
                w->hide();
            }
        }
        m_lockScreen = new LockScreenPage([this] { _onUnlocked(); }, top);
        m_lockScreen->setGeometry(top->rect());
        m_lockScreen->show();
        keepLockOnTop();
        if (!m_hiddenWindows.isEmpty())
            top->activateWindow();
        m_lockScreen->setFocus();
        if (focused && !m_lockScreen->owns(focused))
            focused->clearFocus();
        return;
    }
    const auto hidden = std::exchange(m_hiddenWindows, {});
    for (const QPointer<QWidget>& w : hidden) {
        if (w)
            w->show();
    }
    // Focus goes back where it was before the lock screen goes: hiding a focused lock screen
    // would pass focus on as by Tab, which selects all of a field's text (the next scanned
    // character would replace it).
    if (m_focusBeforeLock && m_focusBeforeLock->isVisible())
        m_focusBeforeLock->setFocus(Qt::OtherFocusReason);
    m_focusBeforeLock = nullptr;
    if (m_lockScreen) {
        // The unlock may come from inside one of the lock screen's own handlers.
        LockScreenPage* screen = m_lockScreen;
        m_lockScreen = nullptr;
        screen->hide();
        screen->deleteLater();
    }
}

void InactivityGuard::keepLockOnTop()
{
    m_raisePending = false;
    if (!m_lockScreen)
        return;
    m_lockScreen->raise();
    if (QWidget* top = m_lockScreen->parentWidget()) {
        for (QObject* o : top->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // The lock's own question, and the short message bar (the lock screen's failures show there).
            if (w && ((w->property("aboveLock").toBool() && m_lockScreen->owns(w)) || qobject_cast<TransientBar*>(w)))
                w->raise();
        }
    }
}

bool InactivityGuard::blockedWhileLocked(QObject* watched, QEvent* event)
{
    if (!m_lockScreen)
        return false;
    QWidget* top = m_lockScreen->parentWidget();
    if (watched == top) {
        if (event->type() == QEvent::Resize)
            m_lockScreen->setGeometry(top->rect());
        else if (event->type() == QEvent::ChildAdded && !m_raisePending) {
            // A dialog opened over the page while locked goes under the lock screen.
            m_raisePending = true;
            QTimer::singleShot(0, this, [this] { keepLockOnTop(); });
        }
    }
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() && !m_lockScreen->owns(watched)) {
        // Focus wandering to the page beneath (Tab) comes back to the lock screen.
        QPointer<LockScreenPage> screen = m_lockScreen;
        QTimer::singleShot(0, this, [screen] {
            if (screen && screen->isVisible())
                screen->pinInput()->isVisible() ? screen->pinInput()->setFocus() : screen->setFocus();
        });
        return false;
    }
    if (!isInputEvent(event->type()))
        return false;
    // The window system's own windows pass their input on to the focused widget, which is
    // where it is judged.
    if (qobject_cast<QWindow*>(watched))
        return false;
    return !m_lockScreen->owns(watched);
}

bool InactivityGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (isAppLocked().value() && blockedWhileLocked(watched, event)) {
        event->accept();
        return true;
    }
    if (isActivity(event) && !isAppLocked().value() && m_idle->isActive())
        _resetTimer();
    return false;
}
