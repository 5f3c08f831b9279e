#pragma once

#include "documents/pdf_mask_splice.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>

#include <vector>

class QPainter;

// How a text picture goes into a PDF. The PDF writer embeds every image it is handed pixel for
// pixel (a colour stream and a compressed alpha mask), so the time to write a document and its
// size grow with the pixels handed over. A picture is therefore handed over as:
//   - only its inked part, placed exactly where the whole picture would put it (read in place,
//     without a copy);
//   - scaled down to MyanmarPdfText::kScale pixels a point of its drawn size first, when it is
//     drawn at less than 1/kShrinkAbove of the pixels it has (a picture is never scaled up);
//   - a picture inked in black alone as its coverage in 16 steps (pdfPictureEmbedColourMask).
// While a Scope lives (one document being written), a picture drawn again at the same size is
// handed over as the same image, which the writer embeds once.
//
// A Scope given the bytes the writer writes into splices pictures of one colour, black or another
// (PdfMaskSplice): their
// coverage is compressed once and kept across documents (bounded, emptied with the text
// pictures' cache by MyanmarPdfText::clear), a stand-in is drawn in their place, and finish()
// puts the compressed streams into the finished file. Everything runs on one thread.
class PdfPictureEmbed {
public:
    PdfPictureEmbed() = delete;

    static constexpr double kShrinkAbove = 1.5;
    static constexpr int kReadyMaxEntries = 20000;
    static constexpr qint64 kReadyMaxBytes = 24LL * 1024 * 1024;

    class Scope {
    public:
        // output: the bytes a QPdfWriter painted in this scope writes into (a QBuffer's array);
        // null: pictures go to the writer as images.
        explicit Scope(const QByteArray* output = nullptr);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        int preparedCount() const;
        // Stand-ins written so far.
        int splicedCount() const;
        // After the painter has ended: the spliced pictures put into pdf (the writer's finished
        // bytes). False, leaving pdf as it was, when the file is not laid out as expected;
        // the document must then be written again without splicing.
        bool finish(QByteArray& pdf);

    private:
        friend class PdfPictureEmbed;
        struct Memo;
        Memo* m_memo;
        Scope* m_outer;
        const QByteArray* m_output;
        std::vector<PdfMaskSplice::Region> m_regions;
    };

    // The compressed coverage kept across documents: emptied, and how many.
    static void clearReady();
    static int readyCount();

    // Draws picture into target (painter units), as drawImage(target, picture) would look.
    static void draw(QPainter& painter, const QRectF& target, const QImage& picture);

    // The part of a picture that holds ink (alpha above 0), with a margin of two transparent
    // pixels so that its edges are smoothed as in the whole picture; empty without ink.
    static QRect inkedPart(const QImage& image);
};
