#pragma once

#include <QByteArray>
#include <QImage>

// The picture of a receipt's page that a share makes, at 200 dots an inch and saying so (its
// dots per metre); a receipt over several roll pages is shared as one picture a page. A roll page may be up to 14,400 points tall, 40,000 pixels at 200 dpi:
// the page is rasterised in bands of rows and each band goes into the PNG's compressed stream as
// it comes, so the whole page is never held at once. Every row but the first is stored as its
// difference from the row above ("Up" filter) at zlib's fastest level; the alpha channel is
// dropped (the page is opaque), and a page whose every pixel is grey (the printer form) is
// stored as greyscale, a third of the data.
class ReceiptPicture {
public:
    ReceiptPicture() = delete;

    static constexpr int kDpi = 200;
    static constexpr int kBandRows = 8192;

    // The page (from 0) as PNG bytes; throws StateError "The receipt PDF has no pages" (or
    // "... has no such page").
    static QByteArray png(const QByteArray& pdf, int dpi = kDpi, int page = 0);
    // The page as one image, rasterised in the same bands.
    static QImage image(const QByteArray& pdf, int dpi = kDpi, int page = 0);
    // How many pages the PDF has (0 when it cannot be read).
    static int pageCount(const QByteArray& pdf);
    // Dots per metre of dpi.
    static int dotsPerMetre(int dpi);
};
