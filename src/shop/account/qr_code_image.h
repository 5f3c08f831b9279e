#pragma once

#include <QImage>
#include <QString>

// A QR code as a picture: error-correction level L, the smallest version that holds the text
// (as 8-bit bytes of its UTF-8), black square modules on white inside a white quiet margin.
class QrCodeImage {
public:
    // size x size pixels with a margin of white on every side; the modules are scaled to fill
    // the rest. A null image when the text cannot be encoded (too long) or is empty.
    static QImage render(const QString& text, int size, int margin);
    // The number of modules on a side (0 when it cannot be encoded).
    static int moduleCount(const QString& text);
};
