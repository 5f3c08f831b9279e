#pragma once

#include "ground/row.h"
#include "widgets/form_dialog_frame.h"

#include <functional>
#include <optional>

class QLineEdit;

// "Add Supplier" or "Edit Supplier": name (focused), phone and note. Save hands the form to the
// page, which writes it and closes the dialog on success; while the write runs the fields and
// both buttons are disabled and Save spins, so a double click saves once.
class SupplierFormDialog : public FormDialogFrame {
    Q_OBJECT
public:
    struct Form {
        QString name;                   // trimmed, Zawgyi made Unicode
        std::optional<QString> phone;   // trimmed and made Unicode; none when blank
        std::optional<QString> note;
    };

    SupplierFormDialog(const std::optional<Row>& supplier, std::function<void(const Form&)> onSave,
                       std::function<void()> onCancel);

    Form form() const;
    void setSaving(bool saving);

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* noteEdit() const { return m_note; }

    // The patch of an edit: the keys among name, phone and note whose new value differs from the
    // row's (a missing value counts as none); none stands as null.
    static QJsonObject patchOf(const Row& supplier, const Form& form);

private:
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QLineEdit* m_note;
};
