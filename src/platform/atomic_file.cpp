#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace {

std::optional<QFileDevice::FileError>& writeFault()
{
    static std::optional<QFileDevice::FileError> fault;
    return fault;
}

// Below this, a failed write is taken for a full disk: a file system keeps some space back,
// and a write that needs a block more than is left fails with space still shown.
constexpr qint64 kNearlyFull = 1024 * 1024;

}  // namespace

std::optional<QByteArray> AtomicFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

AtomicFile::Written AtomicFile::write(const QString& path, const QByteArray& content)
{
    QFileDevice::FileError error = QFileDevice::NoError;
    if (writeFault()) {
        error = *writeFault();
    } else {
        QSaveFile file(path);
        // Unbuffered: a write the disk refuses fails here, with its cause, not later at commit.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            error = file.error();
        } else if (file.write(content) != content.size()) {
            // A short write without an error of its own is a disk that ran out part way.
            error = file.error() == QFileDevice::NoError ? QFileDevice::ResourceError : file.error();
            file.cancelWriting();
        } else if (!file.commit()) {
            error = file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error();
        }
    }
    if (error == QFileDevice::NoError)
        return Written::Ok;
    // Qt reports "no space left on device" as a resource error.
    if (error == QFileDevice::ResourceError || diskIsFull(path))
        return Written::DiskFull;
    return Written::Failed;
}

bool AtomicFile::diskIsFull(const QString& path)
{
    QFileInfo at(path);
    // The nearest folder that exists: the disk the file would be written to.
    QString dir = at.isDir() ? at.absoluteFilePath() : at.absolutePath();
    while (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            break;
        dir = up;
    }
    const QStorageInfo storage(dir);
    return storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0 &&
           storage.bytesAvailable() < kNearlyFull;
}

void AtomicFile::setWriteFaultForTest(std::optional<QFileDevice::FileError> error) { writeFault() = error; }
