#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// A small file read straight from the disk and replaced as a whole: the new content goes to a
// temporary file beside it, which takes the file's name only once fully written. A failed write
// leaves the old content in place, and every call starts afresh: nothing of a failure is kept.
class AtomicFile {
public:
    enum class Written { Ok, DiskFull, Failed };

    // The file's content; nothing when it is missing or cannot be read.
    static std::optional<QByteArray> read(const QString& path);
    static Written write(const QString& path, const QByteArray& content);

    // Whether the disk holding path (a file or folder, existing or not) has next to no space left.
    static bool diskIsFull(const QString& path);

    // Until cleared, every write fails as if the disk reported error (a test's full disk).
    static void setWriteFaultForTest(std::optional<QFileDevice::FileError> error);
};
