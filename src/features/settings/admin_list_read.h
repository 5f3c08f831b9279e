#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

class LoadGeneration;
class QStackedWidget;
class QWidget;

// The way the admin's list pages read their list: the skeleton shows while the read runs; a read
// that a newer one overtook (or that lost the access) changes nothing; a failed one keeps the
// rows shown before and says why; then the list shows again, rebuilt.
class AdminListRead {
public:
    // What the read needs of the page.
    struct Page {
        QWidget* widget;
        LoadGeneration* loads;
        bool* loading;
        QStackedWidget* stack;  // the skeleton, then the list at index 1
        QWidget* skeleton;
        std::function<void()> rebuild;
        std::function<void(const std::exception_ptr&)> report;
    };

    // Runs read; apply takes in what it read unless it failed. True when the read ended on the
    // page as the current one (the page then tells its listeners).
    static QCoro::Task<bool> run(Page page, std::function<QCoro::Task<>()> read, std::function<void()> apply);
};
