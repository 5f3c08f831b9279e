/*
 * Takes the place of the save and print dialogs: files go straight into a folder, and public lists
 * keep what was asked for and written.
 */
#include "support/output_doubles.h"

#include "data/safe_file_name.h"
#include "ground/failures.h"

#include <QDir>
#include <QPrinter>

QCoro::Task<QString> FolderShareService::saveAs(QWidget*, QByteArray bytes, QString fileName, QString)
{
    const QString path = QDir(m_folder).filePath(fileName);
    DesktopShareService::writeFile(path, bytes);
    saved << path;
    co_return path;
}

QCoro::Task<QString> RefusingShareService::saveAs(QWidget*, QByteArray, QString, QString)
{
    throw StateError(QStringLiteral("Disk full"));
    // Not reached, but it makes the function a coroutine, so the error surfaces when the task is
    // awaited, not at the call.
    co_return QString();
}

bool PdfFilePrintService::runDialog(QPrinter& printer, QWidget*, const QString& jobName)
{
    jobs << jobName;
    dialogFound.push_back(printer.pageLayout());
    if (cancel)
        return false;
    // The number counts cancelled jobs too: after one cancelled job, the next file starts with
    // print_2_.
    const QString path =
        QDir(m_folder).filePath(QStringLiteral("print_%1_%2.pdf").arg(jobs.size()).arg(SafeFileName::clean(jobName)));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setFullPage(false);
    printer.setPageLayout(QPageLayout(QPageSize(dialogPaper), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12)));
    outputs << path;
    return true;
}
