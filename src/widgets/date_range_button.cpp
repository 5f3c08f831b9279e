/*
 * Sets up a push button once, at construction; it holds no range itself.
 */
#include "widgets/date_range_button.h"

#include "widgets/line_icons.h"

DateRangeButton::DateRangeButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("rangeButton"));
    setIcon(LineIcons::icon(LineIcons::Icon::Calendar));
    setProperty("kind", "outline");
}
