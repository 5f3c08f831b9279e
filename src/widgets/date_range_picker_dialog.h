#pragma once

#include "widgets/modal_overlay.h"

#include <QCoroTask>
#include <QDate>
#include <QFrame>

#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;

// A range of whole calendar days, first to last, both included.
struct DateRange {
    QDate first;
    QDate last;

    bool isValid() const { return first.isValid() && last.isValid() && first <= last; }
    bool contains(const QDate& day) const { return isValid() && day >= first && day <= last; }
    bool operator==(const DateRange& other) const = default;
};

// The date-range picker: a month calendar between a first and a last selectable day. The first
// click picks the start, the second the end (a day before the start starts afresh from it); the
// heading shows the range. "OK" (or Enter) confirms the range (a single picked day is the range
// of that day); "Cancel", Esc or a click outside picks nothing. Look::Theme follows the theme's
// card colours like the date picker; Look::Dark is always dark, for dark screens.
class DateRangePickerDialog : public QFrame {
    Q_OBJECT
public:
    enum class Look { Theme, Dark };

    DateRangePickerDialog(std::optional<DateRange> initial, const QDate& first, const QDate& last,
                          Look look = Look::Theme, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* heading() const { return m_heading; }
    // The range as picked so far (a lone start counts as the range of that day).
    std::optional<DateRange> selection() const;
    // What a click on day does: sets the start, or the end once a start is waiting.
    void clickDay(const QDate& day);

signals:
    void picked(const DateRange& range);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyStyle();
    void retranslate();
    void showSelection();
    QColor surface() const;

    Look m_look;
    QDate m_start;
    QDate m_end;
    QLabel* m_heading;
    QCalendarWidget* m_calendar;
    QPushButton* m_cancel;
    QPushButton* m_ok;
};

// Opens the picker over the window of context; the result is the confirmed range, or nothing
// when it was dismissed.
QCoro::Task<std::optional<DateRange>> showDateRangePicker(QWidget* context, std::optional<DateRange> initial,
                                                          QDate first, QDate last,
                                                          DateRangePickerDialog::Look look = DateRangePickerDialog::Look::Theme);
// The same with a callback, called once when the picker closes.
ModalOverlay* openDateRangePicker(QWidget* context, const std::optional<DateRange>& initial, const QDate& first,
                                  const QDate& last, std::function<void(const std::optional<DateRange>&)> onClosed,
                                  DateRangePickerDialog::Look look = DateRangePickerDialog::Look::Theme);
Q_DECLARE_METATYPE(DateRange)
