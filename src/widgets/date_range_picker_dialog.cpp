/*
 * Lets the user choose a range of days on one calendar, with the range shown in the heading and as
 * coloured days. The state is m_start and m_end: neither valid means nothing chosen, only m_start
 * means a range begun, both mean a finished one. Clicks and Enter change that state, selection()
 * derives the result from it and showSelection redraws. picked and cancelled close the overlay,
 * and the range travels through it as a variant to the callback or the awaiting coroutine.
 */
#include "widgets/date_range_picker_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "ground/f.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/app_fx.h"
#include "widgets/calendar_dialog_parts.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/wrap_label.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>

namespace {
// The accent as it reads on the picker's surface: lightened (or darkened) until it stands out.
QColor dateRangePickerAccent(const QColor& surface)
{
    QColor accent = accentColor();
    const QColor toward = ColorMath::isDarkSurface(surface) ? QColor(Qt::white) : QColor(Qt::black);
    // Each step goes 15% of the remaining way to white or black and the loop stops at a contrast
    // of 3. The cap of ten steps bounds it even if that is not reached; about a fifth of the
    // accent (0.85^10) is left by then.
    for (int step = 0; step < 10 && ColorMath::contrast(accent, surface) < 3.0; ++step)
        accent = ColorMath::lerp(accent, toward, 0.15);
    return accent;
}

std::optional<DateRange> dateRangePickerResult(const QVariant& result)
{
    // A result of another type or an invalid range is answered like a cancel, so callers get a
    // valid range or nothing.
    if (!result.isValid() || !result.canConvert<DateRange>())
        return std::nullopt;
    const DateRange range = result.value<DateRange>();
    return range.isValid() ? std::optional<DateRange>(range) : std::nullopt;
}
} // namespace

DateRangePickerDialog::DateRangePickerDialog(std::optional<DateRange> initial, const QDate& first, const QDate& last,
                                             Look look, QWidget* parent)
    : QFrame(parent), m_look(look), m_heading(new WrapLabel(this)), m_calendar(new QCalendarWidget(this)),
      m_cancel(new QPushButton(this)), m_ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("dateRangePickerDialog"));
    m_heading->setWordWrap(true);
    // One-letter day names: the short Myanmar names would make the grid wider than a phone.
    CalendarDialogParts::build(this, m_heading, m_calendar, m_cancel, m_ok, first, last,
                               QCalendarWidget::SingleLetterDayNames);
    if (initial && initial->isValid()) {
        // An initial range partly outside the selectable days is cut to them.
        m_start = std::max(initial->first, first.isValid() ? first : initial->first);
        m_end = std::min(initial->last, last.isValid() ? last : initial->last);
        // A range wholly outside the limits ends up crossed: 1 to 5 December with first at 1
        // January gives a start after the end. It is dropped as if none had been given.
        if (m_start > m_end)
            m_start = m_end = QDate();
    }
    if (m_end.isValid())
        m_calendar->setSelectedDate(m_end);
    else {
        // With no range the calendar still opens on a useful month: today's, or that of the
        // nearest selectable day.
        QDate today = QDate::currentDate();
        if (first.isValid() && today < first)
            today = first;
        if (last.isValid() && today > last)
            today = last;
        m_calendar->setCurrentPage(today.year(), today.month());
        m_calendar->setSelectedDate(QDate()); // nothing picked yet
    }

    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangePickerDialog::clickDay);
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& day) {
        // Enter on a day: it ends the range (or is the range when none is started).
        if (!m_start.isValid() || m_end.isValid())
            m_start = day;
        // m_end is worked out first because it needs the old m_start. With a range begun on the
        // 10th, Enter on the 5th gives end 10 and then start 5, so the ends come out in order.
        m_end = std::max(day, m_start);
        m_start = std::min(day, m_start);
        showSelection();
        if (const auto range = selection())
            emit picked(*range);
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (const auto range = selection())
            emit picked(*range);
    });
    connect(m_cancel, &QPushButton::clicked, this, &DateRangePickerDialog::cancelled);
    setFocusProxy(m_calendar);
    // Ends in showSelection, so heading, OK button and day colours match the initial range before
    // the first click.
    applyStyle();
    // Only the Theme look takes its surface and border from the theme; those of the Dark look are
    // fixed, so it does not listen.
    if (m_look == Look::Theme)
        appThemeNotifier().listen(this, [this](const AppThemeSettings&) { applyStyle(); });
    Retranslatable::bind(this, [this] { retranslate(); });
}

std::optional<DateRange> DateRangePickerDialog::selection() const
{
    if (!m_start.isValid())
        return std::nullopt;
    // A range with only its start chosen counts as that single day, so OK and Enter already work
    // after one click.
    return DateRange{m_start, m_end.isValid() ? m_end : m_start};
}

void DateRangePickerDialog::clickDay(const QDate& day)
{
    // Days outside the limits are ignored, which keeps both ends within the calendar's minimum and
    // maximum.
    if (!day.isValid() || day < m_calendar->minimumDate() || day > m_calendar->maximumDate())
        return;
    // Clicks on 10 and 15 give 10 to 15. A next click on 12 starts over at 12, and one on 8 then
    // moves the start to 8, since an end before the start is not accepted. Clicking the start
    // again makes a one-day range.
    if (!m_start.isValid() || m_end.isValid() || day < m_start) {
        m_start = day;
        m_end = QDate();
    } else {
        m_end = day;
    }
    showSelection();
}

void DateRangePickerDialog::keyPressEvent(QKeyEvent* event)
{
    // Takes an Enter that reaches the dialog itself; with nothing chosen the key goes on to the
    // base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selection()) {
        emit picked(*selection());
        return;
    }
    QFrame::keyPressEvent(event);
}

// Must run after each change of m_start or m_end. It clears the formats of all dates before
// colouring, as days of the previous range would otherwise stay marked.
void DateRangePickerDialog::showSelection()
{
    const auto range = selection();
    if (!range)
        m_heading->setText(Tx{"Select date range", "ရက်အပိုင်းအခြား ရွေးပါ"});
    else if (!m_end.isValid())
        m_heading->setText(F::date(m_start) + QStringLiteral(" → …"));
    else
        m_heading->setText(F::date(range->first) + QStringLiteral(" → ") + F::date(range->last));
    m_ok->setEnabled(range.has_value());
    // Colour the days of the range, its ends in the accent.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    if (range) {
        const QColor accent = dateRangePickerAccent(surface());
        QTextCharFormat inside;
        inside.setBackground(ColorMath::withAlpha(accent, 0.28));
        QTextCharFormat ends;
        ends.setBackground(accent);
        ends.setForeground(ColorMath::readableOn(accent, QColor::fromRgba(0xFF1A1A1A)));
        ends.setFontWeight(QFont::Bold);
        // Inner days are coloured one by one: 10 to 15 fills 11 to 14. When the ends lie 400 days
        // or more apart, only the ends are coloured, which bounds the loop.
        if (range->last.toJulianDay() - range->first.toJulianDay() < 400)
            for (QDate d = range->first.addDays(1); d < range->last; d = d.addDays(1))
                m_calendar->setDateTextFormat(d, inside);
        m_calendar->setDateTextFormat(range->first, ends);
        // In a one-day range both calls set the same date to the same format.
        m_calendar->setDateTextFormat(range->last, ends);
    }
}

void DateRangePickerDialog::retranslate()
{
    CalendarDialogParts::retranslate(m_calendar, m_cancel, m_ok);
    showSelection();
    // The narrow form matches the one-letter names given to build; measuring the short names would
    // widen the grid again.
    DatePickerDialog::fitCalendar(m_calendar, QLocale::NarrowFormat);
}

// Shared by applyStyle and showSelection, so the accent of the range is worked out against the
// same background as the rest of the dialog.
QColor DateRangePickerDialog::surface() const
{
    return m_look == Look::Dark ? QColor(0x1F, 0x23, 0x2A) : cardBg();
}

void DateRangePickerDialog::applyStyle()
{
    const QColor surface = this->surface();
    CalendarDialogParts::applyLook(this, m_calendar,
                                   {.frameName = QStringLiteral("dateRangePickerDialog"),
                                    .surface = surface,
                                    .accent = dateRangePickerAccent(surface),
                                    .border = m_look == Look::Dark ? QColor(255, 255, 255, 0x3D) : chipBorder(),
                                    .mutedAlpha = 0.40,
                                    .headingPx = 20,
                                    .dimDisabledButtons = true});
    // The range's colours are set per date and derive from the accent, so they have to be renewed
    // after the look has changed.
    showSelection();
}

ModalOverlay* openDateRangePicker(QWidget* context, const std::optional<DateRange>& initial, const QDate& first,
                                  const QDate& last, std::function<void(const std::optional<DateRange>&)> onClosed,
                                  DateRangePickerDialog::Look look)
{
    return openBlurredDialog(
        context,
        [initial, first, last, look](ModalOverlay& overlay) -> QWidget* {
            auto* dialog = new DateRangePickerDialog(initial, first, last, look);
            // The variant wraps the DateRange that dateRangePickerResult unwraps; a cancel closes
            // without one.
            QObject::connect(dialog, &DateRangePickerDialog::picked, &overlay,
                             [&overlay](const DateRange& range) { overlay.close(QVariant::fromValue(range)); });
            QObject::connect(dialog, &DateRangePickerDialog::cancelled, &overlay, [&overlay] { overlay.close(); });
            return dialog;
        },
        [onClosed = std::move(onClosed)](const QVariant& result) {
            if (onClosed)
                onClosed(dateRangePickerResult(result));
        });
}

QCoro::Task<std::optional<DateRange>> showDateRangePicker(QWidget* context, std::optional<DateRange> initial,
                                                          QDate first, QDate last, DateRangePickerDialog::Look look)
{
    QPointer<ModalOverlay> overlay = openDateRangePicker(context, initial, first, last, {}, look);
    // No overlay means no dialog to await, so the answer is the same as for a cancel.
    if (!overlay)
        co_return std::nullopt;
    const QVariant result = co_await ModalOverlay::untilClosed(overlay);
    co_return dateRangePickerResult(result);
}
