/*
 * Keeps the process-wide print service and implements the one that goes through the system dialog.
 */
#include "platform/print_service.h"

#include "ground/failures.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

std::unique_ptr<PrintService>& printInstance()
{
    static std::unique_ptr<PrintService> service;
    return service;
}

}  // namespace

PrintService& PrintService::shared()
{
    // Created on first use, so a service installed earlier wins, and installing null brings the
    // dialog service back at the next call.
    if (!printInstance())
        printInstance() = std::make_unique<DialogPrintService>();
    return *printInstance();
}

void PrintService::setShared(std::unique_ptr<PrintService> service)
{
    // This destroys the previous service: references taken from shared() before must not be used
    // afterwards.
    printInstance() = std::move(service);
}

bool DialogPrintService::runDialog(QPrinter& printer, QWidget* parent, const QString& jobName)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(jobName);
    return dialog.exec() == QDialog::Accepted;
}

QCoro::Task<bool> DialogPrintService::print(QWidget* parent, QString jobName, Prepare prepare, Paint paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    if (prepare)
        prepare(printer);
    if (!runDialog(printer, parent, jobName))
        co_return false;
    // Thrown inside the coroutine, so the error reaches the caller when it awaits the task.
    if (!printer.isValid())
        throw StateError(QStringLiteral("The printer is not available"));
    // The dialog has put the chosen printer's default paper in place of the document's page.
    if (prepare)
        prepare(printer);
    paint(printer);
    co_return true;
}
