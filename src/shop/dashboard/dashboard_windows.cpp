/*
 * Turns one moment and a month start day into the windows of a dashboard pass. Each edge except
 * the end of deadStock is the start of a local day, and neighbouring windows share an edge, so no
 * sale counts in both.
 */
#include "shop/dashboard/dashboard_windows.h"

#include <algorithm>

DashboardWindow DashboardWindow::of(const QDateTime& start, const QDateTime& end)
{
    return DashboardWindow{start, end, start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
}

DashboardWindows DashboardWindows::at(const QDateTime& now, int monthStartDay)
{
    DashboardWindows w;
    w.now = now.toLocalTime();
    w.todayDate = w.now.date();
    // Every month has a 28th, so a start day of 31 becomes 28.
    w.monthStartDay = std::clamp(monthStartDay, 1, 28);
    const auto day = [&](int offset) { return w.todayDate.addDays(offset).startOfDay(); };
    w.today = DashboardWindow::of(day(0), day(1));
    w.last7 = DashboardWindow::of(day(-6), day(1));
    // On the 20th this covers the 7th to the 13th, and last7 the 14th to the 20th.
    w.prev7 = DashboardWindow::of(day(-13), day(-6));
    for (int back = 3; back >= 0; --back)
        w.periods << periodOf(w.todayDate, w.monthStartDay, back);
    w.currentPeriod = w.periods.last();
    w.period = DashboardWindow::of(w.currentPeriod.start, w.currentPeriod.end);
    // Index 2 is the period before the current one, as the list runs oldest first.
    w.prevPeriod = DashboardWindow::of(w.periods.at(2).start, w.currentPeriod.start);
    w.fourPeriods = DashboardWindow::of(w.periods.first().start, day(1));
    w.deadStock = DashboardWindow::of(day(-30), w.now.addDays(1));
    for (int i = -6; i <= 0; ++i)
        w.trendDays << w.todayDate.addDays(i);

    QDateTime start = w.today.start;
    QDateTime end = w.today.end;
    for (const DashboardWindow* x : {&w.last7, &w.prev7, &w.period, &w.prevPeriod, &w.fourPeriods, &w.deadStock}) {
        start = std::min(start, x->start);
        end = std::max(end, x->end);
    }
    w.whole = DashboardWindow::of(start, end);
    return w;
}

QString DashboardWindows::todayText() const { return todayDate.toString(QStringLiteral("yyyy-MM-dd")); }
