#pragma once

#include <QByteArray>
#include <QImage>

// Decoding a picture a user picked (an item photo, a shop logo, an avatar) that is to be shown
// or stored at no more than maxSide pixels on its longer side.
//
// Qt refuses to decode a picture whose pixels would take more than its allocation limit (128 MB
// by default, about 32 megapixels), so a large phone photo would not decode at all. A picture
// whose whole decode fits that limit is read whole, for the caller to scale as it does. A larger
// one is read straight at the size that fits maxSide (longer side maxSide, the other side
// rounded to whole pixels): the decoder shrinks while it reads where it can (JPEG), and where it
// cannot (PNG and others read whole first) the limit is raised for that one read, up to
// kMaxDecodeMegabytes.
class PictureReader {
public:
    PictureReader() = delete;

    static constexpr int kMaxDecodeMegabytes = 1024;

    // Null when the bytes are no picture (or not one that fits kMaxDecodeMegabytes).
    // autoTransform turns the picture upright as its EXIF orientation says.
    static QImage read(const QByteArray& bytes, int maxSide, bool autoTransform);

    // size scaled so that its longer side is maxSide (the width when both are equal), the other
    // side rounded to whole pixels.
    static QSize fitted(const QSize& size, int maxSide);
    // image with any see-through parts laid onto white, as JPEG (which has no transparency)
    // must store it; image itself when it has no alpha channel.
    static QImage onWhite(const QImage& image);
};
