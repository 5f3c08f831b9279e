#include "platform/picture_reader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

QSize PictureReader::fitted(const QSize& size, int maxSide)
{
    if (size.width() <= 0 || size.height() <= 0)
        return size;
    if (size.width() >= size.height())
        return QSize(maxSide, std::max(1, int(std::lround(double(size.height()) * maxSide / size.width()))));
    return QSize(std::max(1, int(std::lround(double(size.width()) * maxSide / size.height()))), maxSide);
}

QImage PictureReader::read(const QByteArray& bytes, int maxSide, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(autoTransform);
    // The size before the EXIF turn: a scaled size is applied before the picture is turned, and
    // fitting the longer side comes out the same either way.
    const QSize full = reader.size();
    const double megabytes = full.isValid() ? double(full.width()) * full.height() * 4 / (1024.0 * 1024.0) : 0;
    const int limit = QImageReader::allocationLimit();
    if (limit <= 0 || megabytes <= limit || (full.width() <= maxSide && full.height() <= maxSide))
        return reader.read();
    reader.setScaledSize(fitted(full, maxSide));
    // The limit is the process's own: raised for this read only, and set back after it.
    const int raised = std::min(kMaxDecodeMegabytes, int(std::ceil(megabytes)) + 1);
    QImageReader::setAllocationLimit(std::max(limit, raised));
    const QImage image = reader.read();
    QImageReader::setAllocationLimit(limit);
    return image;
}

QImage PictureReader::onWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}
