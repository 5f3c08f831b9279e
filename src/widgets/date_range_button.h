#pragma once

#include <QPushButton>

// The outline button with the calendar icon that shows a page's range of days and opens its
// range picker; the page sets the text and reacts to the click.
class DateRangeButton : public QPushButton {
    Q_OBJECT
public:
    explicit DateRangeButton(QWidget* parent = nullptr);
};
