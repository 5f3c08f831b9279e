#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

// The way the admin's list pages run a write on one of their rows: the row is marked busy (the
// page shows a spinner in place of its controls), the write runs, the page reads its list again,
// a failure is shown, and the mark goes.
class AdminRowAction {
public:
    // What the action needs of the page.
    struct Page {
        QWidget* widget;
        QSet<QString>* busy;  // the ids of the rows with a write under way
        std::function<void()> rebuild;
        std::function<QCoro::Task<>()> reload;
        std::function<void(const std::exception_ptr&)> report;
    };

    // Runs call for the row id (an empty id, a row still to be made, is not marked); onDone after
    // the write and the reload went through. True unless the page has gone meanwhile.
    static QCoro::Task<bool> run(Page page, QString id, std::function<QCoro::Task<>()> call,
                                 std::function<void()> onDone = {});
};
