#include "widgets/calendar_number_delegate.h"

#include "ground/f.h"

QString CalendarNumberDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // The grid holds the day numbers as whole numbers and the day names as texts.
    if (value.typeId() == QMetaType::Int)
        return number(value.toInt());
    return QStyledItemDelegate::displayText(value, locale);
}

QString CalendarNumberDelegate::number(int n)
{
    // numOnly writes the digits as every amount shows them; a year carries no grouping comma.
    return F::numOnly(n).remove(QLatin1Char(','));
}
