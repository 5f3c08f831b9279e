/*
 * Builds key events with timestamps from a simulated clock and delivers them straight to the
 * widget that would receive them, without sleeping. All the typing helpers go through press(),
 * which stamps a key and then moves the shared clock on, so the pace lies in the stamps alone.
 */
#include "support/timed_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

// Shared by all calls and never reset, so stamps keep growing from one test to the next.
quint64 timedKeysClock = 10'000'000;

}  // namespace

QWidget* TimedKeys::target()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    // No widget with the keyboard: the system hands the key to the active window itself.
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

void TimedKeys::press(int key, const QString& text, int afterMs, bool autoRepeat)
{
    // The stamp is taken before the clock moves, so afterMs is the gap to the next key.
    const quint64 at = timedKeysClock;
    timedKeysClock += quint64(afterMs);
    // A key may close and delete its target; the guarded pointer then turns null and the release
    // is not sent.
    QPointer<QWidget> to = target();
    if (!to) {
        qWarning("no window has the keyboard");
        return;
    }
    // True means a shortcut took the key, so the widget gets neither press nor release.
    if (qt_sendShortcutOverrideEvent(to, ulong(at), key, Qt::NoModifier, text, autoRepeat))
        return;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    down.setTimestamp(at);
    QSpontaneKeyEvent::setSpontaneous(&down);
    QApplication::instance()->notify(to, &down);
    if (!to)
        return;
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
    up.setTimestamp(at + 1);
    QSpontaneKeyEvent::setSpontaneous(&up);
    QApplication::instance()->notify(to, &up);
}

void TimedKeys::type(const QString& text, int gapMs, bool enter)
{
    for (const QChar c : text)
        press(c == u' ' ? int(Qt::Key_Space) : int(QTest::asciiToKey(c.toLatin1())), QString(c), gapMs);
    if (enter)
        press(Qt::Key_Return, QStringLiteral("\r"), gapMs);
    timedKeysClock += 1000;
}

void TimedKeys::scan(const QString& code) { type(code, 8, true); }

void TimedKeys::scanWithLateKey(const QString& code, int late, int lateMs)
{
    for (int i = 0; i < code.size(); ++i) {
        // The key before already moved the clock 8 ms, so only the rest is added: for 64 ms, 8 +
        // 56.
        if (i == late)
            timedKeysClock += quint64(lateMs - 8);
        press(int(QTest::asciiToKey(code.at(i).toLatin1())), QString(code.at(i)), 8);
    }
    if (late >= code.size())
        timedKeysClock += quint64(lateMs - 8);
    press(Qt::Key_Return, QStringLiteral("\r"), 8);
    timedKeysClock += 1000;
}

void TimedKeys::typeByHand(const QString& text, bool enter) { type(text, 150, enter); }

void TimedKeys::hold(QChar key, int times, int gapMs)
{
    const int code = int(QTest::asciiToKey(key.toLatin1()));
    press(code, QString(key), gapMs);
    // With the first press, times = 7 yields eight characters.
    for (int i = 0; i < times; ++i)
        press(code, QString(key), gapMs, true);
    press(Qt::Key_Return, QStringLiteral("\r"), gapMs);
    timedKeysClock += 1000;
}
