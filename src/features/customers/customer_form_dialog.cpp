/*
 * Shows the form for adding or editing a customer and turns what was typed into values ready to
 * store. run opens the form in a modal overlay; submit reads the fields through valuesOf, turns
 * the form busy and starts the save handed in by the page. The static functions termOf and patchOf
 * need no dialog: they work out the term to store and the columns that changed. The save button
 * holds the busy state, and submit checks it so that a second save cannot start while one runs.
 */
#include "features/customers/customer_form_dialog.h"

#include "core/theme/app_colors.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "l10n/zawgyi.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/busy_button.h"
#include "widgets/customer_type_selector.h"
#include "widgets/dialog_write.h"
#include "widgets/modal_overlay.h"
#include "widgets/ui_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Trims again after the conversion, so spaces at the ends of the converted text do not count
// either. Text with nothing left becomes none, which patchOf writes as JSON null and not as an
// empty text.
std::optional<QString> customerFormOptional(const QString& typed)
{
    const QString t = Zawgyi::normalise(typed.trimmed()).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The row's value as text, none when missing or null.
std::optional<QString> customerFormStored(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return RowValue::text(v);
}

// Cuts towards zero, so 7.9 gives 7, and turns NaN or infinity into 0 first, because casting those
// to int is undefined. The result is not clamped: a stored 5000 comes back as 5000.
int customerFormRowTerm(const std::optional<Row>& row)
{
    if (!row)
        return 0;
    const double t = F::asDouble(row->value(QStringLiteral("credit_term_days")));
    return std::isfinite(t) ? int(std::trunc(t)) : 0;
}

}  // namespace

// Only digits with an optional sign count as a number: "45" gives 45, "4000" gives 3650 and "-5"
// gives 0. An empty field or "12.5" falls back to the row's term, which is returned without the
// clamp.
int CustomerFormDialog::termOf(const QString& typed, const std::optional<Row>& row)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = typed.trimmed();
    if (!whole.match(t).hasMatch())
        return customerFormRowTerm(row);
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok)  // too long for a number: far above the cap, or far below 0
        return t.startsWith(u'-') ? 0 : 3650;
    return int(std::clamp<qlonglong>(n, 0, 3650));
}

CustomerFormDialog::Values CustomerFormDialog::valuesOf(const QString& name, const QString& phone,
                                                        const QString& address, const QString& customerType,
                                                        const QString& termText)
{
    Values v;
    v.name = Zawgyi::normalise(name.trimmed()).trimmed();
    v.phone = customerFormOptional(phone);
    v.address = customerFormOptional(address);
    v.customerType = customerType;
    v.termText = termText;
    return v;
}

// Compares the stored text with the cleaned text, so a stored name with spaces at its ends enters
// the patch even if nobody touched the field. A missing or null phone equals a blank field and
// adds nothing, while clearing a phone that was set writes null. An empty patch means that nothing
// changed.
QJsonObject CustomerFormDialog::patchOf(const Row& row, const Values& values, std::optional<int> term)
{
    QJsonObject patch;
    const auto toJson = [](const std::optional<QString>& t) { return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null); };
    if (customerFormStored(row, "name") != std::optional<QString>(values.name))
        patch.insert(QStringLiteral("name"), values.name);
    if (customerFormStored(row, "phone") != values.phone)
        patch.insert(QStringLiteral("phone"), toJson(values.phone));
    if (customerFormStored(row, "address") != values.address)
        patch.insert(QStringLiteral("address"), toJson(values.address));
    if (CustomerTypeSelector::of(row) != values.customerType)
        patch.insert(QStringLiteral("customer_type"), values.customerType);
    // No term leaves the column alone. The row's side is not clamped: if 5000 is stored and left
    // in the field, termOf gives 3650, the two differ and 3650 goes into the patch.
    if (term && *term != customerFormRowTerm(row))
        patch.insert(QStringLiteral("credit_term_days"), *term);
    return patch;
}

// Holds the overlay by reference, so the overlay must outlive the dialog. The row is only read
// while the constructor runs.
CustomerFormDialog::CustomerFormDialog(ModalOverlay& overlay, QWidget* page, const std::optional<Row>& row,
                                       bool withTerm, Save save)
    : m_overlay(overlay), m_page(page), m_save_fn(std::move(save)), m_title(new QLabel(this)),
      m_name(new QLineEdit(this)), m_phone(new QLineEdit(this)), m_address(new QLineEdit(this)),
      m_type(new CustomerTypeSelector(CustomerTypeSelector::of(row), this)), m_cancel(new QPushButton(this)),
      m_save(new BusyButton(this))
{
    setObjectName(QStringLiteral("customerFormDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#customerFormDialog { background: %1; border-radius: 20px; }").arg(cardBg().name()));
    setMinimumWidth(320);
    setMaximumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(10);
    m_title->setObjectName(QStringLiteral("customerFormTitle"));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 18px; font-weight: 700; }").arg(accentColor().name()));
    layout->addWidget(m_title);
    const auto text = [&row](const char* column) {
        return row ? customerFormStored(*row, column).value_or(QString()) : QString();
    };
    m_name->setObjectName(QStringLiteral("customerName"));
    appDialogInput(m_name, Tx{"Name", "အမည်"});
    m_name->setText(text("name"));
    m_phone->setObjectName(QStringLiteral("customerPhone"));
    appDialogInput(m_phone, Tx{"Phone (optional)", "ဖုန်းနံပါတ် (မဖြစ်မနေမလို)"});
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setText(text("phone"));
    m_address->setObjectName(QStringLiteral("customerAddress"));
    appDialogInput(m_address, Tx{"Address (optional)", "လိပ်စာ (မဖြစ်မနေမလို)"});
    m_address->setText(text("address"));
    layout->addWidget(m_name);
    layout->addWidget(m_phone);
    layout->addWidget(m_address);
    layout->addWidget(m_type);
    // Without this field m_term stays null, so later uses check it first and submit passes an
    // empty termText.
    if (withTerm) {
        m_term = new QLineEdit(this);
        m_term->setObjectName(QStringLiteral("customerTerm"));
        appDialogInput(m_term, Tx{"Credit term (days)", "အကြွေးသတ်မှတ်ရက် (ရက်)"},
                       {.hint = Tx{"0 = no due date", "0 = သတ်မှတ်ရက်မရှိ"}, .prefixIcon = {}, .suffixIcon = {}});
        m_term->setInputMethodHints(Qt::ImhDigitsOnly);
        m_term->setText(QString::number(customerFormRowTerm(row)));
        layout->addWidget(m_term);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("kind", "text");
    m_cancel->setAutoDefault(false);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                         "padding: 8px 18px; font-weight: 700; }"
                                         "QPushButton:disabled { background: %3; }")
                              .arg(accentColor().name(), onAccent().name(),
                                   statusFill(accentColor()).name(QColor::HexArgb)));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // A chip chosen becomes the customer's type.
    connect(m_type, &CustomerTypeSelector::changed, m_type, &CustomerTypeSelector::setCustomerType);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_overlay.close(); });
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    for (QLineEdit* e : {m_name, m_phone, m_address})
        connect(e, &QLineEdit::returnPressed, this, [this] { submit(); });
    if (m_term)
        connect(m_term, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Kept as a bool of its own because row refers to the caller's value, which may be gone when
    // the texts are set again after a language change.
    const bool isNew = !row;
    Retranslatable::bind(this, [this, isNew] {
        m_title->setText(isNew ? Tx{"Add Customer", "ဖောက်သည် ထည့်ရန်"} : Tx{"Edit Customer", "ဖောက်သည် ပြင်ရန်"});
        m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
        m_save->setLiteralText(Tx{"Save", "သိမ်းရန်"});
    });
    m_name->setFocus();
}

bool CustomerFormDialog::isBusy() const { return m_save->isBusy(); }

// isBusy reads the state back from the save button, so the button must change together with the
// fields. Cancel is disabled too.
void CustomerFormDialog::setBusy(bool busy)
{
    m_save->setBusy(busy);
    for (QLineEdit* e : {m_name, m_phone, m_address})
        e->setEnabled(!busy);
    if (m_term)
        m_term->setEnabled(!busy);
    m_type->setInteractive(!busy);
    m_type->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

void CustomerFormDialog::restoreEditing() { setBusy(false); }

// Reached from the button and from Enter in a field. The busy and closing checks come first, and
// the blank name check comes before setBusy, so a refused submit leaves the form editable.
void CustomerFormDialog::submit()
{
    if (isBusy() || m_overlay.isClosing())
        return;
    Values values = valuesOf(m_name->text(), m_phone->text(), m_address->text(), m_type->customerType(),
                             m_term ? m_term->text() : QString());
    if (values.name.isEmpty())
        return;
    setBusy(true);
    // The task gets its own copies of the save function and the values and does not capture the
    // dialog, because the user can close the dialog while the save is running.
    const Save saveFn = m_save_fn;
    DialogWrite::start(this, &m_overlay, m_page, Tx{"Save error: ", "သိမ်း ချို့ယွင်းချက်: "},
                       [saveFn, values] { return saveFn(values); });
}

// Searches the whole window of w, not just its children. Dialogs that are closing are passed over,
// since one may still exist while its successor is already open.
CustomerFormDialog* CustomerFormDialog::openIn(QWidget* w)
{
    if (!w)
        return nullptr;
    for (CustomerFormDialog* d : w->window()->findChildren<CustomerFormDialog*>())
        if (!d->m_overlay.isClosing())
            return d;
    return nullptr;
}

// Takes row and save by value because a coroutine can outlive its caller's arguments. The page is
// held by a guarded pointer, so the dialog gets null if the page is gone when the builder runs.
QCoro::Task<> CustomerFormDialog::run(QWidget* page, std::optional<Row> row, bool withTerm, Save save)
{
    const QPointer<QWidget> guard(page);
    const ModalOverlay::Builder builder = [guard, row, withTerm, save](ModalOverlay& overlay) -> QWidget* {
        return new CustomerFormDialog(overlay, guard.data(), row, withTerm, save);
    };
    co_await showBlurredDialog(page, builder);
}
