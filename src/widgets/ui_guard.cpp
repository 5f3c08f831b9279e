/*
 * Catches what an action throws, directly in run() or within a coroutine in launch(), and hands it
 * to showFailure(). An AppFailure is only shown; anything else is also reported through
 * FailureHook.
 */
#include "widgets/ui_guard.h"

#include "ground/failure_hook.h"
#include "ground/failures.h"
#include "widgets/transient_bar.h"

#include <QPointer>
#include <QWidget>

namespace {
// Rethrows to learn the type, so error must not be null.
bool isExpected(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The parameters are taken by value because the coroutine can outlive its caller: its frame keeps
// the action and its captures alive, and the QPointer turns null if the page is destroyed
// meanwhile.
QCoro::Task<> runGuarded(QPointer<QWidget> page, QString prefix, std::function<QCoro::Task<>()> action)
{
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        UiGuard::showFailure(page, prefix, error);
}
}  // namespace

void UiGuard::run(QWidget* page, const QString& prefix, const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        showFailure(page, prefix, std::current_exception());
    }
}

void UiGuard::launch(QWidget* page, const QString& prefix, std::function<QCoro::Task<>()> action)
{
    // The task runs on; its frame is released when it finishes.
    runGuarded(QPointer<QWidget>(page), prefix, std::move(action));
}

void UiGuard::showFailure(QWidget* page, const QString& prefix, const std::exception_ptr& error)
{
    // Comes before the page check, so an unexpected error is reported even when the page is gone.
    if (!isExpected(error))
        report(QStringLiteral("ui.action"), error);
    if (page)
        TransientBar::show(page, prefix + word(error), TransientBar::Kind::Failure);
}

void UiGuard::report(const QString& site, const std::exception_ptr& error) { FailureHook::reportOrLog(site, error); }

void UiGuard::setReporter(Reporter r) { FailureHook::setReporter(std::move(r)); }
void UiGuard::setWording(Wording w) { FailureHook::setWording(std::move(w)); }
QString UiGuard::word(const std::exception_ptr& error) { return FailureHook::word(error); }
