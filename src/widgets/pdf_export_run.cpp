/*
 * Awaits an export and turns an exception from it into a report and, while the page lives, a
 * message bar.
 */
#include "widgets/pdf_export_run.h"

#include "l10n/tx.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QPointer>
#include <QWidget>

#include <exception>

// Parameters are held by value: the frame, with the action and its captures, outlives the call to
// launch().
QCoro::Task<> PdfExportRun::run(QWidget* page, QString site, std::function<QCoro::Task<>()> action)
{
    QPointer<QWidget> anchor(page);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    UiGuard::report(site, failure);
    // The page may be deleted during the export; the failure is still reported, only the bar is
    // left out.
    if (anchor)
        TransientBar::show(anchor, Tx{"PDF export error: ", "PDF ထုတ်ရာတွင် အမှား: "}.text() + UiGuard::word(failure),
                           TransientBar::Kind::Failure);
}

void PdfExportRun::launch(QWidget* page, const QString& site, std::function<QCoro::Task<>()> action)
{
    // The task runs on; its frame is released when it finishes.
    run(page, site, std::move(action));
}
