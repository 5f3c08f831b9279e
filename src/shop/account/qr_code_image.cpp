/*
 * Encodes text with libqrencode and paints the resulting grid of modules into a square image. Both
 * public methods encode afresh, and QrPtr frees the library's code on every way out.
 */
#include "shop/account/qr_code_image.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace {
struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrPtr = std::unique_ptr<QRcode, QrFree>;

QrPtr encode(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    const QByteArray bytes = text.toUtf8();
    return QrPtr(QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_L));
}
}  // namespace

int QrCodeImage::moduleCount(const QString& text)
{
    const QrPtr code = encode(text);
    return code ? code->width : 0;
}

QImage QrCodeImage::render(const QString& text, int size, int margin)
{
    const QrPtr code = encode(text);
    const int inner = size - 2 * margin;
    if (!code || inner <= 0)
        return {};
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const int n = code->width;
    // Kept as a fraction so that the grid fills the space exactly: size 200, margin 10 and 25
    // modules give 180 / 25 = 7.2 pixels, and the last module ends at 190.
    const double module = double(inner) / n;
    // data holds one byte per module, row by row; only its lowest bit says black, the others are
    // flags.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                painter.drawRect(QRectF(margin + x * module, margin + y * module, module, module));
    return image;
}
