/*
 * Gives the share of pixels that differ by more than a small tolerance between two pictures, and 1
 * when their sizes differ.
 */
#include "support/image_difference.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

double changedShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1.0;
    // In this format each pixel is one QRgb, which the casts below rely on.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            // A difference of 24 still passes, 25 counts.
            changed += d > 24 ? 1 : 0;
        }
    }
    return double(changed) / double(qint64(x.width()) * x.height());
}
