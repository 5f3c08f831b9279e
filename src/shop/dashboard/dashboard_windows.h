#pragma once

#include "core/rules/fiscal_period.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// A half-open stretch of time: from start (included) to end (excluded).
struct DashboardWindow {
    QDateTime start;
    QDateTime end;
    qint64 startMs = 0;
    qint64 endMs = 0;

    static DashboardWindow of(const QDateTime& start, const QDateTime& end);
    bool holds(qint64 ms) const { return ms >= startMs && ms < endMs; }
};

// The time windows of one dashboard pass, all built on local calendar days (a day before a
// clock change is 23 or 25 hours long): today, the last seven days and the seven before, the
// current and the previous fiscal period, the four periods ending with the current one, the
// dead-stock window (30 days back from today up to a day after now) and the span that holds them
// all, which is what the sale and return reads cover.
class DashboardWindows {
public:
    static DashboardWindows at(const QDateTime& now, int monthStartDay);

    QDateTime now;
    QDate todayDate;
    int monthStartDay = 1;
    DashboardWindow today;
    DashboardWindow last7;
    DashboardWindow prev7;
    DashboardWindow period;
    DashboardWindow prevPeriod;
    DashboardWindow fourPeriods;
    DashboardWindow deadStock;
    DashboardWindow whole;
    FiscalPeriod currentPeriod;
    QList<FiscalPeriod> periods;  // three back to the current one, oldest first
    QList<QDate> trendDays;       // today minus 6 days to today

    // Today's date as expenses carry it: "yyyy-MM-dd".
    QString todayText() const;
};
