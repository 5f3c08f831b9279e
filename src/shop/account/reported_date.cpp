/*
 * IsoTime only judges whether the text is a time; the date is its first ten characters.
 */
#include "shop/account/reported_date.h"

#include "ground/iso_time.h"

QDate ReportedDate::of(const QString& isoTime)
{
    const QString text = isoTime.trimmed();
    if (!IsoTime::parseMicros(text))
        return {};
    return QDate::fromString(text.left(10), Qt::ISODate);
}
