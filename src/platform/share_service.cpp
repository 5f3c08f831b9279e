/*
 * Saves a file where the user picks in a dialog, copies a picture to the clipboard or opens a
 * folder. Callers reach one process-wide instance through shared(), which makes a
 * DesktopShareService on first use unless setShared installed another. saveAs writes the bytes it
 * is given; the desktop saveFileAs copies on disk through a .part file beside the target, while
 * the base version loads the file and forwards to saveAs.
 */
#include "platform/share_service.h"

#include "ground/failures.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// A type not listed gives an empty filter, so the dialog does not narrow by extension.
QString shareFilterOf(const QString& mimeType)
{
    return mimeType == QLatin1String("application/pdf") ? QStringLiteral("PDF (*.pdf)")
           : mimeType == QLatin1String("image/png")     ? QStringLiteral("PNG (*.png)")
           : mimeType == QLatin1String("application/zip") ? QStringLiteral("ZIP (*.zip)")
           : mimeType == QLatin1String("text/csv")        ? QStringLiteral("CSV (*.csv)")
                                                          : QString();
}

std::unique_ptr<ShareService>& shareInstance()
{
    static std::unique_ptr<ShareService> service;
    return service;
}

}  // namespace

ShareService& ShareService::shared()
{
    if (!shareInstance())
        shareInstance() = std::make_unique<DesktopShareService>();
    return *shareInstance();
}

// Destroys the previous service, so references from shared() must not be kept across this call. A
// null pointer makes the next shared() create the desktop one again.
void ShareService::setShared(std::unique_ptr<ShareService> service)
{
    shareInstance() = std::move(service);
}

void DesktopShareService::writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces path on commit, so a failure before that
    // leaves an existing file as it was. A short write counts as failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

QCoro::Task<QString> DesktopShareService::saveAs(QWidget* parent, QByteArray bytes, QString fileName, QString mimeType)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path
        = QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(fileName), shareFilterOf(mimeType));
    if (path.isEmpty())
        co_return QString();
    writeFile(path, bytes);
    co_return path;
}

QCoro::Task<QString> ShareService::saveFileAs(QWidget* parent, QString sourcePath, QString fileName, QString mimeType)
{
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not read %1: %2").arg(QFileInfo(sourcePath).fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    file.close();
    co_return co_await saveAs(parent, std::move(bytes), std::move(fileName), std::move(mimeType));
}

QCoro::Task<QString> DesktopShareService::saveFileAs(QWidget* parent, QString sourcePath, QString fileName,
                                                     QString mimeType)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path
        = QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(fileName), shareFilterOf(mimeType));
    if (path.isEmpty())
        co_return QString();
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(sourcePath).absoluteFilePath())
        co_return path;
    // The copy goes to a neighbouring file first, so a full disk or unreadable source leaves the
    // old target alone. QFile::copy refuses an existing destination, hence a leftover .part is
    // removed beforehand.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(sourcePath, partial))
        throw StateError(QStringLiteral("Could not write %1").arg(QFileInfo(path).fileName()));
    // QFile::rename does not overwrite, so the old target has to go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw StateError(QStringLiteral("Could not write %1").arg(QFileInfo(path).fileName()));
    }
    co_return path;
}

void DesktopShareService::copyPicture(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

bool DesktopShareService::openContainingFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
