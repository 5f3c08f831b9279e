#include "features/supplier/supplier_form_dialog.h"

#include "core/ground/row_value.h"
#include "core/theme/app_colors.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "l10n/zawgyi.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/theme_restyle.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
std::optional<QString> supplierFormText(const QString& typed)
{
    const QString t = Zawgyi::normalise(typed.trimmed());
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> supplierFormStored(const Row& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return RowValue::text(v);
}
}  // namespace

SupplierFormDialog::SupplierFormDialog(const std::optional<Row>& supplier, std::function<void(const Form&)> onSave,
                                       std::function<void()> onCancel)
{
    setObjectName(QStringLiteral("supplierForm"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumWidth(320);
    setMaximumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(12);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);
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
    layout->addWidget(m_name);
    layout->addWidget(m_phone);
    layout->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setFlat(true);
    m_save = new BusyButton(this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    m_save->setMinimumWidth(96);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    if (supplier) {
        m_name->setText(RowValue::text(supplier->value(QStringLiteral("name"))));
        m_phone->setText(RowValue::text(supplier->value(QStringLiteral("phone"))));
        m_note->setText(RowValue::text(supplier->value(QStringLiteral("note"))));
    }
    const bool editing = supplier.has_value();
    const auto restyle = [this, title, editing] {
        setStyleSheet(QStringLiteral("#supplierForm { background: %1; border-radius: 20px; }").arg(cardBg().name()));
        title->setText(editing ? Tx{"Edit Supplier", "ကုန်သွင်းသူ ပြင်ရန်"} : Tx{"Add Supplier", "ကုန်သွင်းသူ ထည့်ရန်"});
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(primaryText().name()));
        m_cancel->setText(Tx{"Cancel", "မလုပ်တော့ပါ"});
        m_save->setText(Tx{"Save", "သိမ်းရန်"});
        m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; padding: 8px 18px; font-weight: 700; }")
                                  .arg(accentColor().name(), onAccent().name()));
    };
    Retranslatable::bind(this, restyle);
    ThemeRestyle::follow(this, restyle);

    const auto save = [this, onSave] {
        if (!m_saving && onSave)
            onSave(form());
    };
    connect(m_save, &QPushButton::clicked, this, save);
    for (QLineEdit* edit : {m_name, m_phone, m_note})
        connect(edit, &QLineEdit::returnPressed, this, save);
    connect(m_cancel, &QPushButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    QTimer::singleShot(0, m_name, [this] { m_name->setFocus(); });
}

SupplierFormDialog::Form SupplierFormDialog::form() const
{
    return Form{Zawgyi::normalise(m_name->text().trimmed()), supplierFormText(m_phone->text()), supplierFormText(m_note->text())};
}

QJsonObject SupplierFormDialog::patchOf(const Row& supplier, const Form& form)
{
    QJsonObject patch;
    const auto json = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    if (std::optional<QString>(form.name) != supplierFormStored(supplier, "name"))
        patch.insert(QStringLiteral("name"), form.name);
    if (form.phone != supplierFormStored(supplier, "phone"))
        patch.insert(QStringLiteral("phone"), json(form.phone));
    if (form.note != supplierFormStored(supplier, "note"))
        patch.insert(QStringLiteral("note"), json(form.note));
    return patch;
}

void SupplierFormDialog::setSaving(bool saving)
{
    m_saving = saving;
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_phone, m_note, m_cancel})
        w->setEnabled(!saving);
    m_save->setBusy(saving);
}
