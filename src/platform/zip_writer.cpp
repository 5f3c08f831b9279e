/*
 * Collects the entries of a ZIP archive through libzip and writes them in one go when close()
 * runs. The add methods turn bytes, a disk file or a producer into a libzip source, which
 * addSource hands to the archive; from then on the archive owns it. libzip pulls streamed data
 * through zipWriterStreamCallback during close(), so a producer's exception is parked there and
 * rethrown by close(). After close(), failed or not, m_zip is null and further adds throw
 * StateError.
 */
#include "platform/zip_writer.h"

#include "ground/failures.h"

#include <QDir>

#include <zip.h>

#include <algorithm>
#include <cstring>

// The state of one streamed entry, owned by its libzip source and deleted on ZIP_SOURCE_FREE.
// failure is shared with m_streamFailures because the state is gone by the time close() looks for
// the exception.
struct ZipWriter::StreamState {
    Producer producer;
    QByteArray pending;
    qsizetype pos = 0;
    bool ended = false;
    zip_error_t error{};
    std::shared_ptr<std::exception_ptr> failure;
};

namespace {

zip_int64_t zipWriterStreamCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* s = static_cast<ZipWriter::StreamState*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        return 0;
    case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        zip_uint64_t written = 0;
        try {
            // One call may use several pieces. With pieces of 10 bytes and len 4, the first two
            // calls take 4 bytes each; the third takes the last 2 and then asks the producer for
            // more. A return of 0 tells libzip that the entry is over.
            while (written < len) {
                if (s->pos >= s->pending.size()) {
                    if (s->ended)
                        break;
                    s->pending = s->producer();
                    s->pos = 0;
                    if (s->pending.isEmpty()) {
                        s->ended = true;
                        break;
                    }
                }
                const zip_uint64_t n = std::min<zip_uint64_t>(len - written, zip_uint64_t(s->pending.size() - s->pos));
                std::memcpy(out + written, s->pending.constData() + s->pos, n);
                s->pos += qsizetype(n);
                written += n;
            }
        } catch (...) {
            *s->failure = std::current_exception();
            // An exception must not pass through libzip's C code, so it stays in failure and
            // libzip sees only an error code.
            zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        return zip_int64_t(written);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        // No size is filled in, since the length is known only once the producer has ended.
        zip_stat_init(st);
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

ZipWriter::ZipWriter(const QString& path) : m_path(path)
{
    int error = 0;
    m_zip = zip_open(QDir::toNativeSeparators(path).toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw StateError(QStringLiteral("Could not create %1: %2").arg(QDir::toNativeSeparators(path), text));
    }
}

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zip_discard(m_zip);
}

void ZipWriter::fail(const QString& what)
{
    const QString text = m_zip ? QString::fromUtf8(zip_strerror(m_zip)) : QString();
    throw StateError(QStringLiteral("%1: %2").arg(what, text));
}

void ZipWriter::addSource(const QString& name, void* source, bool compress)
{
    auto* src = static_cast<zip_source_t*>(source);
    if (!src)
        fail(QStringLiteral("Could not add %1").arg(name));
    // Of two entries with the same name the later replaces the earlier. On failure the source
    // still belongs to this method and must be freed, which for a stream also deletes its
    // StreamState.
    const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        fail(QStringLiteral("Could not add %1").arg(name));
    }
    zip_set_file_compression(m_zip, zip_uint64_t(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 6 : 0);
}

void ZipWriter::addBytes(const QString& name, const QByteArray& bytes, bool compress)
{
    if (!m_zip)
        throw StateError(QStringLiteral("The archive is closed"));
    // The source does not copy the bytes, so they must stay in memory until close(). m_buffers may
    // move its QByteArray objects as it grows, but not the bytes they point to.
    m_buffers.append(bytes);
    const QByteArray& kept = m_buffers.last();
    addSource(name, zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0), compress);
}

void ZipWriter::addFile(const QString& name, const QString& filePath, bool compress)
{
    if (!m_zip)
        throw StateError(QStringLiteral("The archive is closed"));
    addSource(name, zip_source_file(m_zip, QDir::toNativeSeparators(filePath).toUtf8().constData(), 0, -1), compress);
}

void ZipWriter::addStream(const QString& name, Producer producer, bool compress)
{
    if (!m_zip)
        throw StateError(QStringLiteral("The archive is closed"));
    auto* state = new StreamState;
    state->producer = std::move(producer);
    state->failure = std::make_shared<std::exception_ptr>();
    zip_error_init(&state->error);
    m_streamFailures.append(state->failure);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(zipWriterStreamCallback, state, &error);
    zip_error_fini(&error);
    // Without a source nothing will ever send ZIP_SOURCE_FREE, so the state is freed by hand.
    if (!src) {
        zip_error_fini(&state->error);
        delete state;
        fail(QStringLiteral("Could not add %1").arg(name));
    }
    addSource(name, src, compress);
}

void ZipWriter::close()
{
    if (!m_zip)
        throw StateError(QStringLiteral("The archive is closed"));
    if (zip_close(m_zip) < 0) {
        // A failed zip_close leaves the archive open. Its error text is copied first, because
        // zip_discard frees it.
        const QString text = QString::fromUtf8(zip_strerror(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
        m_buffers.clear();
        // A producer's own exception says more than libzip's general error, so it goes first.
        for (const auto& failure : m_streamFailures) {
            if (*failure)
                std::rethrow_exception(*failure);
        }
        throw StateError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(m_path), text));
    }
    m_zip = nullptr;
    m_buffers.clear();
}
