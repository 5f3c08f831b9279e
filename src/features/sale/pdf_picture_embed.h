#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

class QPainter;

// How a text picture goes into a PDF. The PDF writer embeds every image it is handed pixel for
// pixel (a colour stream and a compressed alpha mask), so the time to write a document and its
// size grow with the pixels handed over. A picture is therefore handed over as:
//   - only its inked part, placed exactly where the whole picture would put it (read in place,
//     without a copy);
//   - scaled down to MyanmarPdfText::kScale pixels a point of its drawn size first, when it is
//     drawn at less than 1/kShrinkAbove of the pixels it has (a picture is never scaled up);
//   - a picture inked in black alone as its coverage in 16 steps (pdfPictureEmbedBlackMask).
// While a Scope lives (one document being written), a picture drawn again at the same size is
// handed over as the same image, which the writer embeds once. Everything runs on one thread.
class PdfPictureEmbed {
public:
    PdfPictureEmbed() = delete;

    static constexpr double kShrinkAbove = 1.5;

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        int preparedCount() const;

    private:
        friend class PdfPictureEmbed;
        struct Memo;
        Memo* m_memo;
        Scope* m_outer;
    };

    // Draws picture into target (painter units), as drawImage(target, picture) would look.
    static void draw(QPainter& painter, const QRectF& target, const QImage& picture);

    // The part of a picture that holds ink (alpha above 0), with a margin of two transparent
    // pixels so that its edges are smoothed as in the whole picture; empty without ink.
    static QRect inkedPart(const QImage& image);
};
