/*
 * Shrinks picked pictures to JPEG, stores them on the device, in the cloud bucket or both, and
 * resolves what a screen shows for an item. savePicked drives the saving: compress, find the shop,
 * keep a local copy, then upload unless the location or a deferral says otherwise. Display goes
 * through refFor, which reads an in-memory index of the shop's local photos before turning to
 * photo_path. That index follows the store just when refreshLocalIndex runs, so code that changes
 * local photos has to call it afterwards.
 */
#include "core/services/item_photo_service.h"

#include "core/rules/shop_profile.h"
#include "core/services/error_reporting.h"
#include "core/services/shop_profile_service.h"
#include "data/local_photo_store.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "platform/picture_reader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QRegularExpression>

#include <exception>

namespace {

QMap<QString, LocalPhoto>& _localIndex()
{
    static QMap<QString, LocalPhoto> index;
    return index;
}

// Turns a missing client into a StateError for upload and removal; publicUrl asks for the shared
// client itself, since for display a missing client just means no address.
BackendClient& _client()
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No backend client"));
    return *client;
}

std::optional<QString> _currentShopId() { return ShopProfileService::notifier().value().shopId; }

}  // namespace

QString PhotoStorageLocationX::name(PhotoStorageLocation location)
{
    return location == PhotoStorageLocation::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

std::optional<PhotoStorageLocation> PhotoStorageLocationX::fromName(const QString& name)
{
    // The match is exact and case-sensitive: "Local" gives nothing.
    if (name == QLatin1String("local"))
        return PhotoStorageLocation::local;
    if (name == QLatin1String("cloud"))
        return PhotoStorageLocation::cloud;
    return std::nullopt;
}

Observable<std::optional<PhotoStorageLocation>>& ItemPhotoService::locationNotifier()
{
    static Observable<std::optional<PhotoStorageLocation>> notifier(std::nullopt);
    return notifier;
}

PhotoStorageLocation ItemPhotoService::location() { return locationNotifier().value().value_or(PhotoStorageLocation::cloud); }

bool ItemPhotoService::isUuid(const QString& text)
{
    // \A and \z tie the match to the whole text; $ would also accept a line feed after the last
    // digit.
    static const QRegularExpression uuid(QStringLiteral(
        "\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return uuid.match(text).hasMatch();
}

QByteArray ItemPhotoService::compressBytes(const QByteArray& bytes)
{
    // Camera pictures stand the way their EXIF orientation says; one too large for a whole
    // decode comes already at its stored size.
    QImage image = PictureReader::read(bytes, kMaxSide, true);
    if (image.isNull())
        return bytes;
    if (image.width() > kMaxSide || image.height() > kMaxSide) {
        // The longer side sets the scale and the other follows in proportion: 4000x3000 becomes
        // 1080x810, 3000x4000 becomes 810x1080. Smaller pictures are not enlarged.
        image = image.width() >= image.height()
                    ? image.scaledToWidth(kMaxSide, Qt::FastTransformation)
                    : image.scaledToHeight(kMaxSide, Qt::FastTransformation);
    }
    image = PictureReader::onWhite(image);  // JPEG: see-through parts become white, not black
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image))
        return bytes;
    return out;
}

QCoro::Task<std::optional<QString>> ItemPhotoService::uploadBytes(QString itemId, QByteArray jpeg)
{
    if (jpeg.isEmpty())
        co_return std::nullopt;
    // Only a UUID becomes part of a storage path: any other text could reach other folders.
    if (!isUuid(itemId))
        throw ArgumentError(QStringLiteral("An item photo needs an item id that is a UUID"));
    // Lower case keeps one folder per item however its id is written; the millisecond time gives a
    // later upload a new name, leaving the replaced photo's object alone.
    const QString path = QStringLiteral("items/") + itemId.toLower() + QLatin1Char('/') +
                         QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".jpg");
    QCoro::Task<QJsonObject> upload = _client().upload(kBucket, path, jpeg, QStringLiteral("image/jpeg"), true, 3600);
    co_await std::move(upload);
    co_return std::optional<QString>(path);
}

QCoro::Task<bool> ItemPhotoService::removeCloudPhoto(QString path)
{
    const QString p = path.trimmed();
    // A full http address fails the prefix test, and ".." is refused because "items/../x" would
    // pass that test while naming something outside the folder.
    if (p.isEmpty() || !p.startsWith(QStringLiteral("items/")) || p.contains(QStringLiteral("..")))
        co_return false;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonArray> remove = _client().remove(kBucket, QStringList{p});
        co_await std::move(remove);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ErrorReporting::report(QStringLiteral("stock.orphanPhotoCleanup"), failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<ItemPhotoSaveResult> ItemPhotoService::savePicked(QString filePath, QJsonValue itemId, bool deferUpload)
{
    QByteArray picked;
    {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("The picked photo cannot be read: %1").arg(file.errorString()));
        picked = file.readAll();
    }
    if (picked.isEmpty())
        co_return ItemPhotoSaveResult{};
    const QByteArray bytes = compressBytes(picked);
    const QString id = RowValue::text(itemId);
    // Read once before the first wait, so a change of the setting during the profile load or the
    // upload does not split this save between two places.
    const bool forCloud = location() == PhotoStorageLocation::cloud;

    std::optional<QString> shopId = _currentShopId();
    // Loads the profile just when no id is known yet. An id that is present but empty skips the
    // load and then the local save below.
    if (!shopId) {
        QCoro::Task<ShopProfile> load = ShopProfileService::load();
        const ShopProfile profile = co_await std::move(load);
        shopId = profile.shopId;
    }
    bool savedLocally = false;
    if (shopId && !shopId->isEmpty()) {
        LocalPhotoStore::SaveOptions options;
        options.pendingUpload = forCloud;
        savedLocally = LocalPhotoStore::save(bytes, id, *shopId, options).has_value();
    }

    if (!forCloud) {
        refreshLocalIndex(shopId);
        co_return ItemPhotoSaveResult{std::nullopt, savedLocally, false};
    }
    // Without a local copy there would be nothing left to upload later, so in that case the upload
    // runs now despite deferUpload.
    if (deferUpload && savedLocally) {
        refreshLocalIndex(shopId);
        co_return ItemPhotoSaveResult{std::nullopt, true, true};
    }

    std::exception_ptr failure;
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> upload = uploadBytes(id, bytes);
        path = co_await std::move(upload);
        if (path && savedLocally)
            LocalPhotoStore::markUploaded(id, *path);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs before the failure is looked at, so the index is re-read on the return and the rethrow
    // alike.
    refreshLocalIndex(shopId);
    if (failure) {
        if (!savedLocally)
            std::rethrow_exception(failure);
        ErrorReporting::report(QStringLiteral("itemPhoto.uploadDeferred"), failure);
        co_return ItemPhotoSaveResult{std::nullopt, true, true};
    }
    co_return ItemPhotoSaveResult{path, savedLocally, false};
}

std::optional<QString> ItemPhotoService::publicUrl(const QJsonValue& photoPath)
{
    const QString text = (photoPath.isNull() || photoPath.isUndefined()) ? QString() : RowValue::text(photoPath).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    BackendClient* client = BackendClient::shared();
    if (!client)
        return std::nullopt;
    return client->publicUrl(kBucket, text);
}

ItemPhotoRef ItemPhotoService::refFor(const Row& item)
{
    const QString id = RowValue::text(item.value(QStringLiteral("id")));
    if (!id.isEmpty()) {
        // A local hit leaves photo_path unread, so a photo still waiting for its upload can
        // already be shown.
        const auto found = _localIndex().constFind(id);
        if (found != _localIndex().constEnd())
            return ItemPhotoRef{found->path, std::nullopt};
    }
    return ItemPhotoRef{std::nullopt, publicUrl(item.value(QStringLiteral("photo_path")))};
}

void ItemPhotoService::refreshLocalIndex(std::optional<QString> shopId)
{
    if (!shopId)
        shopId = _currentShopId();
    // A given empty id does not fall back to the current profile; it clears the index, so photos
    // of the shop before it no longer show.
    if (!shopId || shopId->isEmpty()) {
        _localIndex().clear();
        return;
    }
    _localIndex() = LocalPhotoStore::forShop(*shopId);
}
