#include "documents/pdf_picture_embed.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/pdf_mask_splice.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <list>

namespace {

struct PdfPictureEmbedKey {
    qint64 source = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PdfPictureEmbedKey& o) const
    {
        return source == o.source && width == o.width && height == o.height;
    }
};

size_t qHash(const PdfPictureEmbedKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.source, k.width, k.height);
}

// The prepared form: the inked part (null without ink), where it stands as fractions of the
// whole picture's box, and the pixels it reads (kept alive as long as the part is). A black
// part in a scope that splices gets its compressed streams and the stand-in drawn for them.
struct PdfPictureEmbedForm {
    QImage pixels;
    QImage image;
    QRectF part;
    std::shared_ptr<const PdfMaskSplice::Mask> ready;
    QImage standIn;
    bool standInWritten = false;
};

PdfPictureEmbed::Scope* g_pdfPictureEmbedScope = nullptr;

// Coverage masks compressed for the file, kept across documents (a statement made again
// compresses nothing), known by their size and two hashes of their pixels; least recently used
// first out, bounded in entries and bytes.
struct PdfPictureEmbedReadyKey {
    int width = 0;
    int height = 0;
    size_t first = 0;
    size_t second = 0;
    bool operator==(const PdfPictureEmbedReadyKey& o) const
    {
        return width == o.width && height == o.height && first == o.first && second == o.second;
    }
};

size_t qHash(const PdfPictureEmbedReadyKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.first, k.second);
}

struct PdfPictureEmbedReady {
    struct Entry {
        std::shared_ptr<const PdfMaskSplice::Mask> mask;
        std::list<PdfPictureEmbedReadyKey>::iterator order;
    };
    QHash<PdfPictureEmbedReadyKey, Entry> entries;
    std::list<PdfPictureEmbedReadyKey> order;  // most recently used first
    qint64 bytes = 0;

    std::shared_ptr<const PdfMaskSplice::Mask> get(const QImage& coverage, QRgb color)
    {
        PdfPictureEmbedReadyKey key{coverage.width(), coverage.height(),
                                    (0x9E3779B97F4A7C15ULL & ~size_t(0)) ^ size_t(color),
                                    0xC2B2AE3D27D4EB4FULL & ~size_t(0)};
        for (int y = 0; y < coverage.height(); ++y) {
            key.first = qHashBits(coverage.constScanLine(y), size_t(coverage.width()), key.first);
            key.second = qHashBits(coverage.constScanLine(y), size_t(coverage.width()), key.second ^ size_t(y + 1));
        }
        if (const auto it = entries.find(key); it != entries.end()) {
            order.splice(order.begin(), order, it->order);
            return it->mask;
        }
        std::shared_ptr<const PdfMaskSplice::Mask> mask = PdfMaskSplice::prepare(coverage, color);
        if (!mask)
            return nullptr;
        order.push_front(key);
        entries.insert(key, Entry{mask, order.begin()});
        bytes += mask->bytes();
        while (!order.empty() && (entries.size() > PdfPictureEmbed::kReadyMaxEntries ||
                                  bytes > PdfPictureEmbed::kReadyMaxBytes)) {
            const auto last = entries.find(order.back());
            bytes -= last->mask->bytes();
            entries.erase(last);
            order.pop_back();
        }
        return mask;
    }
};

PdfPictureEmbedReady& pdfPictureEmbedReady()
{
    static PdfPictureEmbedReady ready;
    return ready;
}

QImage pdfPictureEmbedArgb(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A picture inked in one colour alone (every text picture: black in the reports, the shop's
// colours and grey on a receipt) as its coverage only, in 16 steps: as smooth to the eye as 256,
// and the compressed alpha mask of the file about 40 % smaller. The writer takes an alpha-only
// image as black with that alpha; another colour goes in through PdfMaskSplice. Null for a
// picture of several colours; *color is set to the one colour.
QImage pdfPictureEmbedColourMask(const QImage& argb, const QRect& ink, QRgb* color)
{
    QImage mask(ink.size(), QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    const bool premultiplied = argb.format() == QImage::Format_ARGB32_Premultiplied;
    // The colour of the most opaque pixel; the others, their alpha taken out, within rounding of it.
    QRgb solid = 0;
    int solidAlpha = 0;
    for (int y = 0; y < ink.height() && solidAlpha < 255; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(ink.y() + y)) + ink.x();
        for (int x = 0; x < ink.width(); ++x)
            if (qAlpha(in[x]) > solidAlpha) {
                solidAlpha = qAlpha(in[x]);
                solid = premultiplied ? qUnpremultiply(in[x]) : in[x];
            }
    }
    for (int y = 0; y < ink.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(ink.y() + y)) + ink.x();
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < ink.width(); ++x) {
            const QRgb p = in[x];
            const int a = qAlpha(p);
            if (a != 0) {
                // Premultiplied channels carry a rounding of a step or two in 255 / alpha: at the
                // edges of the letters, far lighter than the letters, invisible.
                const QRgb c = premultiplied ? qUnpremultiply(p) : p;
                const int slack = premultiplied ? 2 * 255 / a + 2 : 0;
                if (qAbs(qRed(c) - qRed(solid)) > slack || qAbs(qGreen(c) - qGreen(solid)) > slack ||
                    qAbs(qBlue(c) - qBlue(solid)) > slack)
                    return {};
            }
            out[x] = uchar((a * 15 + 127) / 255 * 17);
        }
    }
    *color = solid | 0xFF000000u;
    return mask;
}

PdfPictureEmbedForm pdfPictureEmbedPrepare(const QImage& picture, const QSize& pixels, bool splice)
{
    QImage source = pdfPictureEmbedArgb(picture);
    if (pixels.width() < source.width() || pixels.height() < source.height())
        source = source.scaled(std::min(pixels.width(), source.width()), std::min(pixels.height(), source.height()),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect ink = PdfPictureEmbed::inkedPart(source);
    if (ink.isEmpty())
        return {};
    const double w = source.width();
    const double h = source.height();
    const QRectF part(ink.x() / w, ink.y() / h, ink.width() / w, ink.height() / h);
    QRgb color = 0xFF000000;
    if (QImage mask = pdfPictureEmbedColourMask(source, ink, &color); !mask.isNull()) {
        const bool black = (color & 0x00FFFFFF) == 0;
        if (black || splice) {
            PdfPictureEmbedForm form{mask, mask, part, nullptr, {}, false};
            if (!black) {  // drawn as it is where the file cannot take the splice
                form.pixels = source;
                form.image = source.copy(ink);
            }
            if (splice && (form.ready = pdfPictureEmbedReady().get(mask, color)))
                form.standIn = PdfMaskSplice::standIn();
            return form;
        }
    }
    if (ink == source.rect())
        return {source, source, part, nullptr, {}, false};
    // The inked part read in place: no pixels are copied.
    const QImage view(source.constScanLine(ink.y()) + ink.x() * 4, ink.width(), ink.height(), source.bytesPerLine(),
                      source.format());
    return {source, view, part, nullptr, {}, false};
}

}  // namespace

struct PdfPictureEmbed::Scope::Memo {
    QHash<PdfPictureEmbedKey, PdfPictureEmbedForm> forms;
};

PdfPictureEmbed::Scope::Scope(const QByteArray* output)
    : m_memo(new Memo), m_outer(g_pdfPictureEmbedScope), m_output(output)
{
    g_pdfPictureEmbedScope = this;
}

bool PdfPictureEmbed::Scope::finish(QByteArray& pdf)
{
    return PdfMaskSplice::apply(pdf, m_regions);
}

int PdfPictureEmbed::Scope::splicedCount() const
{
    return int(m_regions.size());
}

void PdfPictureEmbed::clearReady()
{
    PdfPictureEmbedReady& ready = pdfPictureEmbedReady();
    ready.entries.clear();
    ready.order.clear();
    ready.bytes = 0;
}

int PdfPictureEmbed::readyCount()
{
    return int(pdfPictureEmbedReady().entries.size());
}

PdfPictureEmbed::Scope::~Scope()
{
    g_pdfPictureEmbedScope = m_outer;
    delete m_memo;
}

int PdfPictureEmbed::Scope::preparedCount() const
{
    return int(m_memo->forms.size());
}

QRect PdfPictureEmbed::inkedPart(const QImage& image)
{
    const QImage argb = pdfPictureEmbedArgb(image);
    const int w = argb.width();
    const int h = argb.height();
    int top = h;
    int bottom = -1;
    int left = w;
    int right = -1;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int first = 0;
        while (first < w && qAlpha(line[first]) == 0)
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        while (qAlpha(line[last]) == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0)
        return {};
    constexpr int kMarginPx = 2;
    return QRect(QPoint(left - kMarginPx, top - kMarginPx), QPoint(right + kMarginPx, bottom + kMarginPx))
        .intersected(argb.rect());
}

void PdfPictureEmbed::draw(QPainter& painter, const QRectF& target, const QImage& picture)
{
    if (picture.isNull() || !(target.width() > 0) || !(target.height() > 0))
        return;
    // The pixels the drawn size needs. A picture drawn a little smaller than its own size is
    // handed over as it is: scaling it would cost more time than its extra pixels do.
    const double needX = std::ceil(target.width() * MyanmarPdfText::kScale - 0.01);
    const double needY = std::ceil(target.height() * MyanmarPdfText::kScale - 0.01);
    const bool shrink = picture.width() > kShrinkAbove * needX || picture.height() > kShrinkAbove * needY;
    const QSize pixels = shrink ? QSize(std::clamp(int(needX), 1, picture.width()), std::clamp(int(needY), 1, picture.height()))
                                : picture.size();
    Scope* const scope = g_pdfPictureEmbedScope;
    const bool splice = scope && scope->m_output;
    PdfPictureEmbedForm single;
    PdfPictureEmbedForm* form = &single;
    if (scope) {
        auto& forms = scope->m_memo->forms;
        const PdfPictureEmbedKey key{picture.cacheKey(), pixels.width(), pixels.height()};
        auto it = forms.find(key);
        if (it == forms.end())
            it = forms.insert(key, pdfPictureEmbedPrepare(picture, pixels, splice));
        form = &it.value();
    } else {
        single = pdfPictureEmbedPrepare(picture, pixels, false);
    }
    if (form->image.isNull())
        return;
    const QRectF at(target.x() + form->part.x() * target.width(), target.y() + form->part.y() * target.height(),
                    form->part.width() * target.width(), form->part.height() * target.height());
    if (!splice || !form->ready) {
        painter.drawImage(at, form->image);
        return;
    }
    if (form->standInWritten) {  // the writer refers to the image it already holds
        painter.drawImage(at, form->standIn);
        return;
    }
    // The stand-in is written raw (no JPEG); what the writer adds to the file for it is noted.
    const bool lossless = painter.testRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    const qsizetype before = scope->m_output->size();
    painter.drawImage(at, form->standIn);
    const qsizetype after = scope->m_output->size();
    painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
    form->standInWritten = true;
    if (after > before)
        scope->m_regions.push_back({before, after, form->ready});
}
