#pragma once

#include "ground/row.h"
#include "widgets/form_dialog_frame.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Add Expense" or "Edit Expense": title, amount, category, expense date and note. Save hands the
// typed values to the page, which writes them and closes the dialog on success; while the write
// runs every field and both buttons are disabled and Save spins, so one press is one write.
class ExpenseDialog : public FormDialogFrame {
    Q_OBJECT
public:
    struct Values {
        QString title;       // as typed
        QString amountText;  // as typed
        QString category;
        QDateTime date;
        QString note;  // as typed
    };

    ExpenseDialog(const std::optional<Row>& expense, const QStringList& categories, std::function<void(const Values&)> onSave,
                  std::function<void()> onCancel);

    Values values() const;
    void setSaving(bool saving);
    void setDate(const QDateTime& date);

    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* amountEdit() const { return m_amount; }
    QLineEdit* noteEdit() const { return m_note; }
    QComboBox* categoryChoice() const { return m_category; }
    QPushButton* dateButton() const { return m_dateButton; }

private:
    QDateTime m_date;
    QLineEdit* m_title;
    QLineEdit* m_amount;
    QComboBox* m_category;
    QPushButton* m_dateButton;
    QLineEdit* m_note;
};
