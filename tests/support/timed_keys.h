#pragma once

#include <QString>

class QWidget;

// Keys as the system hands them over: each stamped with the time it was pressed (a clock of the
// test's own, in milliseconds, that only moves on) and sent where the system sends it, to the
// open drop-down's list, else to the widget with the keyboard, else to the active window,
// shortcuts first. A scanner's code and a person's typing differ only in these times, whatever
// the machine's load.
namespace TimedKeys {

// The widget a key goes to now (the active window itself when no widget has the keyboard), or
// null.
QWidget* target();
// One key pressed and released at the clock's time; the clock moves on by afterMs. An
// auto-repeat is a press the system repeats while the key is held down.
void press(int key, const QString& text, int afterMs, bool autoRepeat = false);
// Types text, a key every gapMs, then Enter gapMs after the last when enter is set; the
// clock then moves on a second, so the next keys begin afresh.
void type(const QString& text, int gapMs, bool enter = true);
// A wedge scanner's code: a key every 8 ms, then Enter.
void scan(const QString& code);
// A scanner's code as a busy system stamps it: a key every 8 ms, but the key at index late (the
// Enter when late is the code's length) lateMs after the one before it.
void scanWithLateKey(const QString& code, int late, int lateMs);
// A person typing: a key every 150 ms, then Enter when enter is set.
void typeByHand(const QString& text, bool enter = true);
// A key held down: pressed, then repeated by the system times more, a repeat every gapMs; then
// Enter gapMs after the last.
void hold(QChar key, int times, int gapMs);

}  // namespace TimedKeys
