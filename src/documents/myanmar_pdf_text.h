#pragma once

#include "documents/pdf_text_image.h"

#include <QFont>
#include <QRgb>
#include <QString>

#include <functional>

// Text that may hold Myanmar reaches a PDF as a picture: laid out with the toolkit's shaping
// text layout in the built-in Noto Sans Myanmar family, wrapped within a width (at most three
// lines, the last cut with "…"), painted at three pixels a point.
//
// Renderings are kept in a least-recently-used cache bounded both in entries and in image
// bytes, so a shop name or a line name drawn on many receipts is painted once; a failed
// rendering is not kept, and the cache is emptied at sign-out (clear()). A picture pushed out of
// it is kept on in a second, compact store (a black picture as the alpha of its inked part, a
// quarter of its bytes or less, bounded too), from which it comes back pixel for pixel without
// being laid out again: a long statement made a second time reuses all its pictures.
// Everything runs on the UI thread; the rendering itself is synchronous.
class MyanmarPdfText {
public:
    MyanmarPdfText() = delete;

    static constexpr int kDefaultMaxEntries = 600;
    static constexpr qint64 kDefaultMaxBytes = 48LL * 1024 * 1024;
    static constexpr int kDefaultMaxCompactEntries = 8000;
    static constexpr qint64 kDefaultMaxCompactBytes = 32LL * 1024 * 1024;
    static constexpr int kMaxLines = 3;
    static constexpr double kScale = 3.0;

    // The text's picture; empty (nothing cached) for a text that is blank after trimming.
    // Throws when the rendering fails.
    // maxLines (1 to 3) bounds the lines where a space is tight (labels).
    static PdfTextImage cached(const QString& text, double fontSize, double maxWidth, bool bold = false,
                               QRgb color = 0xFF000000, int maxLines = kMaxLines);

    // text|fontSize|bold|maxWidth|color: doubles in their shortest form with a fraction
    // ("9.0"), bold "true"/"false", the colour as a decimal ARGB integer.
    // A bound below three lines adds "|" and the bound.
    static QString cacheKey(const QString& text, double fontSize, double maxWidth, bool bold, QRgb color,
                            int maxLines = kMaxLines);

    // The laid-out size in points of the text (the same wrapping as the picture).
    static QSizeF measure(const QString& text, double fontSize, double maxWidth, bool bold, int maxLines = kMaxLines);
    // The height of one line of the built-in font at fontSize.
    static double lineHeight(double fontSize, bool bold);

    // The text cut into lines that fit maxWidth in font (Myanmar between syllables, other text
    // at its break places), joined by line separators for a layout that breaks only there.
    static QString prepareForLayout(const QString& text, const QFont& font, double maxWidth);
    // Laid-out lines joined back into running text (a space where a line dropped one).
    static QString rejoinLines(const QString& laidText);

    // Empties both stores and the compressed coverage PdfPictureEmbed keeps for PDFs.
    static void clear();
    static int cacheEntries();
    static qint64 cacheBytes();
    static bool isCached(const QString& key);
    static void setLimits(int maxEntries, qint64 maxBytes);
    // The compact store of pictures pushed out of the cache (0 entries: none is kept).
    static int compactEntries();
    static qint64 compactBytes();
    static void setCompactLimits(int maxEntries, qint64 maxBytes);
    // Tests: a check run before each rendering; returning false fails that rendering.
    static void setRenderCheckForTest(std::function<bool(const QString& text)> check);

private:
    static PdfTextImage render(const QString& text, double fontSize, double maxWidth, bool bold, QRgb color,
                               int maxLines);
};
