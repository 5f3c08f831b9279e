/*
 * Rasterises one page of a PDF and returns it either as an in-memory image or as PNG bytes
 * assembled chunk by chunk. Both ways hand two callbacks to one band reader, which first reports
 * the page's pixel size and then delivers the bands from top to bottom; the callbacks depend on
 * that order. For a PNG the bands become rows of grey or RGB samples, a deflate stream filters
 * each row against the one before it, and the packed result is wrapped in checksummed chunks. A
 * page that cannot be opened or rendered ends in a StateError, while counting the pages of such a
 * file gives 0.
 */
#include "shop/sales/receipt_picture.h"

#include "ground/failures.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QPainter>
#include <QPdfDocument>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// PNG chunks end with the CRC-32 of their type and data.
void receiptPictureAppendUint(QByteArray& out, quint32 value)
{
    // PNG integers are big-endian, so the highest byte goes first whatever the machine's own
    // order: a width of 456 becomes 00 00 01 C8.
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void receiptPictureAppendChunk(QByteArray& out, const char (&type)[5], QByteArrayView data)
{
    // The length counts the data alone, without the type or the checksum, and stands outside the
    // checksum; that is why start is taken only after it has been written.
    receiptPictureAppendUint(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const QByteArrayView crcOver = QByteArrayView(out).sliced(start);
    receiptPictureAppendUint(
        out, quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(crcOver.data()), uInt(crcOver.size()))));
}

// The filtered rows of the picture deflated as they come.
class ReceiptPictureStream {
public:
    // m_row is one byte longer than the samples because each PNG row begins with the number of its
    // filter.
    explicit ReceiptPictureStream(qsizetype rowBytes) : m_previous(rowBytes, '\0'), m_row(rowBytes + 1, '\0')
    {
        m_zs.zalloc = Z_NULL;
        m_zs.zfree = Z_NULL;
        m_zs.opaque = Z_NULL;
        // Level 1 is zlib's fastest.
        if (deflateInit(&m_zs, 1) != Z_OK)
            throw StateError(QStringLiteral("The receipt picture could not be made"));
    }
    ~ReceiptPictureStream() { deflateEnd(&m_zs); }
    // The deflate state belongs to this one z_stream and is freed by the destructor, so a copy
    // would free it a second time.
    ReceiptPictureStream(const ReceiptPictureStream&) = delete;
    ReceiptPictureStream& operator=(const ReceiptPictureStream&) = delete;

    // One row of samples (rowBytes of them).
    void add(const uchar* samples)
    {
        auto* out = reinterpret_cast<uchar*>(m_row.data());
        const auto* above = reinterpret_cast<const uchar*>(m_previous.constData());
        const qsizetype n = m_previous.size();
        // Filter 0 stores the first row as it is, since nothing lies above it; filter 2 (Up)
        // stores the later rows as differences.
        out[0] = m_first ? 0 : 2;
        // The difference wraps modulo 256, as PNG readers expect: a sample of 5 below a 10 is
        // stored as 251, and 251 + 10 gives 5 again.
        for (qsizetype i = 0; i < n; ++i)
            out[i + 1] = uchar(samples[i] - (m_first ? 0 : above[i]));
        // The plain samples are kept, not the filtered ones, because the next row is subtracted
        // from the picture's real values.
        std::copy(samples, samples + n, reinterpret_cast<uchar*>(m_previous.data()));
        m_first = false;
        feed(Z_NO_FLUSH);
    }

    // Must be the last call, made once: it empties the row buffer that add() writes into and
    // closes the stream.
    QByteArray finish()
    {
        m_row.clear();
        feed(Z_FINISH);
        return m_out;
    }

private:
    // Hands the whole of m_row to deflate and collects what comes out in pieces of 64 KB; zlib may
    // hold input back, so many rows give no output at once.
    void feed(int flush)
    {
        m_zs.next_in = reinterpret_cast<Bytef*>(m_row.data());
        m_zs.avail_in = uInt(m_row.size());
        std::array<char, 64 * 1024> chunk;
        int rc = Z_OK;
        // A completely filled chunk may mean that more output is waiting, so the loop goes round
        // again. When finishing, it also runs until zlib reports the end of the stream, otherwise
        // the last bytes of the picture would be lost.
        do {
            m_zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            m_zs.avail_out = uInt(chunk.size());
            rc = deflate(&m_zs, flush);
            if (rc == Z_STREAM_ERROR)
                throw StateError(QStringLiteral("The receipt picture could not be made"));
            m_out.append(chunk.data(), qsizetype(chunk.size() - m_zs.avail_out));
        } while (m_zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    z_stream m_zs{};
    QByteArray m_previous;
    QByteArray m_row;
    QByteArray m_out;
    bool m_first = true;
};

// A page of pdf at dpi, handed over in bands of rows from the top (32-bit ARGB pixels).
void receiptPictureBands(const QByteArray& pdf, int dpi, int page, const std::function<void(QSize)>& sized,
                         const std::function<void(const QImage&)>& band)
{
    // QBuffer needs a non-const array. The buffer is declared before the document, so it outlives
    // the document that reads from it.
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    // A file that failed to load has no pages either, so it ends in the same error as an empty
    // one.
    if (doc.pageCount() < 1)
        throw StateError(QStringLiteral("The receipt PDF has no pages"));
    if (page < 0 || page >= doc.pageCount())
        throw StateError(QStringLiteral("The receipt PDF has no such page"));
    // Points are 1/72 inch: a page 164 by 14,400 points at 200 dpi becomes 456 by 40,000 pixels.
    const QSize pixels = (doc.pagePointSize(page) * dpi / 72.0).toSize();
    if (pixels.isEmpty())
        throw StateError(QStringLiteral("The receipt picture could not be made"));
    sized(pixels);
    QPdfDocumentRenderOptions options;
    // The scaled size is that of the whole page; the clip set for each band then selects its rows,
    // so every band has the same scale and they join without a seam.
    options.setScaledSize(pixels);
    // The last band takes what is left: 40,000 rows make four bands of 8,192 and one of 7,232.
    for (int top = 0; top < pixels.height(); top += ReceiptPicture::kBandRows) {
        const QRect rows(0, top, pixels.width(), std::min(ReceiptPicture::kBandRows, pixels.height() - top));
        options.setScaledClipRect(rows);
        const QImage rendered = doc.render(page, rows.size(), options);
        if (rendered.isNull())
            throw StateError(QStringLiteral("The receipt picture could not be made"));
        // The page is opaque: its pixels read the same in any 32-bit ARGB form, so the band is
        // used as rendered rather than converted into a second copy.
        const QImage::Format format = rendered.format();
        if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
            format == QImage::Format_ARGB32_Premultiplied)
            band(rendered);
        else
            band(rendered.convertToFormat(QImage::Format_RGB32));
    }
}

// One coloured pixel settles the answer and ends the scan. Alpha is not looked at.
bool receiptPictureGrey(const QImage& band)
{
    for (int y = 0; y < band.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        for (int x = 0; x < band.width(); ++x)
            if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x]))
                return false;
    }
    return true;
}

}  // namespace

int ReceiptPicture::dotsPerMetre(int dpi)
{
    // An inch is 0.0254 m, so 200 dpi gives 7,874.02, stored as 7,874.
    return int(std::lround(dpi / 0.0254));
}

int ReceiptPicture::pageCount(const QByteArray& pdf)
{
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    return std::max(0, doc.pageCount());
}

QImage ReceiptPicture::image(const QByteArray& pdf, int dpi, int pageIndex)
{
    QImage page;
    receiptPictureBands(
        pdf, dpi, pageIndex,
        [&](QSize size) {
            // The size callback runs before the first band, so the page exists by the time rows
            // are copied into it.
            page = QImage(size, QImage::Format_RGB32);
            if (page.isNull())
                throw StateError(QStringLiteral("The receipt picture could not be made"));
            page.setDotsPerMeterX(dotsPerMetre(dpi));
            page.setDotsPerMeterY(dotsPerMetre(dpi));
        },
        [&, top = 0](const QImage& band) mutable {
            // Both images have 4 bytes a pixel and the same width, so their rows are equally long
            // and can be copied whole. top carries the page row from one band to the next.
            for (int y = 0; y < band.height(); ++y)
                std::copy_n(band.constScanLine(y), band.bytesPerLine(), page.scanLine(top + y));
            top += band.height();
        });
    return page;
}

QByteArray ReceiptPicture::png(const QByteArray& pdf, int dpi, int page)
{
    QSize size;
    // While every row so far is grey, the rows are kept as one byte a pixel; at the first
    // coloured band they go into an RGB stream, and the rest follows there.
    bool grey = true;
    QByteArray greyRows;
    std::unique_ptr<ReceiptPictureStream> rgb;
    QByteArray rgbRow;
    // Needs rgb and rgbRow, which are created together at the first coloured band. Alpha is left
    // out here.
    const auto addRgb = [&](const QRgb* line) {
        auto* out = reinterpret_cast<uchar*>(rgbRow.data());
        for (int x = 0; x < size.width(); ++x) {
            out[3 * x] = uchar(qRed(line[x]));
            out[3 * x + 1] = uchar(qGreen(line[x]));
            out[3 * x + 2] = uchar(qBlue(line[x]));
        }
        rgb->add(out);
    };
    receiptPictureBands(
        pdf, dpi, page, [&](QSize s) { size = s; },
        [&](const QImage& band) {
            // Once a coloured band has been met, grey is false and later bands are no longer
            // scanned.
            if (grey && receiptPictureGrey(band)) {
                for (int y = 0; y < band.height(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
                    for (int x = 0; x < band.width(); ++x)
                        greyRows.append(char(qRed(line[x])));
                }
                return;
            }
            if (grey) {
                grey = false;
                rgb = std::make_unique<ReceiptPictureStream>(qsizetype(size.width()) * 3);
                rgbRow = QByteArray(qsizetype(size.width()) * 3, Qt::Uninitialized);
                std::vector<QRgb> line(size_t(size.width()));
                // The grey rows held so far are replayed from the top before the current band,
                // because the stream takes rows strictly in page order and filters each against
                // the previous one.
                for (qsizetype at = 0; at < greyRows.size(); at += size.width()) {
                    for (int x = 0; x < size.width(); ++x) {
                        const int g = uchar(greyRows.at(at + x));
                        line[size_t(x)] = qRgb(g, g, g);
                    }
                    addRgb(line.data());
                }
                // Frees the grey samples, which the stream has now taken in.
                greyRows = QByteArray();
            }
            for (int y = 0; y < band.height(); ++y)
                addRgb(reinterpret_cast<const QRgb*>(band.constScanLine(y)));
        });
    QByteArray packed;
    // A page that stayed grey is compressed only now, at one byte a pixel, since any band could
    // still have turned it into RGB.
    if (grey) {
        ReceiptPictureStream stream(size.width());
        for (qsizetype at = 0; at < greyRows.size(); at += size.width())
            stream.add(reinterpret_cast<const uchar*>(greyRows.constData() + at));
        packed = stream.finish();
    } else {
        packed = rgb->finish();
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    receiptPictureAppendUint(header, quint32(size.width()));
    receiptPictureAppendUint(header, quint32(size.height()));
    header.append(char(8));               // bits per sample
    header.append(char(grey ? 0 : 2));    // greyscale or RGB
    header.append(3, '\0');               // deflate, adaptive filtering, not interlaced
    // The header data is exactly 13 bytes (4 + 4 + 1 + 1 + 3). The order of the chunks matters:
    // IHDR comes first, pHYs before IDAT, and IEND last.
    receiptPictureAppendChunk(png, "IHDR", header);
    QByteArray density;
    receiptPictureAppendUint(density, quint32(dotsPerMetre(dpi)));
    receiptPictureAppendUint(density, quint32(dotsPerMetre(dpi)));
    density.append(char(1));  // per metre
    receiptPictureAppendChunk(png, "pHYs", density);
    receiptPictureAppendChunk(png, "IDAT", packed);
    receiptPictureAppendChunk(png, "IEND", QByteArrayView());
    return png;
}
