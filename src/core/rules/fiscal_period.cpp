#include "core/rules/fiscal_period.h"

#include <QtGlobal>

namespace {

int _startDay(int monthStartDay) { return qBound(1, monthStartDay, 28); }

// The moment a local calendar day begins: midnight, or the first moment after a
// daylight-saving jump that skips midnight.
QDateTime _dayStart(const QDate& date) { return date.startOfDay(); }

QString _text(const QDateTime& moment) { return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

} // namespace

QDateTime FiscalPeriod::lastDay() const { return _dayStart(lastDate()); }

QString FiscalPeriod::toString() const
{
    return QStringLiteral("FiscalPeriod(") + _text(start) + QStringLiteral(" .. ") + _text(end) + QStringLiteral(")");
}

FiscalPeriod periodOf(const QDate& date, int monthStartDay, int back)
{
    if (!date.isValid())
        return {};
    const int d = _startDay(monthStartDay);
    int month = date.month();
    if (date.day() < d)
        --month;
    // Months counted from January of year 0, so months below 1 or above 12 roll into the
    // neighbouring years; the day is at most 28, so it exists in every month.
    const qint64 index = qint64(date.year()) * 12 + (month - 1) - back;
    const qint64 year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const int monthOfYear = int(index - year * 12) + 1;
    const QDate first(int(year), monthOfYear, d);
    const QDate next = first.addMonths(1);
    return FiscalPeriod(_dayStart(first), _dayStart(next));
}

FiscalPeriod periodOf(const QDateTime& date, int monthStartDay, int back)
{
    return periodOf(date.toLocalTime().date(), monthStartDay, back);
}

QString periodLabel(const QDate& date, int monthStartDay)
{
    QString label = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    if (_startDay(monthStartDay) != 1)
        label += QStringLiteral("/%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    return label;
}

QString periodLabel(const QDateTime& date, int monthStartDay)
{
    return periodLabel(date.toLocalTime().date(), monthStartDay);
}
