#include "support/output_doubles.h"

#include "core/ground/failures.h"
#include "data/safe_file_name.h"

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
    co_return QString();
}

QCoro::Task<bool> PdfFilePrintService::print(QWidget*, QString jobName, Prepare prepare, Paint paint)
{
    jobs << jobName;
    if (cancel)
        co_return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path =
        QDir(m_folder).filePath(QStringLiteral("print_%1_%2.pdf").arg(jobs.size()).arg(SafeFileName::clean(jobName)));
    printer.setOutputFileName(path);
    printer.setDocName(jobName);
    if (prepare)
        prepare(printer);
    paint(printer);
    outputs << path;
    co_return true;
}
