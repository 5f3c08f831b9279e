/*
 * Turns the bytes of a picked picture into an upload of limited size. The bytes are decoded and
 * scaled first; the file name then decides the target format, whatever format the bytes had, and
 * the picture is written straight into the result.
 */
#include "shop/account/avatar_encoding.h"

#include "ground/failures.h"
#include "platform/picture_reader.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

AvatarEncoding AvatarEncoding::kindOf(const QString& fileName)
{
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".png")))
        return {{}, QStringLiteral("png"), QStringLiteral("image/png")};
    if (name.endsWith(QLatin1String(".webp")))
        return {{}, QStringLiteral("webp"), QStringLiteral("image/webp")};
    return {{}, QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
}

AvatarEncoding AvatarEncoding::encode(const QString& fileName, const QByteArray& bytes)
{
    QImage image = PictureReader::read(bytes, kMaxSide, false);
    if (image.isNull())
        throw ArgumentError(QStringLiteral("The chosen file is not a picture."));
    // Only larger pictures are scaled, and the proportions stay: 2160 x 1440 becomes 1080 x 720,
    // while 600 x 400 is left alone.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    AvatarEncoding out = kindOf(fileName);
    // Without a WebP writer in this build the photo goes as JPEG.
    if (out.extension == u"webp" && !QImageWriter::supportedImageFormats().contains("webp"))
        out = kindOf(QString());
    if (out.extension == u"jpg")
        image = PictureReader::onWhite(image);  // see-through parts become white, not black
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image writer knows the format as "JPEG"; the other two use their extension in capitals.
    // PNG is lossless, so it takes Qt's default (-1) instead of kQuality.
    const QByteArray format = out.extension == u"jpg" ? QByteArrayLiteral("JPEG") : out.extension.toUpper().toLatin1();
    if (!image.save(&buffer, format.constData(), out.extension == u"png" ? -1 : kQuality))
        throw ArgumentError(QStringLiteral("The picture could not be prepared."));
    return out;
}
