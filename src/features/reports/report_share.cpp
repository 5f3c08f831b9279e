/*
 * Hands finished report bytes to the share service and returns the string it answers with. A PDF
 * is first written to a temporary file, whereas a CSV goes over from memory. PDF exports can be
 * wrapped in runPdfExport, which turns a failure into a report and a message on the page;
 * launchPdfExport starts that without waiting.
 */
#include "features/reports/report_share.h"

#include "core/ground/failures.h"
#include "data/safe_file_name.h"
#include "l10n/tx.h"
#include "platform/share_service.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

// 5 March 2024, 09:07 local time gives "20240305_0907"; two exports within the same minute get the
// same stamp.
QString ReportShare::stamp(const QDateTime& at)
{
    return at.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
}

QString ReportShare::namePart(const QString& name)
{
    return SafeFileName::replaced(name);
}

QString ReportShare::tempPathFor(const QString& fileName)
{
    // Only the last path element counts, and a name that is no plain file name is refused.
    const QString plain = QFileInfo(fileName).fileName();
    // "sub/x.pdf" is refused because its last element "x.pdf" differs from it. "." and ".." can
    // equal their own last element, so they are tested by name.
    if (plain.isEmpty() || plain != fileName || plain == QLatin1String(".") || plain == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("Not a plain file name: %1").arg(fileName));
    return QDir(SafeFileName::tempDir()).filePath(plain);
}

QCoro::Task<QString> ReportShare::sharePdf(QWidget* context, QByteArray pdf, QString fileName)
{
    QPointer<QWidget> anchor(context);
    const QString path = tempPathFor(fileName);
    // The file has to be written before saveFileAs is given its path.
    DesktopShareService::writeFile(path, pdf);
    QCoro::Task<QString> saving
        = ShareService::shared().saveFileAs(anchor, path, fileName, QStringLiteral("application/pdf"));
    const QString saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<QString> ReportShare::shareCsv(QWidget* context, QByteArray csv, QString fileName)
{
    QPointer<QWidget> anchor(context);
    QCoro::Task<QString> saving = ShareService::shared().saveAs(anchor, csv, fileName, QStringLiteral("text/csv"));
    const QString saved = co_await std::move(saving);
    co_return saved;
}

// The action is taken by value so that it lives in this task's frame: if it is a lambda coroutine,
// its captures must last until it finishes, long after launchPdfExport has returned.
QCoro::Task<> ReportShare::runPdfExport(QWidget* page, QString site, std::function<QCoro::Task<>()> action)
{
    QPointer<QWidget> anchor(page);
    std::exception_ptr failure;
    // An exception from the action is kept here and handled below, since launchPdfExport drops the
    // task and no caller would see it.
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    UiGuard::report(site, failure);
    // The page may be deleted while the action runs; the pointer is then null and only the message
    // is skipped, as the failure is already reported.
    if (anchor)
        TransientBar::show(anchor, Tx{"PDF export error: ", "PDF ထုတ်ရာတွင် အမှား: "}.text() + UiGuard::word(failure),
                           TransientBar::Kind::Failure);
}

void ReportShare::launchPdfExport(QWidget* page, const QString& site, std::function<QCoro::Task<>()> action)
{
    // The task runs on; its frame is released when it finishes.
    runPdfExport(page, site, std::move(action));
}
