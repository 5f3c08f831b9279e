#include "documents/pdf_mask_splice.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// zlib streams as a PDF's FlateDecode reads them (qCompress puts the length in front).
QByteArray pdfMaskSpliceDeflate(const char* data, qsizetype size)
{
    QByteArray z = qCompress(reinterpret_cast<const uchar*>(data), size);
    if (z.size() < 4)
        return {};
    z.remove(0, 4);
    z.squeeze();  // the room zlib's worst case took
    return z;
}

// The zlib stream of `count` zero bytes written directly (a black block's pixels): one block
// of the fixed codes, a literal zero and then copies of the byte before (distance 1), the
// checksum worked out (every byte adds nothing to its first sum and one to its second).
QByteArray pdfMaskSpliceZeros(qint64 count)
{
    QByteArray out("\x78\x01", 2);
    quint32 bits = 0;
    int used = 0;
    const auto put = [&](quint32 value, int length) {  // least significant bit first
        bits |= value << used;
        used += length;
        while (used >= 8) {
            out.append(char(bits & 0xFF));
            bits >>= 8;
            used -= 8;
        }
    };
    const auto code = [&](quint32 value, int length) {  // Huffman codes: most significant bit first
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1);  // the last block
    put(1, 2);  // fixed codes
    qint64 left = count;
    if (left > 0) {
        code(0x30, 8);  // literal 0
        --left;
    }
    while (left >= 258 + 3 || left == 258) {
        code(0xC5, 8);  // length 258
        code(0, 5);     // distance 1
        left -= 258;
    }
    while (left >= 3) {
        const qint64 length = std::min<qint64>(left - (left - 10 > 0 && left - 10 < 3 ? 3 : 0), 10);
        code(quint32(length - 2), 7);  // lengths 3..10: codes 257..264
        code(0, 5);
        left -= length;
    }
    for (; left > 0; --left)
        code(0x30, 8);
    code(0, 7);  // end of block
    if (used > 0)
        put(0, 8 - used);
    const quint32 adler = (quint32(count % 65521) << 16) | 1u;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((adler >> shift) & 0xFF));
    return out;
}

// A whole number written in ASCII at pos; -1 when there is none.
qint64 pdfMaskSpliceNumber(QByteArrayView text, qsizetype& pos)
{
    qint64 n = 0;
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 12)
        n = n * 10 + (text[pos++] - '0');
    return pos == start ? -1 : n;
}

// The number after `key` in a dictionary ("/Length 11 0 R" -> 11); -1 without it.
qint64 pdfMaskSpliceEntry(QByteArrayView dict, QByteArrayView key)
{
    qsizetype pos = dict.indexOf(key);
    if (pos < 0)
        return -1;
    pos += key.size();
    return pdfMaskSpliceNumber(dict, pos);
}

struct PdfMaskSpliceObject {
    qint64 number = 0;
    qsizetype start = 0;  // in the file
    QByteArrayView dict;  // up to "stream" (the whole object without one)
};

// The objects the writer wrote in [start, end): each "N 0 obj\n" ... "endobj\n". The streams in
// them are the stand-in's (a few bytes), which cannot hold the words that end an object.
bool pdfMaskSpliceObjects(QByteArrayView pdf, qsizetype start, qsizetype end, std::vector<PdfMaskSpliceObject>& out)
{
    static constexpr QByteArrayView kObj(" 0 obj\n");
    static constexpr QByteArrayView kStreamEnd("\nendstream\nendobj\n");
    static constexpr QByteArrayView kEnd("\nendobj\n");
    qsizetype pos = start;
    while (pos < end) {
        PdfMaskSpliceObject o;
        o.start = pos;
        o.number = pdfMaskSpliceNumber(pdf, pos);
        if (o.number < 0 || !pdf.sliced(pos).startsWith(kObj))
            return false;
        pos += kObj.size();
        const QByteArrayView rest = pdf.sliced(pos, end - pos);
        const qsizetype stream = rest.indexOf(QByteArrayView(">>\nstream\n"));
        const qsizetype plainEnd = rest.indexOf(kEnd);
        qsizetype next = -1;
        if (stream >= 0 && (plainEnd < 0 || stream < plainEnd)) {
            const qsizetype close = rest.indexOf(kStreamEnd, stream);
            next = close < 0 ? -1 : close + kStreamEnd.size();
            o.dict = rest.first(stream);
        } else {
            next = plainEnd < 0 ? -1 : plainEnd + kEnd.size();
            o.dict = rest.first(std::max<qsizetype>(0, plainEnd));
        }
        if (next < 0)
            return false;
        pos += next;
        out.push_back(o);
    }
    return pos == end;
}

// Writes an image object and its length object; returns where the length object starts.
qsizetype pdfMaskSpliceImage(QByteArray& out, qint64 number, qint64 lengthNumber, const PdfMaskSplice::Mask& mask,
                             qint64 softMask, const QByteArray& data)
{
    const bool rgb = softMask >= 0 && (mask.color & 0x00FFFFFF) != 0;
    out += QByteArray::number(number) + " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width " +
           QByteArray::number(mask.width) + "\n/Height " + QByteArray::number(mask.height) +
           "\n/BitsPerComponent " + QByteArray::number(softMask < 0 ? mask.alphaBits : 8) + "\n/ColorSpace " +
           (rgb ? "/DeviceRGB" : "/DeviceGray") + "\n";
    if (softMask >= 0)
        out += "/SMask " + QByteArray::number(softMask) + " 0 R\n";
    out += "/Length " + QByteArray::number(lengthNumber) + " 0 R\n/Filter /FlateDecode\n>>\nstream\n";
    out += data;
    out += "\nendstream\nendobj\n";
    const qsizetype lengthAt = out.size();
    out += QByteArray::number(lengthNumber) + " 0 obj\n" + QByteArray::number(data.size()) + "\nendobj\n";
    return lengthAt;
}

// One region written again: its objects' new bytes and where each starts in them.
struct PdfMaskSpliceRewrite {
    qsizetype start = 0;
    qsizetype end = 0;
    QByteArray bytes;
    std::vector<std::pair<qint64, qsizetype>> starts;  // object number, old start -> new offset in bytes
    std::vector<qsizetype> oldStarts;
};

bool pdfMaskSpliceRewrite(QByteArrayView pdf, const PdfMaskSplice::Region& region, PdfMaskSpliceRewrite& out)
{
    std::vector<PdfMaskSpliceObject> objects;
    if (!region.mask || region.start < 0 || region.end > pdf.size() || region.start >= region.end ||
        !pdfMaskSpliceObjects(pdf, region.start, region.end, objects) || objects.size() != 4)
        return false;
    const PdfMaskSpliceObject& soft = objects[0];
    const PdfMaskSpliceObject& softLength = objects[1];
    const PdfMaskSpliceObject& image = objects[2];
    const PdfMaskSpliceObject& imageLength = objects[3];
    const bool laidOut = soft.dict.contains(QByteArrayView("/Subtype /Image")) &&
                         soft.dict.contains(QByteArrayView("/ColorSpace /DeviceGray")) &&
                         !soft.dict.contains(QByteArrayView("/SMask")) &&
                         pdfMaskSpliceEntry(soft.dict, "/Length ") == softLength.number &&
                         image.dict.contains(QByteArrayView("/Subtype /Image")) &&
                         pdfMaskSpliceEntry(image.dict, "/SMask ") == soft.number &&
                         pdfMaskSpliceEntry(image.dict, "/Length ") == imageLength.number;
    if (!laidOut)
        return false;
    out.start = region.start;
    out.end = region.end;
    out.bytes.reserve(region.mask->bytes() + 600);
    out.starts.emplace_back(soft.number, 0);
    out.starts.emplace_back(softLength.number, pdfMaskSpliceImage(out.bytes, soft.number, softLength.number,
                                                                  *region.mask, -1, region.mask->alpha));
    out.starts.emplace_back(image.number, out.bytes.size());
    out.starts.emplace_back(imageLength.number, pdfMaskSpliceImage(out.bytes, image.number, imageLength.number,
                                                                   *region.mask, soft.number, region.mask->black));
    for (const PdfMaskSpliceObject& o : objects)
        out.oldStarts.push_back(o.start);
    return true;
}

}  // namespace

std::shared_ptr<const PdfMaskSplice::Mask> PdfMaskSplice::prepare(const QImage& coverage, QRgb color)
{
    if (coverage.format() != QImage::Format_Alpha8 || coverage.isNull())
        return nullptr;
    const int w = coverage.width();
    const int h = coverage.height();
    QByteArray packed(qsizetype(w) * h, Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + qsizetype(y) * w, coverage.constScanLine(y), size_t(w));
    auto mask = std::make_shared<Mask>();
    mask->width = w;
    mask->height = h;
    mask->color = color | 0xFF000000u;
    // Coverage in 16 steps goes two pixels a byte (each row starting on a byte), half the data
    // to compress and to store.
    const bool steps = std::all_of(packed.cbegin(), packed.cend(), [](char v) { return uchar(v) % 17 == 0; });
    if (steps) {
        const int rowBytes = (w + 1) / 2;
        QByteArray nibbles(qsizetype(rowBytes) * h, '\0');
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uchar step = uchar(uchar(packed.at(qsizetype(y) * w + x)) / 17);
                nibbles[qsizetype(y) * rowBytes + x / 2] = char(uchar(nibbles.at(qsizetype(y) * rowBytes + x / 2)) |
                                                                (x % 2 == 0 ? step << 4 : step));
            }
        mask->alphaBits = 4;
        mask->alpha = pdfMaskSpliceDeflate(nibbles.constData(), nibbles.size());
    } else {
        mask->alpha = pdfMaskSpliceDeflate(packed.constData(), packed.size());
    }
    if ((color & 0x00FFFFFF) == 0) {
        mask->black = pdfMaskSpliceZeros(packed.size());
    } else {
        QByteArray block(packed.size() * 3, Qt::Uninitialized);
        for (qsizetype i = 0; i < packed.size(); ++i) {
            block[3 * i] = char(qRed(color));
            block[3 * i + 1] = char(qGreen(color));
            block[3 * i + 2] = char(qBlue(color));
        }
        mask->black = pdfMaskSpliceDeflate(block.constData(), block.size());
    }
    if (mask->alpha.isEmpty() || mask->black.isEmpty())
        return nullptr;
    return mask;
}

QImage PdfMaskSplice::standIn()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 128));
    return image;
}

bool PdfMaskSplice::apply(QByteArray& pdf, const std::vector<Region>& regions)
{
    if (regions.empty())
        return true;
    const QByteArrayView file(pdf);
    // The cross-reference table: "xref\n0 N\n" and N entries of 20 bytes, found from "startxref".
    static constexpr QByteArrayView kStartXref("startxref\n");
    const qsizetype startXrefAt = file.lastIndexOf(kStartXref);
    if (startXrefAt < 0)
        return false;
    qsizetype pos = startXrefAt + kStartXref.size();
    const qint64 xref = pdfMaskSpliceNumber(file, pos);
    const qsizetype afterXrefNumber = pos;
    if (xref < 0 || xref >= startXrefAt || !file.sliced(xref).startsWith(QByteArrayView("xref\n0 ")))
        return false;
    pos = xref + 7;
    const qint64 count = pdfMaskSpliceNumber(file, pos);
    if (count <= 0 || pos >= file.size() || file[pos] != '\n')
        return false;
    const qsizetype entries = pos + 1;
    if (entries + count * 20 > startXrefAt)
        return false;

    std::vector<PdfMaskSpliceRewrite> rewrites(regions.size());
    qsizetype last = 0;
    for (size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].start < last || regions[i].end > xref || !pdfMaskSpliceRewrite(file, regions[i], rewrites[i]))
            return false;
        last = regions[i].end;
    }

    // The new file: the old bytes between the regions, each region's new bytes, and every
    // object's offset moved by what the regions before it grew.
    std::vector<qsizetype> newStarts(rewrites.size());
    std::vector<qsizetype> growthBefore(rewrites.size() + 1, 0);
    for (size_t i = 0; i < rewrites.size(); ++i) {
        newStarts[i] = rewrites[i].start + growthBefore[i];
        growthBefore[i + 1] = growthBefore[i] + rewrites[i].bytes.size() - (rewrites[i].end - rewrites[i].start);
    }
    const qsizetype growth = growthBefore.back();
    QByteArray out;
    out.reserve(pdf.size() + growth + 64);
    qsizetype copied = 0;
    for (const PdfMaskSpliceRewrite& r : rewrites) {
        out.append(file.sliced(copied, r.start - copied));
        out.append(r.bytes);
        copied = r.end;
    }
    out.append(file.sliced(copied, entries - copied));
    int placed = 0;
    for (qint64 n = 0; n < count; ++n) {
        const QByteArrayView entry = file.sliced(entries + n * 20, 20);
        if (entry[10] != ' ' || entry[19] != '\n')
            return false;
        if (entry[17] != 'n') {
            out.append(entry);
            continue;
        }
        qsizetype at = 0;
        const qint64 old = pdfMaskSpliceNumber(entry, at);
        if (at != 10 || old < 0)
            return false;
        // The last region starting at or before the object.
        const auto it = std::upper_bound(rewrites.begin(), rewrites.end(), old,
                                         [](qint64 o, const PdfMaskSpliceRewrite& r) { return o < r.start; });
        const size_t before = size_t(it - rewrites.begin());
        qint64 moved = old + growthBefore[before];
        if (before > 0 && old < rewrites[before - 1].end) {
            const PdfMaskSpliceRewrite& r = rewrites[before - 1];
            const auto o = std::find(r.oldStarts.begin(), r.oldStarts.end(), old);
            if (o == r.oldStarts.end() || r.starts[size_t(o - r.oldStarts.begin())].first != n)
                return false;
            moved = newStarts[before - 1] + r.starts[size_t(o - r.oldStarts.begin())].second;
            ++placed;
        }
        char digits[11];
        std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(moved));
        out.append(digits, 10);
        out.append(entry.sliced(10));
    }
    if (placed != int(rewrites.size() * 4))
        return false;
    out.append(file.sliced(entries + count * 20, startXrefAt + kStartXref.size() - (entries + count * 20)));
    out.append(QByteArray::number(xref + growth));
    out.append(file.sliced(afterXrefNumber));
    pdf = std::move(out);
    return true;
}
