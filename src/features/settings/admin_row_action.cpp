/*
 * Puts a row's write, the reload and the optional callback in one try block, so a failure in any
 * of them is reported and the busy mark still goes.
 */
#include "features/settings/admin_row_action.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<bool> AdminRowAction::run(Page page, QString id, std::function<QCoro::Task<>()> call,
                                      std::function<void()> onDone)
{
    QPointer<QWidget> self(page.widget);
    if (!id.isEmpty()) {
        page.busy->insert(id);
        page.rebuild();
    }
    try {
        co_await call();
        if (self)
            co_await page.reload();
        if (self && onDone)
            onDone();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            page.report(failure);
    }
    if (!self)
        co_return false;
    // An empty id was never inserted, so nothing is removed.
    page.busy->remove(id);
    page.rebuild();
    co_return true;
}
