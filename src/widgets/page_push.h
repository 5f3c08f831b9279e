#pragma once

#include <QCoroTask>

class QWidget;

// Pushing a full page above the page that holds `from`, in the PageStack around it. A page with a
// backRequested() signal is closed by it. Without a stack around `from` the page opens as a
// window of its own and closes with it.
class PagePush {
public:
    static void push(QWidget* from, QWidget* page);
    // The same, then waits until the page has closed (it is deleted when it closes).
    static QCoro::Task<> pushAndWait(QWidget* from, QWidget* page);
};
