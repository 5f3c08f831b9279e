#pragma once

#include "ground/failure_hook.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

// Screens run their actions through these so that no exception leaves a slot or an event
// handler (that would end the process). A failure shows in the page's transient bar as the
// prefix followed by the failure's text, and the page stays as it was.
class UiGuard {
public:
    using Reporter = FailureHook::Reporter;
    using Wording = FailureHook::Wording;

    static void run(QWidget* page, const QString& prefix, const std::function<void()>& action);

    // Starts an asynchronous action; its failure is shown on the page if the page is still there.
    static void launch(QWidget* page, const QString& prefix, std::function<QCoro::Task<>()> action);

    static void showFailure(QWidget* page, const QString& prefix, const std::exception_ptr& error);

    // Reports failures the app survives but did not expect (site tag such as "ui.action").
    static void report(const QString& site, const std::exception_ptr& error);

    // The same as FailureHook's: the error-report service installs its reporter, the data layer
    // the wording of errors.
    static void setReporter(Reporter reporter);
    static void setWording(Wording wording);
    static QString word(const std::exception_ptr& error);
};
