#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>
#include <vector>

// Pictures in one colour (black above all) put into a finished QPdfWriter file from streams
// compressed beforehand.
//
// The writer compresses every image it is handed anew (its soft mask with zlib, its colour as a
// JPEG), which is most of the time a document of many text pictures takes. A picture inked in
// black alone is fully described by its coverage, and that compresses to the same bytes in
// every document, so it is compressed once (prepare) and kept. While the document is painted,
// a one-pixel stand-in image with a soft mask is drawn where the picture goes: the writer puts
// its two image objects and their length objects into the file at once, and the byte range they
// fill is noted as a Region. Once the file is finished, apply() writes each region again with
// the same object numbers: the soft mask holds the coverage, the image a black block of the
// same size; the cross-reference table is rebuilt for the moved objects. The page content
// draws the stand-in's image object across the picture's box, which is where the picture goes.
class PdfMaskSplice {
public:
    PdfMaskSplice() = delete;

    // A coverage mask compressed for the file: the soft mask's stream and the stream of the block
    // of its one colour (black: grey zeros; another colour: RGB).
    struct Mask {
        int width = 0;
        int height = 0;
        QRgb color = 0xFF000000;
        int alphaBits = 8;  // 4 when every coverage value is one of 16 steps (a multiple of 17)
        QByteArray alpha;
        QByteArray black;
        qint64 bytes() const { return alpha.size() + black.size(); }
    };

    // [start, end) of the file: what the writer wrote for one stand-in.
    struct Region {
        qsizetype start = 0;
        qsizetype end = 0;
        std::shared_ptr<const Mask> mask;
    };

    // The streams of an alpha-only image (Format_Alpha8) inked in color (its alpha ignored);
    // null for another format or no pixels.
    static std::shared_ptr<const Mask> prepare(const QImage& coverage, QRgb color = 0xFF000000);

    // The stand-in to draw: one pixel, half covered (so the writer gives it a soft mask), a new
    // image (its own object in the file) on every call.
    static QImage standIn();

    // The file with every region written again from its mask, regions in the order of the
    // file. Returns false, leaving pdf as it was, when the file or a region is not laid out as
    // the writer lays it out.
    static bool apply(QByteArray& pdf, const std::vector<Region>& regions);
};
