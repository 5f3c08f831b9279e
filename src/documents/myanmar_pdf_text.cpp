/*
 * Turns text into pictures for a PDF and keeps them in two least-recently-used stores. cached()
 * answers from the full pictures, else expands a compact copy, else calls render(); evict() then
 * moves the oldest pictures down into the compact store. render() and measure() share layOut(),
 * which has the lines broken by prepareForLayout(), so both reach the same size for the same text,
 * font, width and line bound. The stores are one static object without a lock, so calls must not
 * overlap on several threads.
 */
#include "documents/myanmar_pdf_text.h"

#include "l10n/line_fill.h"
#include "l10n/myanmar_breaks.h"

#include "documents/pdf_fonts.h"
#include "documents/pdf_picture_embed.h"
#include "ground/failures.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>

namespace {

// A picture pushed out of the cache, kept small: a picture inked in black alone as the alpha of
// its inked rectangle (one byte a pixel), any other as it is. Brought back pixel for pixel.
struct MyanmarPdfTextCompact {
    QSizeF size;
    QSize pixels;
    int dotsX = 0;
    int dotsY = 0;
    QRect ink;            // black pictures: where alpha stands (empty: no ink at all)
    QByteArray alpha;     // black pictures: ink.width() x ink.height() bytes
    QImage image;         // other pictures
    // This form's place in compactOrder, set by keepCompact(). A copy held in an Entry carries an
    // outdated one, which must not be used before keepCompact() sets it again.
    std::list<QString>::iterator order;

    qint64 bytes() const { return image.isNull() ? alpha.size() : image.sizeInBytes(); }
};

// Looks for the inked rectangle and gives up at the first pixel with colour in it. In
// premultiplied form half-transparent black is 0x80000000, so its alpha byte alone restores it;
// half-transparent red, 0x80800000, makes the whole picture be kept.
MyanmarPdfTextCompact myanmarPdfTextCompact(const PdfTextImage& value)
{
    MyanmarPdfTextCompact c;
    c.size = value.size;
    const QImage& image = value.image;
    c.pixels = image.size();
    c.dotsX = image.dotsPerMeterX();
    c.dotsY = image.dotsPerMeterY();
    // The scan below reads 32-bit premultiplied pixels, so a picture in another format is kept
    // whole.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        c.image = image;
        return c;
    }
    // The bounds start inside out, so the first inked pixel sets all four; bottom still at -1
    // afterwards means that no ink was found.
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == 0)
                continue;
            if ((line[x] & 0x00FFFFFF) != 0) {
                c.image = image;  // not black alone
                return c;
            }
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (bottom < 0)
        return c;
    c.ink = QRect(QPoint(left, top), QPoint(right, bottom));
    // One byte for each pixel of the rectangle: 400 x 60 pixels of ink take 24,000 bytes, where
    // the same area of the picture takes 96,000.
    c.alpha.resize(qsizetype(c.ink.width()) * c.ink.height());
    char* out = c.alpha.data();
    for (int y = top; y <= bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = left; x <= right; ++x)
            *out++ = char(qAlpha(line[x]));
    }
    return c;
}

struct Entry {
    PdfTextImage value;
    // The size added to Cache::bytes on insertion; evict() subtracts this same figure, which keeps
    // the total exact.
    qint64 bytes = 0;
    std::list<QString>::iterator order;
    // Brought back from the compact store: its compact form, handed back there when the picture
    // is pushed out again instead of being worked out anew (it shares the pixels of a picture
    // kept whole; a black one's alpha is a quarter of its picture or less).
    std::shared_ptr<const MyanmarPdfTextCompact> kept;
};

// Gives an empty picture when the image cannot be allocated, and cached() then renders the text
// instead.
PdfTextImage myanmarPdfTextExpand(const MyanmarPdfTextCompact& c)
{
    if (!c.image.isNull())
        return PdfTextImage{c.image, c.size};
    QImage image(c.pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDotsPerMeterX(c.dotsX);
    image.setDotsPerMeterY(c.dotsY);
    image.fill(Qt::transparent);
    const uchar* in = reinterpret_cast<const uchar*>(c.alpha.constData());
    for (int y = c.ink.top(); y <= c.ink.bottom() && !c.ink.isEmpty(); ++y) {
        // Each stored byte goes back to the alpha place, 0x80 becoming 0x80000000; the colour
        // bytes of black are zero.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = c.ink.left(); x <= c.ink.right(); ++x)
            line[x] = QRgb(*in++) << 24;
    }
    return PdfTextImage{image, c.size};
}

// Each store pairs a hash with a list of the same keys, and each hash value holds the iterator of
// its own list node. List iterators survive changes to other nodes, so an entry is moved or
// removed without a search. Hash, list and byte count must change together, and between calls a
// key stands in one store at most.
struct Cache {
    QHash<QString, Entry> entries;
    std::list<QString> order;  // most recently used first
    qint64 bytes = 0;
    int maxEntries = MyanmarPdfText::kDefaultMaxEntries;
    qint64 maxBytes = MyanmarPdfText::kDefaultMaxBytes;
    std::function<bool(const QString&)> check;

    QHash<QString, MyanmarPdfTextCompact> compact;
    std::list<QString> compactOrder;  // most recently pushed out first
    qint64 compactBytes = 0;
    int maxCompactEntries = MyanmarPdfText::kDefaultMaxCompactEntries;
    qint64 maxCompactBytes = MyanmarPdfText::kDefaultMaxCompactBytes;

    // Pushes out from the least recently used end until both limits hold. The newest picture is
    // not spared: one larger than maxBytes leaves at once, though cached() still returns its own
    // copy.
    void evict()
    {
        while (!order.empty() && (int(entries.size()) > maxEntries || bytes > maxBytes)) {
            // Copied, because pop_back() destroys the string in the list while the key is still
            // needed.
            const QString key = order.back();
            order.pop_back();
            const auto it = entries.find(key);
            bytes -= it->bytes;
            // With either compact limit at zero or below, the picture is dropped without the work
            // of compacting it.
            if (maxCompactEntries > 0 && maxCompactBytes > 0)
                keepCompact(key, it->kept ? *it->kept : myanmarPdfTextCompact(it->value));
            entries.erase(it);
        }
    }

    // Takes c by value, since its order iterator is overwritten with the new node. An older form
    // under the same key goes first, so that its bytes are not counted twice and no second node is
    // left in the list. A form too large for the limits is dropped again by the loop.
    void keepCompact(const QString& key, MyanmarPdfTextCompact c)
    {
        dropCompact(key);
        compactOrder.push_front(key);
        c.order = compactOrder.begin();
        compactBytes += c.bytes();
        compact.insert(key, std::move(c));
        while (!compactOrder.empty() && (int(compact.size()) > maxCompactEntries || compactBytes > maxCompactBytes))
            dropCompact(compactOrder.back());
    }

    // key may refer to the very string in compactOrder that is erased here, as when the loops pass
    // compactOrder.back(). It is therefore used for the lookup only, and not after the list node
    // is gone.
    void dropCompact(const QString& key)
    {
        const auto it = compact.find(key);
        if (it == compact.end())
            return;
        compactBytes -= it->bytes();
        compactOrder.erase(it->order);
        compact.erase(it);
    }
};

Cache& cache()
{
    static Cache c;
    return c;
}

QString shortest(double d)
{
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf")) &&
        !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}

// The text laid out within maxWidth; lines beyond the third are dropped and the third one is
// replaced by its elided form.
struct Laid {
    std::unique_ptr<QTextLayout> layout;
    // Counts the elided line too.
    int lines = 0;
    QString elidedLast;  // set when the text overflowed
    // The top left corner of the elided line, not its baseline; render() adds the ascent.
    QPointF elidedAt;
    double width = 0;
    double height = 0;
};

// Lays the text out for both measuring and drawing, so any change here moves the two together. At
// most maxLines lines are taken, and the height is the sum of their heights.
void layOut(Laid& laid, const QString& text, const QFont& font, double maxWidth, int maxLines)
{
    const QString prepared = MyanmarPdfText::prepareForLayout(text, font, maxWidth);
    // Measured on a 72-dpi device: one layout unit is one point.
    laid.layout = std::make_unique<QTextLayout>(prepared, font, PdfFonts::measuringDevice());
    QTextOption option(Qt::AlignLeft);
    // The breaks are already in the text as line separators; with manual wrapping Qt adds none of
    // its own, even where a line is too wide.
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    laid.layout->setTextOption(option);
    const QFontMetricsF fm(font, const_cast<QPaintDevice*>(PdfFonts::measuringDevice()));
    const double width = std::max(0.0, maxWidth);
    double y = 0;
    laid.layout->beginLayout();
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        ++laid.lines;
        // The last allowed line has text after it. With three lines allowed and five needed, lines
        // three to five are joined again and shortened with an ellipsis to the width. The layout
        // still holds the unshortened third line, which render() must skip.
        if (laid.lines == maxLines && line.textStart() + line.textLength() < prepared.size()) {
            laid.elidedLast = fm.elidedText(MyanmarPdfText::rejoinLines(prepared.mid(line.textStart())), Qt::ElideRight, width);
            laid.elidedAt = QPointF(0, y);
            laid.width = std::max(laid.width, fm.horizontalAdvance(laid.elidedLast));
            y += line.height();
            break;
        }
        laid.width = std::max(laid.width, line.naturalTextWidth());
        y += line.height();
    }
    laid.layout->endLayout();
    laid.width = std::min(laid.width, width);
    laid.height = y;
}

}  // namespace

// Answers the text with a QChar::LineSeparator at each break, the form that layOut() expects and
// rejoinLines() undoes.
QString MyanmarPdfText::prepareForLayout(const QString& text, const QFont& font, double maxWidth)
{
    const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(PdfFonts::measuringDevice()));
    // One paragraph that fits as a whole is one line: the fill below would measure every longer
    // start of it to find the same (most notes and names are such).
    const bool oneParagraph = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (oneParagraph) {
        // Spaces at the end are cut before measuring, so a line that is too wide only by its
        // trailing space still counts as fitting.
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        const QString line = text.left(end);
        if (metrics.horizontalAdvance(line) <= std::max(0.0, maxWidth))
            return line;
    }
    const QStringList lines = LineFill::lines(text, std::max(0.0, maxWidth), [&metrics](QStringView s) {
        return metrics.horizontalAdvance(s.toString());
    });
    return lines.join(QChar::LineSeparator);
}

// Undoes the breaks for the elided line: "ab", separator, "cd" becomes "ab cd", while a separator
// after a Myanmar letter vanishes without a space. A separator at the very start is dropped as
// well.
QString MyanmarPdfText::rejoinLines(const QString& laidText)
{
    QString out;
    out.reserve(laidText.size());
    for (qsizetype i = 0; i < laidText.size(); ++i) {
        const QChar c = laidText.at(i);
        if (c != QChar::LineSeparator) {
            out += c;
            continue;
        }
        // Myanmar lines were cut between syllables, other text at a space that the line dropped.
        if (i > 0 && !MyanmarBreaks::isMyanmarLetter(laidText.at(i - 1)))
            out += QLatin1Char(' ');
    }
    return out;
}

// Every input that alters the picture has to be in the key, or one picture would be served for
// another. "Tea" at size 12 and width 200, not bold, in opaque black gives
// "Tea|12.0|false|200.0|4278190080"; a line bound is added only when it differs from kMaxLines.
QString MyanmarPdfText::cacheKey(const QString& text, double fontSize, double maxWidth, bool bold, QRgb color,
                                 int maxLines)
{
    const QString bound = maxLines == kMaxLines ? QString() : QStringLiteral("|%1").arg(maxLines);
    return text + QLatin1Char('|') + shortest(fontSize) + QLatin1Char('|') +
           (bold ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') + shortest(maxWidth) +
           QLatin1Char('|') + QString::number(quint32(color)) + bound;
}

double MyanmarPdfText::lineHeight(double fontSize, bool bold)
{
    return MyanmarPdfText::measure(QStringLiteral("\u1000"), fontSize, 1000, bold, 1).height();
}

// Both sides are held between 1 and 5000 points, as in render(), so a text without width still
// measures 1 point wide.
QSizeF MyanmarPdfText::measure(const QString& text, double fontSize, double maxWidth, bool bold, int maxLines)
{
    Laid laid;
    layOut(laid, text, PdfFonts::font(fontSize, bold, PdfFonts::measuringDevice()), maxWidth,
           std::clamp(maxLines, 1, kMaxLines));
    return QSizeF(std::clamp(laid.width, 1.0, 5000.0), std::clamp(laid.height, 1.0, 5000.0));
}

// Draws the text anew each time, without storing it. The picture has kScale pixels to a point,
// while the size returned with it stays in points. Throws StateError when the check refuses the
// text or the image cannot be allocated.
PdfTextImage MyanmarPdfText::render(const QString& text, double fontSize, double maxWidth, bool bold, QRgb color,
                                    int maxLines)
{
    Cache& c = cache();
    if (c.check && !c.check(text))
        throw StateError(QStringLiteral("The text could not be drawn"));
    const QFont font = PdfFonts::font(fontSize, bold, PdfFonts::measuringDevice());
    Laid laid;
    layOut(laid, text, font, maxWidth, maxLines);
    const double w = std::clamp(laid.width, 1.0, 5000.0);
    const double h = std::clamp(laid.height, 1.0, 5000.0);
    // Rounded up, so that a last partial pixel of the text still has room.
    QImage image(int(std::ceil(w * kScale)), int(std::ceil(h * kScale)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw StateError(QStringLiteral("The text picture could not be made"));
    // 72 dpi is 72 / 0.0254, about 2835 dots a metre. It matches the measuring device, so a font
    // sized in points keeps its measured size, and the enlargement comes from scale() alone.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::transparent);
    {
        // Confined to its own block, so that painting has ended before the image is handed out.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(kScale, kScale);
        p.setPen(QColor::fromRgba(color));
        // When the text overflowed, the last line in the layout is the unshortened one; it is left
        // out and elidedLast is drawn in its place.
        const int full = laid.elidedLast.isEmpty() ? laid.lines : laid.lines - 1;
        for (int i = 0; i < full; ++i)
            laid.layout->lineAt(i).draw(&p, QPointF(0, 0));
        if (!laid.elidedLast.isEmpty()) {
            p.setFont(font);
            const QFontMetricsF fm(font, &image);
            // drawText() takes the baseline, so the ascent is added to the top of the line.
            p.drawText(QPointF(laid.elidedAt.x(), laid.elidedAt.y() + fm.ascent()), laid.elidedLast);
        }
    }
    return PdfTextImage{image, QSizeF(w, h)};
}

// Blank text gives an empty picture and leaves the cache untouched.
PdfTextImage MyanmarPdfText::cached(const QString& text, double fontSize, double maxWidth, bool bold, QRgb color,
                                    int maxLines)
{
    // Clamped before the key is made, so bounds of 0 and 1 share one entry.
    maxLines = std::clamp(maxLines, 1, kMaxLines);
    if (text.trimmed().isEmpty())
        return {};
    Cache& c = cache();
    const QString key = cacheKey(text, fontSize, maxWidth, bold, color, maxLines);
    auto it = c.entries.find(key);
    if (it != c.entries.end()) {
        // splice() moves the node itself, so it->order stays valid.
        c.order.splice(c.order.begin(), c.order, it->order);
        return it->value;
    }
    // Pushed out earlier: brought back without laying the text out again. Otherwise rendered;
    // a failure leaves the cache as it was, and the next call tries again.
    PdfTextImage value;
    std::shared_ptr<const MyanmarPdfTextCompact> kept;
    if (const auto found = c.compact.constFind(key); found != c.compact.cend()) {
        value = myanmarPdfTextExpand(*found);
        if (!value.isEmpty())
            kept = std::make_shared<const MyanmarPdfTextCompact>(*found);
    }
    if (value.isEmpty())
        value = render(text, fontSize, maxWidth, bold, color, maxLines);
    // Erases the form that found pointed to, which is why kept took a copy above. Without this the
    // key would stand in both stores and be counted in each.
    c.dropCompact(key);
    Entry entry;
    entry.value = value;
    entry.kept = std::move(kept);
    entry.bytes = value.image.sizeInBytes();
    c.order.push_front(key);
    entry.order = c.order.begin();
    c.bytes += entry.bytes;
    c.entries.insert(key, entry);
    // Runs last, once the entry is listed and counted; it may push out this very entry, so the
    // local value is returned.
    c.evict();
    return value;
}

// Empties both stores; the limits and the render check stay as they were set.
void MyanmarPdfText::clear()
{
    PdfPictureEmbed::clearReady();
    Cache& c = cache();
    c.entries.clear();
    c.order.clear();
    c.bytes = 0;
    c.compact.clear();
    c.compactOrder.clear();
    c.compactBytes = 0;
}

int MyanmarPdfText::cacheEntries()
{
    return int(cache().entries.size());
}

qint64 MyanmarPdfText::cacheBytes()
{
    return cache().bytes;
}

bool MyanmarPdfText::isCached(const QString& key)
{
    return cache().entries.contains(key);
}

// Applies at once: pictures beyond the new limits move to the compact store if that is in use.
void MyanmarPdfText::setLimits(int maxEntries, qint64 maxBytes)
{
    Cache& c = cache();
    c.maxEntries = maxEntries;
    c.maxBytes = maxBytes;
    c.evict();
}

int MyanmarPdfText::compactEntries()
{
    return int(cache().compact.size());
}

qint64 MyanmarPdfText::compactBytes()
{
    return cache().compactBytes;
}

// An entry limit of 0 empties the compact store here and makes evict() drop pictures without
// compacting them.
void MyanmarPdfText::setCompactLimits(int maxEntries, qint64 maxBytes)
{
    Cache& c = cache();
    c.maxCompactEntries = maxEntries;
    c.maxCompactBytes = maxBytes;
    while (!c.compactOrder.empty() && (int(c.compact.size()) > maxEntries || c.compactBytes > maxBytes))
        c.dropCompact(c.compactOrder.back());
}

// The check is asked in render() only, so a text whose picture is still in either store is
// answered without it. An empty function turns it off.
void MyanmarPdfText::setRenderCheckForTest(std::function<bool(const QString&)> check)
{
    cache().check = std::move(check);
}
