#pragma once

#include "widgets/modal_overlay.h"

#include <QCoroTask>
#include <QDate>
#include <QFrame>
#include <QLocale>

#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;

// The date picker: a month calendar between a first and a last date, in the theme's dark picker
// look (card-coloured surface, accent selection). Enter or a double click on a day, or "OK",
// picks the shown selection; "Cancel", Esc or a click outside picks nothing.
class DatePickerDialog : public QFrame {
    Q_OBJECT
public:
    DatePickerDialog(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // initial moved into first..last (the nearest end when outside); today when invalid.
    static QDate clampInto(const QDate& initial, const QDate& first, const QDate& last);
    // Gives calendar room for its six week rows and seven columns in the names (of the given
    // form, as its header shows them) and font in force.
    static void fitCalendar(QCalendarWidget* calendar, QLocale::FormatType dayNames = QLocale::ShortFormat);

signals:
    void picked(const QDate& date);
    void cancelled();

private:
    void applyStyle();
    void retranslate();
    void showSelection();

    QLabel* m_heading;
    QCalendarWidget* m_calendar;
    QPushButton* m_cancel;
    QPushButton* m_ok;
};

// Opens the picker over the window of context; the result is the picked date, or nothing.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* context, QDate initial, QDate first, QDate last);
// The same with a callback, called once when the picker closes.
ModalOverlay* openDatePicker(QWidget* context, const QDate& initial, const QDate& first, const QDate& last,
                             std::function<void(const std::optional<QDate>&)> onClosed);
