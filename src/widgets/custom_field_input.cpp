/*
 * Shows one custom field as a text edit, a read-only date display or a select field, chosen by the
 * definition's field type. Dates and choices live in m_value: open() starts the picker or the
 * sheet, whose callback stores the result through setValue and then hands it to report. Text and
 * number fields stay outside that path, since their text is held by the line edit alone.
 */
#include "widgets/custom_field_input.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "widgets/app_fields.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/searchable_choice_sheet.h"
#include "widgets/searchable_select_field.h"
#include "widgets/ui_guard.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kPickerDays = 3650;

// Invalid and null variants both become an empty string, so callers have one test for "no value".
QString textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}
} // namespace

// The select branch returns before a line edit is made, so exactly one of m_edit and m_select is
// set; the other methods tell the kinds apart by that or by the field type.
CustomFieldInput::CustomFieldInput(const CustomFieldDef& def, const QVariant& value, OnChanged onChanged,
                                   Decorate decorate, QLineEdit* controller, QWidget* parent)
    : QWidget(parent), m_def(def), m_value(value), m_onChanged(std::move(onChanged))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const Tx label = labelFor(def);
    if (isSelect()) {
        m_select = new SearchableSelectField(label, QString(), [this] { open(); }, this);
        m_select->setValue(shownText());
        column->addWidget(m_select);
        return;
    }
    m_edit = controller ? controller : new QLineEdit;
    // Reparenting makes the edit, passed in or new, a child that Qt deletes together with this
    // widget.
    m_edit->setParent(this);
    column->addWidget(m_edit);
    if (decorate)
        decorate(m_edit, label);
    else
        appInput(m_edit, label);
    if (isDate()) {
        // Read-only stops typing, but the edit still receives mouse and key events, which the
        // event filter turns into open().
        m_edit->setReadOnly(true);
        m_edit->setCursor(Qt::PointingHandCursor);
        m_edit->installEventFilter(this);
        showDate();
        // The text colour is written into the style sheet as a fixed value, so a theme change has
        // to build it again.
        appThemeNotifier().listen(this, [this](const AppThemeSettings&) { showDate(); });
        return;
    }
    // Set after the decoration, so it replaces a style sheet the decoration put on the edit
    // itself.
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { font-size: 18px; color: %1; }").arg(primaryText().name(QColor::HexArgb)));
    if (def.fieldType == QLatin1String("number"))
        m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    else
        m_edit->setInputMethodHints(Qt::ImhNone);
}

Tx CustomFieldInput::labelFor(const CustomFieldDef& def)
{
    const QString star = def.isRequired ? QStringLiteral(" *") : QString();
    return Tx(def.label(AppLanguage::en) + star, def.label(AppLanguage::my) + star);
}

std::optional<QDate> CustomFieldInput::storedDate(const QVariant& value)
{
    const QString text = textOf(value);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // The untrimmed text: a date, or a date and time with "T" or a space between them.
    QDate date = QDate::fromString(text, Qt::ISODate);
    // Reached with a text that gave no plain date. A space at index 10, just past the ten
    // characters of yyyy-MM-dd, becomes "T" for the date-time parse. The day is taken as written,
    // without conversion to local time.
    if (!date.isValid()) {
        QString dt = text;
        if (dt.size() > 10 && dt.at(10) == QLatin1Char(' '))
            dt[10] = QLatin1Char('T');
        const QDateTime parsed = QDateTime::fromString(dt, Qt::ISODateWithMs);
        if (parsed.isValid())
            date = parsed.date();
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDate CustomFieldInput::firstPickableDate() { return QDate(2020, 1, 1); }
// Counted from today at each call, so the upper end moves on with the clock.
QDate CustomFieldInput::lastPickableDate() { return QDate::currentDate().addDays(kPickerDays); }

// Trimmed, so a stored value of spaces counts as no choice and shows "-".
QString CustomFieldInput::currentChoice() const { return textOf(m_value).trimmed(); }

QString CustomFieldInput::shownText() const
{
    if (isSelect()) {
        const QString current = currentChoice();
        return current.isEmpty() ? QStringLiteral("-") : current;
    }
    if (isDate()) {
        const auto date = storedDate(m_value);
        return date ? F::date(*date) : QStringLiteral("-");
    }
    return m_edit ? m_edit->text() : QString();
}

// Neither emits nor calls back, so the form can push its state in without hearing an echo. For
// text and number fields the edit's text stays untouched.
void CustomFieldInput::setValue(const QVariant& value)
{
    m_value = value;
    if (m_select)
        m_select->setValue(shownText());
    else if (isDate())
        showDate();
}

void CustomFieldInput::showDate()
{
    if (!m_edit)
        return;
    // A stored text that cannot be read as a date is treated like an empty one: "-" in the
    // secondary colour.
    const bool hasDate = storedDate(m_value).has_value();
    m_edit->setText(shownText());
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { font-size: 18px; color: %1; }")
                              .arg((hasDate ? primaryText() : secondaryText()).name(QColor::HexArgb)));
}

void CustomFieldInput::report(const std::optional<QString>& value)
{
    emit changed(value);
    if (!m_onChanged)
        return;
    // An exception from the callback is reported here, so it does not travel on into the event
    // handler that led to this call.
    try {
        m_onChanged(value);
    } catch (...) {
        UiGuard::report(QStringLiteral("customField.changed"), std::current_exception());
    }
}

void CustomFieldInput::open()
{
    // The flag goes up before the picker or sheet opens and comes down in its callback, so further
    // presses in between do not stack a second one.
    if (m_sheetOpen)
        return;
    // The callbacks may run after this widget is gone; the guarded pointer turns them into no-ops
    // then.
    QPointer<CustomFieldInput> self(this);
    if (isDate()) {
        m_sheetOpen = true;
        const QDate initial = storedDate(m_value).value_or(QDate::currentDate());
        openDatePicker(this, initial, firstPickableDate(), lastPickableDate(), [self](const std::optional<QDate>& date) {
            if (!self)
                return;
            self->m_sheetOpen = false;
            if (!date)
                return;
            // This is the form storedDate reads back. The value is stored before it is reported,
            // so a listener already sees the new date on the field.
            const QString text = date->toString(QStringLiteral("yyyy-MM-dd"));
            self->setValue(text);
            self->report(text);
        });
        return;
    }
    if (!isSelect())
        return;
    m_sheetOpen = true;
    const QString current = currentChoice();
    QVariantList options;
    for (const QString& option : m_def.options)
        options << option;
    // No choice travels as an invalid variant, in both directions: an invalid result below clears
    // the field and is reported as nullopt.
    const QVariant currentValue = current.isEmpty() ? QVariant() : QVariant(current);
    // The sheet's title is the plain label, without the required mark.
    const Tx title(m_def.label(AppLanguage::en), m_def.label(AppLanguage::my));
    openSearchableChoiceSheet(
        this, currentValue, options, [](const QVariant& v) { return v.toString(); }, title, true, Tx::same("-"),
        [self](const QVariant& result) {
            if (!self)
                return;
            self->m_sheetOpen = false;
            const std::optional<QString> value =
                result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt;
            self->setValue(value ? QVariant(*value) : QVariant());
            self->report(value);
        });
}

bool CustomFieldInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && isDate()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A release outside the edit does not open the picker, so a press can be abandoned by
            // dragging away.
            if (mouse->button() == Qt::LeftButton && m_edit->rect().contains(mouse->position().toPoint()))
                open();
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                open();
                // Consumed, so the key that opened the picker does not also act on the line edit
                // or its parents; other keys, such as Tab, pass on.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
