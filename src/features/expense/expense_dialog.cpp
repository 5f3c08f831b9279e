/*
 * Builds the form for adding or editing one expense and hands what was typed to the caller's save
 * function; it writes nothing itself. The fields start from the given expense, or from defaults
 * when there is none. The date is kept in m_date, with the button only showing it, so changes go
 * through setDate, which updates both.
 */
#include "features/expense/expense_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "shop/expenses/expense_book.h"
#include "widgets/app_fields.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/theme_restyle.h"
#include "widgets/ui_guard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ExpenseDialog::ExpenseDialog(const std::optional<Row>& expense, const QStringList& categories,
                             std::function<void(const Values&)> onSave, std::function<void()> onCancel)
    : FormDialogFrame(QStringLiteral("expenseDialog"), 460,
                      expense ? Tx{"Edit Expense", "ကုန်ကျစရိတ် ပြင်ရန်"} : Tx{"Add Expense", "ကုန်ကျစရိတ် ထည့်ရန်"})
{
    QVBoxLayout* layout = body();
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("expenseTitle"));
    appDialogInput(m_title, Tx{"Title / Description", "ခေါင်းစဉ် / အကြောင်းအရာ"});
    layout->addWidget(m_title);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("expenseAmount"));
    appDialogInput(m_amount, Tx{"Amount", "ပမာဏ"});
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_amount);
    auto* categoryLabel = new QLabel(this);
    layout->addWidget(categoryLabel);
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("expenseCategory"));
    m_category->addItems(categories);
    layout->addWidget(m_category);
    auto* dateLabel = new QLabel(this);
    layout->addWidget(dateLabel);
    m_dateButton = new QPushButton(this);
    m_dateButton->setObjectName(QStringLiteral("expenseDate"));
    m_dateButton->setIcon(LineIcons::icon(LineIcons::Icon::Calendar));
    m_dateButton->setProperty("kind", "outline");
    layout->addWidget(m_dateButton);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("expenseNote"));
    appDialogInput(m_note, Tx{"Note", "မှတ်ချက်"});
    layout->addWidget(m_note);
    // The values are read at the moment of saving and passed on as typed, so checking the title
    // and turning the amount into a number is left to the receiver.
    const auto save = [this, onSave] {
        if (onSave)
            onSave(values());
    };
    addButtons(save, std::move(onCancel), {m_title, m_amount, m_note});

    // One function serves both language and theme changes, since it sets the labels' texts as well
    // as their colour.
    const auto restyle = [categoryLabel, dateLabel] {
        categoryLabel->setText(Tx{"Category", "အမျိုးအစား"});
        dateLabel->setText(Tx{"Expense Date", "ကုန်ကျသည့် ရက်စွဲ"});
        for (QLabel* l : {categoryLabel, dateLabel})
            l->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText().name(QColor::HexArgb)));
    };
    Retranslatable::bind(this, restyle);
    ThemeRestyle::follow(this, restyle);
    // These defaults also stand in for an edited expense whose category is empty or whose date
    // cannot be read.
    QString category = QStringLiteral("General");
    QDateTime date = QDateTime::currentDateTime();
    if (expense) {
        m_title->setText(RowValue::text(expense->value(QStringLiteral("title"))));
        const QJsonValue amount = expense->value(QStringLiteral("amount"));
        // A missing or null amount is shown as 0 rather than as an empty field.
        m_amount->setText(amount.isNull() || amount.isUndefined() ? QStringLiteral("0") : F::editableNum(amount));
        m_note->setText(RowValue::text(expense->value(QStringLiteral("note"))));
        const QString stored = RowValue::text(expense->value(QStringLiteral("category")));
        if (!stored.isEmpty())
            category = stored;
        // Only the plain day form is accepted: "2024-03-05" becomes the start of that day, while a
        // text with a time behind it is invalid and leaves the current moment in place.
        const QDate day = QDate::fromString(RowValue::text(expense->value(QStringLiteral("expense_date"))), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid())
            date = day.startOfDay();
    }
    // A stored category the choices lack (one with spaces around it) stays as it is.
    if (m_category->findText(category) < 0)
        m_category->insertItem(0, category);
    // The category is in the box by now, so the search cannot give -1, which would leave nothing
    // selected. The match is exact: " Rent " is a different entry from "Rent".
    m_category->setCurrentIndex(m_category->findText(category));
    setDate(date);

    connect(m_dateButton, &QPushButton::clicked, this, [this] {
        // The dialog can be closed while the picker is open, so it is checked before and after the
        // wait. Leaving the picker without a choice keeps the old date.
        QPointer<ExpenseDialog> self(this);
        UiGuard::launch(this, QString(), [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const QDate today = QDate::currentDate();
            const std::optional<QDate> picked =
                co_await showDatePicker(self, self->m_date.date(), QDate(2020, 1, 1), today.addDays(365));
            if (self && picked)
                self->setDate(picked->startOfDay());
        });
    });
}

ExpenseDialog::Values ExpenseDialog::values() const
{
    return Values{m_title->text(), m_amount->text(), m_category->currentText(), m_date, m_note->text()};
}

void ExpenseDialog::setDate(const QDateTime& date)
{
    // The full date and time stays here although the button shows only the day, so values() need
    // not read it back from the text.
    m_date = date;
    m_dateButton->setText(ExpenseBook::dateOnly(date));
}

void ExpenseDialog::setSaving(bool saving)
{
    // Covers each input that values() draws on, with the button standing for the date; a field
    // added there belongs in this list too.
    showSaving(saving, {m_title, m_amount, m_category, m_dateButton, m_note});
}
