#pragma once

#include <QCoreApplication>
#include <QThread>

#include <atomic>

// A pass over a whole list of the shop (every item, a window of its sales) takes as long as the
// list is long: a big shop's 60,000 items sorted or given their stock held the window for the
// better part of a second. The functions that make such a pass note it here; made on the UI
// thread, it is counted, which the tests and the benchmarks watch. The app runs such passes on
// a worker (BackgroundRun).
class WholeListPasses {
public:
    static void note()
    {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            counted().fetch_add(1);
    }

    // The passes made on the UI thread so far.
    static int onUiThread() { return counted().load(); }

private:
    static std::atomic<int>& counted()
    {
        static std::atomic<int> passes{0};
        return passes;
    }
};
