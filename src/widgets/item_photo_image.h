#pragma once

#include "core/rules/item_photo_ref.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

// Item photos as images: from the local photo file, else from the storage address through the
// app's on-disk image cache (each address is downloaded once and then read from the disk).
// Decoding runs off the UI thread; the results are kept in a small memory cache too, so a list
// that is rebuilt does not decode its thumbnails again.
class ItemPhotoImage {
public:
    // One image source: a file or an address, decoded to decodeSize x decodeSize pixels (the
    // photo scaled to cover the square and cut to it; 0 keeps the full resolution).
    struct Source {
        enum class Kind { file, url };
        Kind kind = Kind::file;
        QString location;
        int decodeSize = 0;
        bool operator==(const Source&) const = default;
    };
    // The image, or a null image when the source could not be read or decoded.
    using Done = std::function<void(const QImage& image)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Loads source and calls done on the UI thread once (unless context is gone by then). An
    // image already in the memory cache is delivered at once, before load returns.
    static void load(const Source& source, const QObject* context, Done done, Progress progress = {});
    static std::optional<QImage> cached(const Source& source);
    static void clearMemoryCache();

    // The network access of photo downloads, with its disk cache.
    static QNetworkAccessManager& network();
    // The folder of the disk cache; by default "item_photo_cache" in the app's cache folder.
    static void setDiskCacheDirectory(const QString& dir);
    static QString diskCacheDirectory();

    // Decodes encoded image bytes as described for Source (0 = full size); null on failure.
    static QImage decode(const QByteArray& bytes, int decodeSize);
};

// The image source of an item photo: the local file when the reference has one (even when it
// has an address too), else its address, else nothing.
std::optional<ItemPhotoImage::Source> itemPhotoProvider(const ItemPhotoRef& photo, int decodeSize);
