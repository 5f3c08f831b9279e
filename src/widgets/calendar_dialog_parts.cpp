#include "widgets/calendar_dialog_parts.h"

#include "core/theme/color_math.h"
#include "l10n/app_language.h"
#include "l10n/tx.h"
#include "widgets/calendar_number_delegate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The year over the grid in the app's digits. The calendar writes it in its locale's digits
// each time it turns a page or takes a typed year, so this follows each of those.
void calendarPartsShowYear(QCalendarWidget* calendar)
{
    if (auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")))
        year->setText(CalendarNumberDelegate::number(calendar->yearShown()));
}

// Numbers follow the app's digits setting, not the calendar's locale: the day numbers through
// the grid's delegate, the year through its button. The year's edit field keeps ASCII digits,
// as every edit field does, which the calendar reads back in either language.
void calendarPartsFollowDigits(QCalendarWidget* calendar)
{
    if (auto* grid = calendar->findChild<QTableView*>())
        grid->setItemDelegate(new CalendarNumberDelegate(grid));
    if (auto* yearEdit = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"))) {
        yearEdit->setLocale(QLocale::c());
        QObject::connect(yearEdit, &QSpinBox::editingFinished, calendar, [calendar] { calendarPartsShowYear(calendar); });
    }
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar, [calendar] { calendarPartsShowYear(calendar); });
    calendarPartsShowYear(calendar);
}

}  // namespace

void CalendarDialogParts::build(QFrame* dialog, QLabel* heading, QCalendarWidget* calendar, QPushButton* cancel,
                                QPushButton* ok, const QDate& first, const QDate& last,
                                QCalendarWidget::HorizontalHeaderFormat dayNames)
{
    dialog->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(0);
    layout->addWidget(heading);
    layout->addSpacing(12);
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    // Days are picked, not typed: digits typed at the grid (a barcode scanner's among them) would
    // otherwise become a date of their own a moment later, and pick it.
    calendar->setDateEditEnabled(false);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(dayNames);
    calendarPartsFollowDigits(calendar);
    layout->addWidget(calendar);
    layout->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    for (QPushButton* button : {cancel, ok}) {
        button->setProperty("kind", "text");
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    layout->addLayout(actions);
}

void CalendarDialogParts::retranslate(QCalendarWidget* calendar, QPushButton* cancel, QPushButton* ok)
{
    cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
    ok->setText(Tx::same("OK"));
    // The month and day names in the app language.
    const QLocale names(appLanguageNotifier().value() == AppLanguage::my ? QLocale::Burmese : QLocale::English);
    if (calendar->locale().language() != names.language()) {
        calendar->setLocale(names);
        calendar->setFirstDayOfWeek(Qt::Monday);
    }
    // The digits setting may have changed, or the new locale re-written the year.
    calendarPartsShowYear(calendar);
    if (auto* grid = calendar->findChild<QTableView*>())
        grid->viewport()->update();
}

void CalendarDialogParts::applyLook(QFrame* dialog, QCalendarWidget* calendar, const Look& look)
{
    const QColor text = ColorMath::readableOn(look.surface, QColor::fromRgba(0xFF1A1A1A));
    const QColor muted = ColorMath::withAlpha(text, look.mutedAlpha);
    const QColor onAccent = ColorMath::readableOn(look.accent, QColor::fromRgba(0xFF1A1A1A));
    const auto hex = [](const QColor& c) { return c.name(QColor::HexArgb); };
    const QString sheet = QStringLiteral("QFrame#") + look.frameName
                          + QStringLiteral(" { background: %1; border: 1px solid %6; border-radius: 22px; }"
                                           "QLabel { color: %2; font-size: ")
                          + QString::number(look.headingPx)
                          + QStringLiteral("px; font-weight: 700; background: transparent; }"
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
                          + (look.dimDisabledButtons ? QStringLiteral(" QPushButton:disabled { color: %5; }") : QString());
    dialog->setStyleSheet(sheet.arg(hex(look.surface), hex(text), hex(look.accent), hex(onAccent), hex(muted),
                                    hex(look.border), hex(ColorMath::withAlpha(text, 0.08))));
    QTextCharFormat weekday;
    weekday.setForeground(text);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), weekday);
    QTextCharFormat header;
    header.setForeground(muted);
    header.setBackground(look.surface);
    calendar->setHeaderTextFormat(header);
}
