#pragma once

#include <QByteArray>
#include <QString>

// A picked profile photo made ready for upload: decoded, scaled down to fit 1080 x 1080 and
// encoded again (JPEG at quality 85, or PNG / WebP when the file's name says so). The name's
// extension, lower-cased, picks the kind: ".png" gives png, ".webp" webp, anything else jpg.
// Re-encoding drops whatever else the file carried (metadata, a location, trailing bytes).
class AvatarEncoding {
public:
    static constexpr int kMaxSide = 1080;
    static constexpr int kQuality = 85;

    QByteArray bytes;
    QString extension;    // "png", "webp" or "jpg"
    QString contentType;  // "image/png", "image/webp" or "image/jpeg"

    // Throws ArgumentError when the bytes are not a picture.
    static AvatarEncoding encode(const QString& fileName, const QByteArray& bytes);
    // The extension and content type a file name gives (bytes left empty).
    static AvatarEncoding kindOf(const QString& fileName);
};
