#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <utility>

// The shop's business month: from its start day (1 to 28) of one month to the same day of the
// next. Both ends are the start of a local calendar day; the end is excluded.
class FiscalPeriod {
public:
    FiscalPeriod() = default;
    FiscalPeriod(QDateTime start, QDateTime end) : start(std::move(start)), end(std::move(end)) {}

    QDateTime start; // the first day, included
    QDateTime end;   // the first day of the next period, excluded

    // The last day the period includes, at the start of that local day. Counted on the
    // calendar, so a day of 23 or 25 hours before the end does not shift it.
    QDateTime lastDay() const;
    QDate lastDate() const { return end.date().addDays(-1); }

    // "FiscalPeriod(2026-03-01 00:00:00.000 .. 2026-04-01 00:00:00.000)"
    QString toString() const;

    bool operator==(const FiscalPeriod& other) const = default;
};

// The period that holds date, moved back whole months. The day is clamped to 1..28.
// An invalid date gives a period of two invalid moments.
FiscalPeriod periodOf(const QDate& date, int monthStartDay, int back = 0);
// The same for a date-time; only its local calendar date counts.
FiscalPeriod periodOf(const QDateTime& date, int monthStartDay, int back = 0);

// The short label of a period from its start: "03" when months start on the 1st, else "12/25".
QString periodLabel(const QDate& date, int monthStartDay);
QString periodLabel(const QDateTime& date, int monthStartDay);
