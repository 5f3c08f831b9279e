#include "platform/share_service.h"

#include "core/ground/failures.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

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

void ShareService::setShared(std::unique_ptr<ShareService> service)
{
    shareInstance() = std::move(service);
}

void DesktopShareService::writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

QCoro::Task<QString> DesktopShareService::saveAs(QWidget* parent, QByteArray bytes, QString fileName, QString mimeType)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString filter = mimeType == QLatin1String("application/pdf") ? QStringLiteral("PDF (*.pdf)")
                           : mimeType == QLatin1String("image/png")     ? QStringLiteral("PNG (*.png)")
                                                                        : QString();
    const QString path = QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(fileName), filter);
    if (path.isEmpty())
        co_return QString();
    writeFile(path, bytes);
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
