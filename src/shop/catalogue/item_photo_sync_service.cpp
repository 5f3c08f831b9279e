/*
 * Runs both bulk directions through one template, photoSyncPass, which is handed a function that
 * lists the photos and one that moves a single photo. Uploads pair photoSyncPending with
 * photoSyncUploadOne, downloads pair photoSyncMissing with photoSyncDownloadOne. Both directions
 * share one stop flag and one progress observable, held in function-local statics, while the
 * counts live in the running pass. A pass finds the shop, clears the stop flag, reads its list,
 * walks it and publishes a last value that is not running.
 */
#include "shop/catalogue/item_photo_sync_service.h"

#include "core/services/error_reporting.h"
#include "core/services/item_photo_service.h"
#include "core/services/shop_profile_service.h"
#include "data/db.h"
#include "data/local_id.h"
#include "data/local_photo_store.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QFile>
#include <QJsonObject>

#include <exception>

namespace {

// A pass lowers the flag once, before it reads its list, so a stop raised during that read ends
// the walk before its first photo.
bool& photoSyncStopFlag()
{
    static bool stop = false;
    return stop;
}

// While this holds an empty function, _shopId() asks the profile instead.
std::function<std::optional<QString>()>& photoSyncShopSource()
{
    static std::function<std::optional<QString>()> source;
    return source;
}

struct PhotoSyncCloudPhoto {
    QString itemId;
    QString path;
};

// The shop's items with a cloud photo that this device lacks, in item order.
QCoro::Task<QList<PhotoSyncCloudPhoto>> photoSyncMissing(QString shopId)
{
    // (Temporaries with arrays inside a co_await expression trip GCC 12: build the arguments first.)
    PagedReader::QueryFactory factory = [] {
        // A null is_deleted counts as not deleted, so both cases have to be named: a plain
        // comparison with false would drop the null rows.
        return Db::from(QStringLiteral("items"))
            .select(QStringLiteral("id,photo_path"))
            .orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"));
    };
    // The pages are separate reads, and ordering them by id keeps a row from being skipped or read
    // twice between them.
    QList<QueryOrder> order;
    order.append(QueryOrder{QStringLiteral("id"), true});
    const Rows rows = co_await PagedReader::readAll(std::move(factory), std::move(order));
    const QMap<QString, LocalPhoto> index = LocalPhotoStore::forShop(shopId);
    QList<PhotoSyncCloudPhoto> out;
    // An item with an entry in the local index is passed over whatever path that entry holds, so a
    // different photo_path alone brings no new download.
    for (const Row& row : rows) {
        const QJsonValue path = row.value(QLatin1String("photo_path"));
        if (!path.isString() || path.toString().trimmed().isEmpty())
            continue;
        const QJsonValue idValue = row.value(QLatin1String("id"));
        // QJsonValue::toString() gives an empty string for a number, so numeric ids are written
        // out as whole numbers: 42.0 becomes "42".
        const QString id = idValue.isDouble() ? QString::number(qint64(idValue.toDouble())) : idValue.toString();
        if (id.isEmpty() || index.contains(id))
            continue;
        out.append({id, path.toString()});
    }
    co_return out;
}

// Used when the list fails, before the pass has published counts of its own: the counts last
// published stay, and only running is cleared.
void photoSyncPublishStopped()
{
    ItemPhotoSyncProgress p = ItemPhotoSyncService::progress().value();
    p.running = false;
    ItemPhotoSyncService::progress().set(p);
}

// What a pass has moved so far, and what failed.
struct PhotoSyncCounts {
    int done = 0;
    // Raised by the upload when it got no path back, and by the pass when a move threw. A move
    // that counts its own failure returns normally, or the photo would be counted twice.
    int failed = 0;
};

// The shop's photos taken on this device that still wait for their upload.
QCoro::Task<QList<LocalPhoto>> photoSyncPending(QString shopId)
{
    // Nothing is awaited here; it is a coroutine to match the list parameter of photoSyncPass.
    co_return LocalPhotoStore::pending(shopId);
}

// Uploads one photo and points its item at the new object; false when the photo was passed over
// (its item is not on the server yet).
QCoro::Task<bool> photoSyncUploadOne(const LocalPhoto& photo, const QString&, PhotoSyncCounts& counts)
{
    // The photo stays in the total but is neither done nor failed: with 5 waiting and 2 of them on
    // local ids, a full run ends at 3 of 5.
    if (LocalId::isLocal(photo.itemId))
        co_return false;
    // A catch block cannot co_await, so the exception is kept here and the cleanup runs after the
    // block.
    std::exception_ptr failure;
    std::optional<QString> uploaded;
    // True just around the item update, which tells a failed update from a failed read or upload
    // when the exception is handled below.
    bool refused = false;
    try {
        QFile file(photo.path);
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("Could not read the photo of %1").arg(photo.itemId));
        const QByteArray bytes = file.readAll();
        file.close();
        // Read before the item is changed, since afterwards its row would give the new path.
        const std::optional<QString> old = co_await ItemPhotoSyncService::_currentCloudPath(photo.itemId);
        uploaded = co_await ItemPhotoService::uploadBytes(photo.itemId, bytes);
        if (!uploaded) {
            ++counts.failed;
        } else {
            WriteResult write;
            refused = true;
            QJsonObject patch;
            patch.insert(QStringLiteral("photo_path"), *uploaded);
            write = co_await OfflineWrites::updateItem(photo.itemId, std::move(patch));
            refused = false;
            LocalPhotoStore::markUploaded(photo.itemId, *uploaded);
            ++counts.done;
            // With equal paths the old object is also the new one, and removing it would delete
            // the photo just uploaded.
            if (!write.queued && old && *old != *uploaded)
                co_await ItemPhotoService::removeCloudPhoto(*old);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A change the backend refused leaves the new object unused: take it away again.
        if (refused && uploaded)
            co_await ItemPhotoService::removeCloudPhoto(*uploaded);
        // Handed on to photoSyncPass, which reports it and counts the photo as failed.
        std::rethrow_exception(failure);
    }
    co_return true;
}

// Downloads one cloud photo into this device's store.
QCoro::Task<bool> photoSyncDownloadOne(const PhotoSyncCloudPhoto& photo, const QString& shopId, PhotoSyncCounts& counts)
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No backend client"));
    const QByteArray bytes = co_await client->download(ItemPhotoService::kBucket, photo.path);
    LocalPhotoSaveOptions options;
    options.cloudPath = photo.path;
    LocalPhotoStore::save(bytes, photo.itemId, shopId, options);
    ++counts.done;
    co_return true;
}

// One pass of the sync: lists the shop's photos to move, then moves them one at a time until the
// pass is stopped, publishing the progress after each. A failure of one photo is reported under
// reportTag and counted, and the pass goes on; a failure of the list stops it and reaches the
// caller.
template <typename Photo>
QCoro::Task<ItemPhotoSyncProgress> photoSyncPass(QCoro::Task<QList<Photo>> (*list)(QString),
                                                 QCoro::Task<bool> (*moveOne)(const Photo&, const QString&, PhotoSyncCounts&),
                                                 QString reportTag)
{
    // Without a shop nothing is published and the stop flag is left alone; the caller gets an
    // all-zero result.
    const std::optional<QString> shopId = co_await ItemPhotoSyncService::_shopId();
    if (!shopId)
        co_return ItemPhotoSyncProgress{};
    photoSyncStopFlag() = false;
    QList<Photo> photos;
    std::exception_ptr early;
    try {
        photos = co_await list(*shopId);
    } catch (...) {
        early = std::current_exception();
    }
    if (early) {
        photoSyncPublishStopped();
        std::rethrow_exception(early);
    }
    const int total = int(photos.size());
    PhotoSyncCounts counts;
    ItemPhotoSyncService::progress().set({true, 0, total, 0});
    for (const Photo& photo : photos) {
        // Looked at between photos, so a stop lets the photo in hand finish.
        if (photoSyncStopFlag())
            break;
        std::exception_ptr failure;
        // Stays true when moveOne throws, so a failure gets past the skip below and is counted.
        bool counted = true;
        try {
            counted = co_await moveOne(photo, *shopId, counts);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!counted)
            continue;
        if (failure) {
            ErrorReporting::report(reportTag, failure);
            ++counts.failed;
        }
        ItemPhotoSyncService::progress().set({true, counts.done, total, counts.failed});
    }
    // Runs after a stop as well, so the photos moved until then are in the index before the end is
    // published.
    ItemPhotoService::refreshLocalIndex(*shopId);
    // The total remains what was planned: stopped after 3 of 10, the result reads 3 of 10.
    const ItemPhotoSyncProgress end{false, counts.done, total, counts.failed};
    ItemPhotoSyncService::progress().set(end);
    co_return end;
}

}  // namespace

Observable<ItemPhotoSyncProgress>& ItemPhotoSyncService::progress()
{
    static Observable<ItemPhotoSyncProgress> notifier;
    return notifier;
}

void ItemPhotoSyncService::cancel() { photoSyncStopFlag() = true; }

void ItemPhotoSyncService::setShopIdSource(std::function<std::optional<QString>()> source)
{
    photoSyncShopSource() = std::move(source);
}

QCoro::Task<std::optional<QString>> ItemPhotoSyncService::_shopId()
{
    // The override's answer is returned as it is, without the check for an empty id below.
    if (photoSyncShopSource())
        co_return photoSyncShopSource()();
    std::optional<QString> shop = ShopProfileService::notifier().value().shopId;
    if (!shop || shop->isEmpty())
        shop = (co_await ShopProfileService::load()).shopId;
    if (shop && shop->isEmpty())
        shop.reset();
    co_return shop;
}

QCoro::Task<std::optional<QString>> ItemPhotoSyncService::_currentCloudPath(QString itemId)
{
    // A failed read answers none. The upload then goes on, and it merely has no old object to
    // remove.
    try {
        const std::optional<Row> row = co_await Db::from(QStringLiteral("items"), true)
                                           .select(QStringLiteral("photo_path"))
                                           .eq(QStringLiteral("id"), itemId)
                                           .maybeSingle();
        if (!row)
            co_return std::nullopt;
        const QString path = row->value(QLatin1String("photo_path")).toString().trimmed();
        if (path.isEmpty())
            co_return std::nullopt;
        co_return path;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<ItemPhotoSyncProgress> ItemPhotoSyncService::uploadPending()
{
    return photoSyncPass(&photoSyncPending, &photoSyncUploadOne, QStringLiteral("itemPhotoSync.upload"));
}

QCoro::Task<ItemPhotoSyncProgress> ItemPhotoSyncService::downloadCloudPhotos()
{
    return photoSyncPass(&photoSyncMissing, &photoSyncDownloadOne, QStringLiteral("itemPhotoSync.download"));
}

// Runs the same listing as downloadCloudPhotos(), so it reads the shop's whole item list; a
// failure of that read reaches the caller.
QCoro::Task<int> ItemPhotoSyncService::downloadableCount()
{
    const std::optional<QString> shopId = co_await _shopId();
    if (!shopId)
        co_return 0;
    const QList<PhotoSyncCloudPhoto> wanted = co_await photoSyncMissing(*shopId);
    co_return int(wanted.size());
}
