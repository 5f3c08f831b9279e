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
    // An existing file is narrowed by its name, never opened: closing a descriptor of a file drops
    // every lock this process holds on it, and a database open here holds its locks on these files.
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) == 0)
        return;
    if (errno != ENOENT)
        fail(path, "made private");
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST)
        fail(path, "created");
    // Made by someone else in between: narrow it as any existing file.
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0)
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
