#pragma once

#include <QStyledItemDelegate>

// Paints a calendar's day numbers in the app's digits: Myanmar digits while that setting is on,
// ASCII digits otherwise, whatever the calendar's locale (which gives only the month and day
// names, in the app language). Everything else is painted as the styled delegate does.
class CalendarNumberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    // A whole number as the calendar shows it (a day, a year): the app's digits, no grouping.
    static QString number(int n);
};
