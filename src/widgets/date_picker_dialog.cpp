/*
 * Shows a month calendar whose selected day is repeated in the heading, and ends in picked or
 * cancelled; the dialog does not close itself. openDatePicker ties both signals to the overlay's
 * close, which carries the date as a variant that toDate turns back into an optional.
 * showDatePicker opens the same overlay without a callback and awaits its closing instead.
 * fitCalendar is static because the range picker sizes its calendar with it too.
 */
#include "widgets/date_picker_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "widgets/app_fx.h"
#include "widgets/calendar_dialog_parts.h"

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
std::optional<QDate> toDate(const QVariant& result)
{
    // Cancel closes the overlay without a value; an invalid result is read as nothing picked.
    if (!result.isValid())
        return std::nullopt;
    return result.toDate();
}
} // namespace

DatePickerDialog::DatePickerDialog(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent)
    : QFrame(parent), m_heading(new QLabel(this)), m_calendar(new QCalendarWidget(this)), m_cancel(new QPushButton(this)),
      m_ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("datePickerDialog"));
    CalendarDialogParts::build(this, m_heading, m_calendar, m_cancel, m_ok, first, last, QCalendarWidget::ShortDayNames);
    m_calendar->setSelectedDate(clampInto(initial, first, last));

    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerDialog::showSelection);
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& date) { emit picked(date); });
    connect(m_ok, &QPushButton::clicked, this, [this] { emit picked(m_calendar->selectedDate()); });
    connect(m_cancel, &QPushButton::clicked, this, &DatePickerDialog::cancelled);
    // Focus given to the dialog lands on the calendar, so the keyboard moves through the days at
    // once.
    setFocusProxy(m_calendar);
    applyStyle();
    appThemeNotifier().listen(this, [this](const AppThemeSettings&) { applyStyle(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

QDate DatePickerDialog::clampInto(const QDate& initial, const QDate& first, const QDate& last)
{
    const QDate date = initial.isValid() ? initial : QDate::currentDate();
    if (first.isValid() && date < first)
        return first;
    if (last.isValid() && date > last)
        return last;
    return date;
}

void DatePickerDialog::showSelection() { m_heading->setText(F::date(m_calendar->selectedDate())); }

void DatePickerDialog::retranslate()
{
    CalendarDialogParts::retranslate(m_calendar, m_cancel, m_ok);
    showSelection();
    // Comes after the calendar's own retranslation, because the widths are measured from the day
    // names of the calendar's locale.
    fitCalendar(m_calendar);
}

void DatePickerDialog::applyStyle()
{
    // The picker's dark scheme: the accent as primary on a card-coloured surface. Its text takes
    // whichever of white and near-black reads on that card, so a light card stays legible.
    CalendarDialogParts::applyLook(this, m_calendar,
                                   {.frameName = QStringLiteral("datePickerDialog"),
                                    .surface = cardBg(),
                                    .accent = accentColor(),
                                    .border = chipBorder(),
                                    .mutedAlpha = 0.45,
                                    .headingPx = 22,
                                    .dimDisabledButtons = false});
}

// Works on Qt's inner table and navigation bar, found by type and object name; without the table
// nothing changes, and a missing bar counts as height 0.
void DatePickerDialog::fitCalendar(QCalendarWidget* calendar, QLocale::FormatType dayNames)
{
    // The grid shares out the calendar's size among its six week rows and seven columns; a
    // calendar smaller than its text needs cuts the last row and the last column. Size it from
    // the names and the font in force.
    auto* grid = calendar->findChild<QTableView*>();
    if (!grid)
        return;
    const QFontMetrics metrics(grid->font());
    const QLocale locale = calendar->locale();
    // Two digits are the widest day number, which sets the lower limit when the day names are
    // narrower.
    int column = metrics.horizontalAdvance(QStringLiteral("00"));
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        column = qMax(column, metrics.horizontalAdvance(locale.dayName(day, dayNames)));
    // A header section cannot shrink below its minimum size, so a smaller figure here would make
    // the total too small and cut the grid.
    column = qMax(column + 16, grid->horizontalHeader()->minimumSectionSize());
    const int row = qMax(metrics.height() + 12, grid->verticalHeader()->minimumSectionSize());
    const QWidget* navigation = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    const int navigationHeight = navigation ? navigation->sizeHint().height() : 0;
    const int frame = 2 * grid->frameWidth();
    // Seven rows: the line of day names and six weeks. With a widest name of 30, a font height of
    // 20, a bar of 30, no frame and small section minimums, column is 46 and row 32, giving 7*46+2
    // = 324 by 30+7*32+2 = 256.
    calendar->setMinimumSize(7 * column + frame + 2, navigationHeight + 7 * row + frame + 2);
}

ModalOverlay* openDatePicker(QWidget* context, const QDate& initial, const QDate& first, const QDate& last,
                             std::function<void(const std::optional<QDate>&)> onClosed)
{
    return openBlurredDialog(
        context,
        [initial, first, last](ModalOverlay& overlay) -> QWidget* {
            auto* dialog = new DatePickerDialog(initial, first, last);
            // The overlay is the connection's context, so the lambda's reference to it is not used
            // once the overlay is destroyed.
            QObject::connect(dialog, &DatePickerDialog::picked, &overlay, [&overlay](const QDate& d) { overlay.close(d); });
            QObject::connect(dialog, &DatePickerDialog::cancelled, &overlay, [&overlay] { overlay.close(); });
            return dialog;
        },
        [onClosed = std::move(onClosed)](const QVariant& result) {
            // The callback may be empty; showDatePicker passes none and reads the result from the
            // overlay.
            if (onClosed)
                onClosed(toDate(result));
        });
}

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* context, QDate initial, QDate first, QDate last)
{
    QPointer<ModalOverlay> overlay = openDatePicker(context, initial, first, last, {});
    // Without an overlay there is nothing to wait for, and the caller gets the same answer as for
    // a cancel.
    if (!overlay)
        co_return std::nullopt;
    const QVariant result = co_await ModalOverlay::untilClosed(overlay);
    co_return toDate(result);
}
