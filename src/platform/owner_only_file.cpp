#include "platform/owner_only_file.h"

#include "ground/failures.h"

#include <QFile>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
[[noreturn]] void fail(const QString& path, const char* step)
{
    throw StateError(QStringLiteral("The file %1 could not be %2: %3")
                         .arg(path, QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))));
}
#endif

}  // namespace

void OwnerOnlyFile::prepare(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        fail(path, "created");
    // An existing file keeps its mode through open(): narrow it.
    const int rc = ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    if (rc != 0)
        fail(path, "made private");
#else
    Q_UNUSED(path);
#endif
}

void OwnerOnlyFile::prepareDatabase(const QString& path)
{
    prepare(path);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side))
            prepare(side);
    }
}

bool OwnerOnlyFile::isOwnerOnly(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}
