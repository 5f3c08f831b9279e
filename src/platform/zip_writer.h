#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

struct zip;

// Writes a ZIP file. Entries are collected first and read when close() writes the archive:
// files from disk one at a time, streamed entries piece by piece from their producer. Without a
// successful close() the file is left as it was before (libzip writes to a temporary and renames).
class ZipWriter {
public:
    // Gives the next piece of an entry; an empty piece ends it. May throw: close() then fails
    // with that failure.
    using Producer = std::function<QByteArray()>;

    // Creates or truncates the archive at path; StateError when it cannot be made.
    explicit ZipWriter(const QString& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // compress false stores the bytes as they are (for pictures that are compressed already).
    void addBytes(const QString& name, const QByteArray& bytes, bool compress = true);
    void addFile(const QString& name, const QString& filePath, bool compress = true);
    void addStream(const QString& name, Producer producer, bool compress = true);

    // Writes the archive; StateError (or the failure of a producer) when it cannot.
    void close();

    struct StreamState;

private:
    void addSource(const QString& name, void* source, bool compress);
    [[noreturn]] void fail(const QString& what);

    zip* m_zip = nullptr;
    QString m_path;
    QList<QByteArray> m_buffers;  // bytes that libzip reads at close()
    QList<std::shared_ptr<std::exception_ptr>> m_streamFailures;
};
