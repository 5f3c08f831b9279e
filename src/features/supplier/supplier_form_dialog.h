#pragma once

#include "core/ground/row.h"

#include <QFrame>

#include <functional>
#include <optional>

class BusyButton;
class QLineEdit;
class QPushButton;

// "Add Supplier" or "Edit Supplier": name (focused), phone and note. Save hands the form to the
// page, which writes it and closes the dialog on success; while the write runs the fields and
// both buttons are disabled and Save spins, so a double click saves once.
class SupplierFormDialog : public QFrame {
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
    bool isSaving() const { return m_saving; }

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* noteEdit() const { return m_note; }
    BusyButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The patch of an edit: the keys among name, phone and note whose new value differs from the
    // row's (a missing value counts as none); none stands as null.
    static QJsonObject patchOf(const Row& supplier, const Form& form);

private:
    bool m_saving = false;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QLineEdit* m_note;
    QPushButton* m_cancel;
    BusyButton* m_save;
};
