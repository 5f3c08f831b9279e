#pragma once

class QStackedWidget;
class QWidget;

// The one page transition of the app: the new page fades in while it slides up from 3 % of its
// own height below its place, both along an ease-out-cubic curve. The outgoing page simply goes.
class PageTransition {
public:
    static constexpr int kDurationMs = 300;
    static constexpr double kSlideFraction = 0.03;

    // Makes page the current page of stack (adding it when it is not in the stack yet) and runs
    // the transition. A transition still running on the stack is finished first. Without a
    // visible stack the page is shown at once.
    static void switchTo(QStackedWidget* stack, QWidget* page);
    // True while a transition runs on the stack.
    static bool isRunning(const QStackedWidget* stack);
};
