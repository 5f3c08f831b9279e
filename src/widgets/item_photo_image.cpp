/*
 * Fetches, decodes and caches photos. load looks in the memory cache first, then reads a file, or
 * for a web address tries the disk cache and last the network. The bytes from these go to
 * decodeAsync, which decodes on the thread pool and posts the image back to the application's
 * thread, where it is remembered and handed to done. The memory cache and network manager are
 * shared by all callers without a lock, so load belongs on that thread. A null image means
 * failure.
 */
#include "widgets/item_photo_image.h"

#include "ground/background_run.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace {

constexpr int kTransferTimeoutMs = 30000;

QString& cacheDirSetting()
{
    static QString dir;
    return dir;
}

QCache<QString, QImage>& memoryCache()
{
    // Cost in kilobytes: about 48 MB of decoded pictures.
    static QCache<QString, QImage> cache(48 * 1024);
    return cache;
}

// The size is part of the key, so one picture loaded at 120 and at full size takes two entries.
// The location comes last, where a '|' inside it cannot be taken for a separator.
QString keyOf(const ItemPhotoImage::Source& source)
{
    return QString::number(int(source.kind)) + QLatin1Char('|') + QString::number(source.decodeSize) + QLatin1Char('|') +
           source.location;
}

void remember(const ItemPhotoImage::Source& source, const QImage& image)
{
    // Failures are not stored, so the next load tries again. The cache owns the copy made here. A
    // 120 x 120 picture with 4 bytes a pixel has 57600 bytes and costs 56; one under a kilobyte
    // still costs 1, so that no entry is free.
    if (!image.isNull())
        memoryCache().insert(keyOf(source), new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
}

// Runs the decoding on the thread pool and hands the result back on the UI thread.
void decodeAsync(const ItemPhotoImage::Source& source, std::function<QByteArray()> read, QPointer<const QObject> context,
                 ItemPhotoImage::Done done)
{
    // read runs on the worker too, which keeps file access off the UI thread. The context is only
    // carried along here and is tested after the return to the UI thread.
    BackgroundRun::pool().start([source, read = std::move(read), context, done = std::move(done)] {
        QImage image;
        try {
            image = ItemPhotoImage::decode(read(), source.decodeSize);
        } catch (...) {
            // An exception must not leave a pool task; as a null image it still reaches done.
            image = QImage();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [source, image, context, done] {
                // Remembered even when the context is gone, so the work serves the next load of
                // the same source.
                remember(source, image);
                if (context && done)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

QImage ItemPhotoImage::decode(const QByteArray& bytes, int decodeSize)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A picture turned by 90 or 270 degrees skips this shortcut: it is read at full size and
    // reduced by the scaling further down.
    if (decodeSize > 0 && full.isValid() && !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        // Let the decoder shrink while reading (JPEG decodes at a fraction of the work).
        reader.setScaledSize(full.scaled(decodeSize, decodeSize, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull() || decodeSize <= 0)
        return image;
    // Cover the square, then cut it to exactly decodeSize x decodeSize.
    image = image.scaled(decodeSize, decodeSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // A 4000 x 3000 picture with decodeSize 120 has become 160 x 120 here, so x is 20 and y is 0:
    // 20 columns go from each side.
    const int x = (image.width() - decodeSize) / 2;
    const int y = (image.height() - decodeSize) / 2;
    return image.copy(x, y, decodeSize, decodeSize);
}

std::optional<QImage> ItemPhotoImage::cached(const Source& source)
{
    // The cache may delete its entry on a later insert, so the caller gets a QImage of its own,
    // which shares the pixels.
    if (const QImage* image = memoryCache().object(keyOf(source)))
        return *image;
    return std::nullopt;
}

void ItemPhotoImage::clearMemoryCache() { memoryCache().clear(); }

void ItemPhotoImage::setDiskCacheDirectory(const QString& dir)
{
    // Stored first, because both network(), when it creates the manager, and diskCacheDirectory()
    // read it.
    cacheDirSetting() = dir;
    if (auto* cache = qobject_cast<QNetworkDiskCache*>(network().cache()))
        cache->setCacheDirectory(diskCacheDirectory());
}

QString ItemPhotoImage::diskCacheDirectory()
{
    if (!cacheDirSetting().isEmpty())
        return cacheDirSetting();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/item_photo_cache");
}

QNetworkAccessManager& ItemPhotoImage::network()
{
    static QNetworkAccessManager* manager = [] {
        // Owned by the application object, which therefore has to exist before the first call.
        auto* m = new QNetworkAccessManager(QCoreApplication::instance());
        auto* cache = new QNetworkDiskCache(m);
        cache->setCacheDirectory(diskCacheDirectory());
        m->setCache(cache);
        m->setTransferTimeout(kTransferTimeoutMs);
        return m;
    }();
    return *manager;
}

void ItemPhotoImage::load(const Source& source, const QObject* context, Done done, Progress progress)
{
    // On this path done runs before load returns, so callers must have their state ready
    // beforehand.
    if (std::optional<QImage> image = cached(source)) {
        if (done)
            done(*image);
        return;
    }
    QPointer<const QObject> guard(context);
    if (source.kind == Source::Kind::file) {
        const QString path = source.location;
        decodeAsync(source, [path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }, guard, std::move(done));
        return;
    }
    const QUrl url(source.location);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        // Only web addresses are fetched; anything else fails like a missing picture.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, done] {
            if (guard && done)
                done(QImage());
        }, Qt::QueuedConnection);
        return;
    }
    // A photo's address names one picture for good (a new photo gets a new file name), so a copy
    // on the disk is used whatever its age, and the network is asked only for what it lacks.
    if (QAbstractNetworkCache* cache = network().cache()) {
        // data() hands over ownership of the device, or null when the address is not stored.
        const std::unique_ptr<QIODevice> stored(cache->data(url));
        if (stored) {
            // Read in full here, since the device is deleted at the end of this block while the
            // decoding still runs.
            const QByteArray bytes = stored->readAll();
            decodeAsync(source, [bytes] { return bytes; }, guard, std::move(done));
            return;
        }
    }
    QNetworkRequest request(url);
    // Lets the disk cache keep the answer, which is what the lookup above finds the next time.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network().get(request);
    // Progress comes from the network alone; files and cached pictures report none.
    if (progress && context)
        QObject::connect(reply, &QNetworkReply::downloadProgress, context, std::move(progress));
    // The reply itself is the receiver, not the context: if the caller goes away, the reply is
    // still released and the picture still decoded and remembered. The guard only holds back done.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, source, guard, done = std::move(done)]() mutable {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            if (guard && done)
                done(QImage());
            return;
        }
        const QByteArray bytes = reply->readAll();
        decodeAsync(source, [bytes] { return bytes; }, guard, std::move(done));
    });
}

std::optional<ItemPhotoImage::Source> itemPhotoProvider(const ItemPhotoRef& photo, int decodeSize)
{
    // A local path wins over the address. The choice is made once, so a file that cannot be read
    // is not followed by a try of the address.
    if (photo.hasLocalPath())
        return ItemPhotoImage::Source{ItemPhotoImage::Source::Kind::file, *photo.localPath, decodeSize};
    if (photo.hasUrl())
        return ItemPhotoImage::Source{ItemPhotoImage::Source::Kind::url, *photo.url, decodeSize};
    return std::nullopt;
}
