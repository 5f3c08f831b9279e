/*
 * Opens a ZIP archive with libzip, indexes its named entries once and reads single entries into
 * memory under two limits. The constructor fills m_entries, entry() looks a name up there and
 * read() unpacks the entry it is given. m_totalRead adds up the bytes of successful reads, so the
 * total limit spans the reader's whole life.
 */
#include "platform/zip_reader.h"

#include "ground/failures.h"

#include <QDir>

#include <zip.h>

#include <algorithm>

ZipReader::ZipReader(const QString& path, qint64 totalCap) : m_totalCap(totalCap)
{
    int error = 0;
    m_zip = zip_open(QDir::toNativeSeparators(path).toUtf8().constData(), ZIP_RDONLY, &error);
    if (!m_zip)
        throw StateError(QStringLiteral("Not a readable ZIP archive"));
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        Entry e;
        e.name = QString::fromUtf8(st.name);
        e.index = i;
        // An unstated size becomes -1, which read() refuses.
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX))) : -1;
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        m_entries.insert(e.name, e);
    }
}

ZipReader::~ZipReader()
{
    if (m_zip)
        zip_discard(m_zip);
}

const ZipReader::Entry* ZipReader::entry(const QString& name) const
{
    const auto it = m_entries.constFind(name);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

QByteArray ZipReader::read(const Entry& entry, qint64 maxBytes)
{
    if (entry.encrypted)
        throw StateError(QStringLiteral("The archive entry %1 is encrypted").arg(entry.name));
    const auto tooLarge = [&entry] { return StateError(QStringLiteral("The archive entry %1 is too large").arg(entry.name)); };
    // With m_totalCap at 100 and 70 bytes already read, an entry of 40 is refused here, before
    // anything is unpacked.
    if (entry.size < 0 || entry.size > maxBytes || m_totalRead + entry.size > m_totalCap)
        throw tooLarge();
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(entry.index), 0);
    if (!file)
        throw StateError(QStringLiteral("Could not read %1: %2").arg(entry.name, QString::fromUtf8(zip_strerror(m_zip))));
    QByteArray out;
    // Reserving at most 16 MiB keeps a large stated size from claiming memory before data arrives.
    out.reserve(qsizetype(std::min<qint64>(entry.size, 16 * 1024 * 1024)));
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            // The text belongs to the open file handle, so it is copied before closing.
            const QString text = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw StateError(QStringLiteral("Could not read %1: %2").arg(entry.name, text));
        }
        if (n == 0)
            break;
        // The stated size may be lower than what really unpacks, so both limits are checked again
        // on the actual bytes.
        if (out.size() + n > maxBytes || m_totalRead + out.size() + n > m_totalCap) {
            zip_fclose(file);
            throw tooLarge();
        }
        out.append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    m_totalRead += out.size();
    return out;
}
