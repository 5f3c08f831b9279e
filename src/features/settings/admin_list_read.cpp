/*
 * Runs one list read as a coroutine and touches the page afterwards only while its load number is
 * still current.
 */
#include "features/settings/admin_list_read.h"

#include "data/load_generation.h"

#include <QPointer>
#include <QStackedWidget>

QCoro::Task<bool> AdminListRead::run(Page page, std::function<QCoro::Task<>()> read, std::function<void()> apply)
{
    QPointer<QWidget> self(page.widget);
    const quint64 g = page.loads->next();
    *page.loading = true;
    page.stack->setCurrentWidget(page.skeleton);
    // Kept instead of handled in the catch block, so the failure of an overtaken read is dropped
    // as well.
    std::exception_ptr failure;
    try {
        co_await read();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !page.loads->isCurrent(g))
        co_return false;
    *page.loading = false;
    if (!failure)
        apply();
    page.stack->setCurrentIndex(1);
    page.rebuild();
    if (failure)
        page.report(failure);
    co_return true;
}
