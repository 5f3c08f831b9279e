#include "features/sale/pdf_picture_embed.h"

#include "features/sale/myanmar_pdf_text.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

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
// whole picture's box, and the pixels it reads (kept alive as long as the part is).
struct PdfPictureEmbedForm {
    QImage pixels;
    QImage image;
    QRectF part;
};

PdfPictureEmbed::Scope* g_pdfPictureEmbedScope = nullptr;

QImage pdfPictureEmbedArgb(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A picture inked in black alone (every text picture of the reports) as its coverage only, in
// 16 steps: as smooth to the eye as 256, and the compressed alpha mask of the file about 40 %
// smaller. The writer takes an alpha-only image as black with that alpha. Null for a picture
// with any other colour.
QImage pdfPictureEmbedBlackMask(const QImage& argb, const QRect& ink)
{
    QImage mask(ink.size(), QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    const bool premultiplied = argb.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < ink.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(ink.y() + y)) + ink.x();
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < ink.width(); ++x) {
            const QRgb p = in[x];
            const int a = qAlpha(p);
            if ((p & 0x00FFFFFF) != 0 && (premultiplied || a != 0))
                return {};
            out[x] = uchar((a * 15 + 127) / 255 * 17);
        }
    }
    return mask;
}

PdfPictureEmbedForm pdfPictureEmbedPrepare(const QImage& picture, const QSize& pixels)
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
    if (QImage mask = pdfPictureEmbedBlackMask(source, ink); !mask.isNull())
        return {mask, mask, part};
    if (ink == source.rect())
        return {source, source, part};
    // The inked part read in place: no pixels are copied.
    const QImage view(source.constScanLine(ink.y()) + ink.x() * 4, ink.width(), ink.height(), source.bytesPerLine(),
                      source.format());
    return {source, view, part};
}

}  // namespace

struct PdfPictureEmbed::Scope::Memo {
    QHash<PdfPictureEmbedKey, PdfPictureEmbedForm> forms;
};

PdfPictureEmbed::Scope::Scope() : m_memo(new Memo), m_outer(g_pdfPictureEmbedScope)
{
    g_pdfPictureEmbedScope = this;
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
    PdfPictureEmbedForm form;
    if (g_pdfPictureEmbedScope) {
        auto& forms = g_pdfPictureEmbedScope->m_memo->forms;
        const PdfPictureEmbedKey key{picture.cacheKey(), pixels.width(), pixels.height()};
        auto it = forms.find(key);
        if (it == forms.end())
            it = forms.insert(key, pdfPictureEmbedPrepare(picture, pixels));
        form = it.value();
    } else {
        form = pdfPictureEmbedPrepare(picture, pixels);
    }
    if (form.image.isNull())
        return;
    const QRectF at(target.x() + form.part.x() * target.width(), target.y() + form.part.y() * target.height(),
                    form.part.width() * target.width(), form.part.height() * target.height());
    painter.drawImage(at, form.image);
}
