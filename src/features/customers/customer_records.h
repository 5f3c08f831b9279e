#pragma once

#include "ground/row.h"
#include "widgets/confirm_dialog.h"

#include <QCoroTask>
#include <QJsonValue>

#include <functional>
#include <optional>

class QWidget;

// Adding, editing and deleting customers from the three pages that do it. Each write goes
// through the offline writes, so it works offline; a deletion is the soft one (is_deleted).
//
// - The list and the credit book add and edit through the customer dialog (the list with the
//   credit term), the profile edits its customer with the term.
// - A new customer with a term is two writes, the creation and the term. The dialog keeps the
//   customer it created: when the term write fails, Save again sends only what still differs
//   from the created customer (the term), never a second creation.
// - The list asks before deleting, naming any balance other than 0, and deletes; the credit book
//   and the profile refuse ("Debt still outstanding") while the customer owes anything, and ask
//   otherwise. A balance below 0 is named as what the shop owes the customer.
class CustomerRecords {
public:
    using Reload = std::function<void()>;

    // The dialog of the list (withTerm) or of the credit book; row none adds. After a save the
    // page reloads (reload starts it, not waited for). Completes when the dialog has closed.
    static QCoro::Task<> addOrEdit(QWidget* page, std::optional<Row> row, bool withTerm, Reload reload);

    // The profile's edit: the patch is made against current() (the customer as last read) and
    // written to id (the id the profile was opened with).
    static QCoro::Task<> editOnProfile(QWidget* page, QJsonValue id, std::function<Row()> current, Reload reload);

    // The list's delete: asks (with the balance line when the debt is not 0), deletes, shows
    // "Customer deleted", reloads.
    static QCoro::Task<> deleteFromList(QWidget* page, Row row, Reload reload);

    // The delete question for a customer of that name and balance.
    static ConfirmDialog::Question deleteQuestion(const QString& name, double debt);

    // The credit book's (closesPage false) and the profile's (true) delete of the customer row:
    // refused while its debt is above 0; id is the id to write. Answers true once deleted.
    static QCoro::Task<bool> deleteRefusingDebt(QWidget* page, Row row, QJsonValue id, bool closesPage);
};
