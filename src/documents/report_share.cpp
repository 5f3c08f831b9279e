/*
 * Names report files and hands finished reports to the share service. A PDF is first written to a
 * path checked by tempPathFor and shared from there, while a CSV is passed on as bytes.
 */
#include "documents/report_share.h"

#include "data/safe_file_name.h"
#include "ground/failures.h"
#include "l10n/tx.h"
#include "platform/share_service.h"

#include <QDir>
#include <QFileInfo>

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
    // "a/b.pdf" shrinks to "b.pdf", differs from the input and is refused. "." and ".." come
    // through unchanged, so they need their own tests.
    if (plain.isEmpty() || plain != fileName || plain == QLatin1String(".") || plain == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("Not a plain file name: %1").arg(fileName));
    return QDir(SafeFileName::tempDir()).filePath(plain);
}

// Data and name are taken by value so that the coroutine owns them while it is suspended. The file
// must be written before saveFileAs is given its path.
QCoro::Task<QString> ReportShare::sharePdf(QWidget* context, QByteArray pdf, QString fileName)
{
    const QString path = tempPathFor(fileName);
    SafeFileName::writeOwnFile(path, pdf);
    QCoro::Task<QString> saving
        = ShareService::shared().saveFileAs(context, path, fileName, QStringLiteral("application/pdf"));
    const QString saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<QString> ReportShare::shareCsv(QWidget* context, QByteArray csv, QString fileName)
{
    QCoro::Task<QString> saving = ShareService::shared().saveAs(context, csv, fileName, QStringLiteral("text/csv"));
    const QString saved = co_await std::move(saving);
    co_return saved;
}
