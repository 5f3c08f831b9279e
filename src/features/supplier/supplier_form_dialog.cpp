/*
 * Turns three line edits into a Form and, for an edit, a Form into the smallest patch of the row.
 * The constructor builds the fields and fills them when a supplier is given; on save the form is
 * read from the fields and handed to the caller's callback. The caller does the writing and
 * switches the fields off and on through setSaving(). patchOf() needs no dialog: it compares a
 * Form with a row.
 */
#include "features/supplier/supplier_form_dialog.h"

#include "ground/row_value.h"
#include "l10n/tx.h"
#include "l10n/zawgyi.h"
#include "widgets/app_fields.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Trims first, so a field holding nothing but spaces counts as blank and comes back as none.
std::optional<QString> supplierFormText(const QString& typed)
{
    const QString t = Zawgyi::normalise(typed.trimmed());
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> supplierFormStored(const Row& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    // An absent key and a stored null both read as none, so leaving such a field blank adds
    // nothing to the patch.
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return RowValue::text(v);
}
}  // namespace

SupplierFormDialog::SupplierFormDialog(const std::optional<Row>& supplier, std::function<void(const Form&)> onSave,
                                       std::function<void()> onCancel)
    : FormDialogFrame(QStringLiteral("supplierForm"), 420,
                      supplier ? Tx{"Edit Supplier", "ကုန်သွင်းသူ ပြင်ရန်"} : Tx{"Add Supplier", "ကုန်သွင်းသူ ထည့်ရန်"})
{
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("supplierName"));
    appDialogInput(m_name, Tx{"Supplier name", "ကုန်သွင်းသူ အမည်"});
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("supplierPhone"));
    appDialogInput(m_phone, Tx{"Phone", "ဖုန်း"});
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("supplierNote"));
    appDialogInput(m_note, Tx{"Note", "မှတ်ချက်"});
    body()->addWidget(m_name);
    body()->addWidget(m_phone);
    body()->addWidget(m_note);
    // Captures a copy of onSave, as the button outlives the constructor's arguments; form() runs
    // at the click and so sees the latest typing.
    const auto save = [this, onSave] {
        if (onSave)
            onSave(form());
    };
    addButtons(save, std::move(onCancel), {m_name, m_phone, m_note});
    if (supplier) {
        m_name->setText(RowValue::text(supplier->value(QStringLiteral("name"))));
        m_phone->setText(RowValue::text(supplier->value(QStringLiteral("phone"))));
        m_note->setText(RowValue::text(supplier->value(QStringLiteral("note"))));
    }
    // Waits for the event loop, so that focus is set after the constructor has returned. With
    // m_name as context the call is dropped if the field is gone by then.
    QTimer::singleShot(0, m_name, [this] { m_name->setFocus(); });
}

SupplierFormDialog::Form SupplierFormDialog::form() const
{
    // A blank name stays an empty string, while a blank phone or note becomes none.
    return Form{Zawgyi::normalise(m_name->text().trimmed()), supplierFormText(m_phone->text()), supplierFormText(m_note->text())};
}

QJsonObject SupplierFormDialog::patchOf(const Row& supplier, const Form& form)
{
    QJsonObject patch;
    const auto json = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    // Wrapped in an optional so that a row without a name differs even from an empty one.
    if (std::optional<QString>(form.name) != supplierFormStored(supplier, "name"))
        patch.insert(QStringLiteral("name"), form.name);
    // A stored phone "09123" cleared in the form gives {"phone": null}; left as it was, the key
    // stays out of the patch.
    if (form.phone != supplierFormStored(supplier, "phone"))
        patch.insert(QStringLiteral("phone"), json(form.phone));
    if (form.note != supplierFormStored(supplier, "note"))
        patch.insert(QStringLiteral("note"), json(form.note));
    return patch;
}

void SupplierFormDialog::setSaving(bool saving)
{
    showSaving(saving, {m_name, m_phone, m_note});
}
