#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class RestockItemDialog;
class RestockListPage;
struct RestockListState;

// The restock list's actions: on one row (tick, set aside, move to another supplier, remove),
// on the whole list (add the low stock, clear the completed rows) and the add or edit dialog.
// A row action changes the shown rows at once and puts them back if the write fails; every
// write goes through the offline writes. Each says how it ended on the page and none throws.
class RestockListActions : public QObject {
    Q_OBJECT
public:
    RestockListActions(RestockListPage* page, RestockListState& state);

    // Runs the action on the page, its failure shown with the "Error: " prefix.
    void launch(std::function<QCoro::Task<>()> action);
    // A row's action by its key: "done", "edit", "aside", "remove", "move".
    void run(const QString& rowId, const QString& key);

    QCoro::Task<> setDone(QString rowId, bool done);
    QCoro::Task<> toggleUnavailable(QString rowId);
    QCoro::Task<> moveToSupplier(QString rowId);
    QCoro::Task<> removeWithConfirm(QString rowId);
    QCoro::Task<bool> confirmDelete(Row row);
    QCoro::Task<> deleteRow(QString rowId);
    QCoro::Task<> addAllLowStock();
    QCoro::Task<> clearDone();
    QCoro::Task<> openRestockDialog(std::optional<Row> existing = std::nullopt);

    // The add or edit dialog while it is open.
    RestockItemDialog* dialog() const;

signals:
    // The rows or the busy state changed here: the list is drawn again.
    void changed();
    // After each row action, the low-stock add, the clearing and each dialog save ended.
    void finished();

private:
    void queuedMessage();
    void showError(const std::exception_ptr& error);
    QCoro::Task<> saveDialog(QPointer<RestockItemDialog> dialog);

    RestockListPage* m_page;
    RestockListState& m_state;
    QPointer<RestockItemDialog> m_dialog;
};
