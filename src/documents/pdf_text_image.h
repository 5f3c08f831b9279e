#pragma once

#include <QImage>
#include <QSizeF>

// A text laid out and painted as a picture for a PDF: the image at three pixels a point and
// the size, in points, it is placed at. An empty one has no image and no size.
struct PdfTextImage {
    QImage image;
    QSizeF size;

    bool isEmpty() const { return image.isNull(); }
};
