/*
 * Runs a code check as a coroutine, keeping its failure in an exception_ptr and testing the page
 * pointer after each await, so no view callback follows an await in which the page went away.
 */
#include "features/auth/code_check_run.h"

#include <QCoroTimer>

#include <chrono>
#include <utility>

QCoro::Task<bool> CodeCheckRun::run(QPointer<QWidget> page, View view, std::function<QCoro::Task<>()> check,
                                    std::function<Tx(const std::exception_ptr& error)> wording, int pauseMs)
{
    view.setError(std::nullopt);
    view.setVerifying(true);
    std::exception_ptr error;
    try {
        co_await check();
    } catch (...) {
        error = std::current_exception();
    }
    if (!page)
        co_return false;
    if (error) {
        view.setError(wording(error));
        view.setVerifying(false);
        co_return false;
    }
    // Verifying stays on through the pause and is cleared after it.
    view.showVerified();
    co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMs));
    if (!page)
        co_return false;
    view.setVerifying(false);
    co_return true;
}
