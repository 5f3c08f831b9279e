#include "widgets/date_picker_dialog.h"

#include "core/ground/f.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "l10n/app_language.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "widgets/app_fx.h"

#include <QCalendarWidget>
#include <QCoroSignal>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {
std::optional<QDate> toDate(const QVariant& result)
{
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
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(0);
    layout->addWidget(m_heading);
    layout->addSpacing(12);
    m_calendar->setMinimumDate(first);
    m_calendar->setMaximumDate(last);
    m_calendar->setSelectedDate(clampInto(initial, first, last));
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    layout->addWidget(m_calendar);
    layout->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    for (QPushButton* button : {m_cancel, m_ok}) {
        button->setProperty("kind", "text");
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    layout->addLayout(actions);

    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerDialog::showSelection);
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& date) { emit picked(date); });
    connect(m_ok, &QPushButton::clicked, this, [this] { emit picked(m_calendar->selectedDate()); });
    connect(m_cancel, &QPushButton::clicked, this, &DatePickerDialog::cancelled);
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
    m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    m_ok->setText(Tx::same("OK"));
    // The month and day names in the app language.
    const QLocale names(appLanguageNotifier().value() == AppLanguage::my ? QLocale::Burmese : QLocale::English);
    if (m_calendar->locale().language() != names.language()) {
        m_calendar->setLocale(names);
        m_calendar->setFirstDayOfWeek(Qt::Monday);
    }
    showSelection();
    fitCalendar(m_calendar);
}

void DatePickerDialog::applyStyle()
{
    // The picker's dark scheme: the accent as primary on a card-coloured surface. Its text takes
    // whichever of white and near-black reads on that card, so a light card stays legible.
    const QColor surface = cardBg();
    const QColor text = ColorMath::readableOn(surface, QColor::fromRgba(0xFF1A1A1A));
    const QColor muted = ColorMath::withAlpha(text, 0.45);
    const QColor accent = accentColor();
    const QColor onAccent = ColorMath::readableOn(accent, QColor::fromRgba(0xFF1A1A1A));
    const auto hex = [](const QColor& c) { return c.name(QColor::HexArgb); };
    setStyleSheet(QStringLiteral(
                      "QFrame#datePickerDialog { background: %1; border: 1px solid %6; border-radius: 22px; }"
                      "QLabel { color: %2; font-size: 22px; font-weight: 700; background: transparent; }"
                      "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                      "QCalendarWidget QToolButton { color: %2; background: transparent; border: none;"
                      " font-weight: 700; padding: 4px 8px; qproperty-iconSize: 18px; }"
                      "QCalendarWidget QToolButton:hover { background: %7; border-radius: 8px; }"
                      "QCalendarWidget QMenu { background: %1; color: %2; }"
                      "QCalendarWidget QSpinBox { background: %1; color: %2; }"
                      "QCalendarWidget QAbstractItemView { background: %1; color: %2; outline: 0;"
                      " selection-background-color: %3; selection-color: %4; }"
                      "QCalendarWidget QAbstractItemView:disabled { color: %5; }"
                      "QPushButton { color: %3; }")
                      .arg(hex(surface), hex(text), hex(accent), hex(onAccent), hex(muted), hex(chipBorder()),
                           hex(ColorMath::withAlpha(text, 0.08))));
    QTextCharFormat weekday;
    weekday.setForeground(text);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        m_calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), weekday);
    QTextCharFormat header;
    header.setForeground(muted);
    header.setBackground(surface);
    m_calendar->setHeaderTextFormat(header);
}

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
    int column = metrics.horizontalAdvance(QStringLiteral("00"));
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        column = qMax(column, metrics.horizontalAdvance(locale.dayName(day, dayNames)));
    column = qMax(column + 16, grid->horizontalHeader()->minimumSectionSize());
    const int row = qMax(metrics.height() + 12, grid->verticalHeader()->minimumSectionSize());
    const QWidget* navigation = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    const int navigationHeight = navigation ? navigation->sizeHint().height() : 0;
    const int frame = 2 * grid->frameWidth();
    calendar->setMinimumSize(7 * column + frame + 2, navigationHeight + 7 * row + frame + 2);
}

ModalOverlay* openDatePicker(QWidget* context, const QDate& initial, const QDate& first, const QDate& last,
                             std::function<void(const std::optional<QDate>&)> onClosed)
{
    return openBlurredDialog(
        context,
        [initial, first, last](ModalOverlay& overlay) -> QWidget* {
            auto* dialog = new DatePickerDialog(initial, first, last);
            QObject::connect(dialog, &DatePickerDialog::picked, &overlay, [&overlay](const QDate& d) { overlay.close(d); });
            QObject::connect(dialog, &DatePickerDialog::cancelled, &overlay, [&overlay] { overlay.close(); });
            return dialog;
        },
        [onClosed = std::move(onClosed)](const QVariant& result) {
            if (onClosed)
                onClosed(toDate(result));
        });
}

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* context, QDate initial, QDate first, QDate last)
{
    QPointer<ModalOverlay> overlay = openDatePicker(context, initial, first, last, {});
    if (!overlay)
        co_return std::nullopt;
    const QVariant result = co_await qCoro(overlay.data(), &ModalOverlay::finished);
    co_return toDate(result);
}
