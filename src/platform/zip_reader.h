#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

struct zip;

// Reads a ZIP file that came from outside, with limits: an entry is read only when neither its
// stated size nor the bytes actually inflated pass the cap given for it, all entries read
// together may not pass totalCap, and encrypted entries are refused. Entry names are only keys
// for lookups; nothing here turns them into paths.
class ZipReader {
public:
    struct Entry {
        QString name;
        qint64 index = -1;
        qint64 size = 0;  // the stated size, uncompressed
        bool encrypted = false;
    };

    static constexpr qint64 kDefaultTotalCap = 4LL * 1024 * 1024 * 1024;

    // StateError when the file is not a readable ZIP archive.
    explicit ZipReader(const QString& path, qint64 totalCap = kDefaultTotalCap);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The entries by name; of two with the same name the later one counts.
    const QHash<QString, Entry>& entries() const { return m_entries; }
    const Entry* entry(const QString& name) const;

    // The entry's bytes; StateError for an encrypted entry, one larger than maxBytes (stated or
    // actual), past the total cap, or unreadable.
    QByteArray read(const Entry& entry, qint64 maxBytes);

private:
    zip* m_zip = nullptr;
    QHash<QString, Entry> m_entries;
    qint64 m_totalCap;
    qint64 m_totalRead = 0;
};
