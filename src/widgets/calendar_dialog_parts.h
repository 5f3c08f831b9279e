#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

// What the date picker and the date-range picker share: the column of heading, calendar and
// "Cancel"/"OK" row, the calendar's texts in the app language with its numbers in the app's
// digits, and the picker's style sheet.
class CalendarDialogParts {
public:
    // The colours and sizes a picker is styled with.
    struct Look {
        QString frameName;  // the dialog's object name
        QColor surface;
        QColor accent;
        QColor border;
        double mutedAlpha;  // of the text colour, for disabled days and the header
        int headingPx;
        bool dimDisabledButtons;
    };

    // Lays dialog out as heading, calendar (limited to first..last, without grid and week
    // numbers, its day names in dayNames) and the text buttons cancel and ok at the right.
    static void build(QFrame* dialog, QLabel* heading, QCalendarWidget* calendar, QPushButton* cancel, QPushButton* ok,
                      const QDate& first, const QDate& last, QCalendarWidget::HorizontalHeaderFormat dayNames);
    // The buttons' texts and the calendar's month and day names in the app language; its day
    // numbers and year in the app's digits (Myanmar digits only while that setting is on).
    static void retranslate(QCalendarWidget* calendar, QPushButton* cancel, QPushButton* ok);
    // The picker's scheme on dialog: look's accent as primary on its surface, the text in
    // whichever of white and near-black reads on that surface.
    static void applyLook(QFrame* dialog, QCalendarWidget* calendar, const Look& look);
};
