#pragma once

#include "core/rules/item_photo_ref.h"
#include "ground/observable.h"
#include "ground/row.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

// Where item photos are kept; the names ("local", "cloud") are the stored preference values.
enum class PhotoStorageLocation { local, cloud };

class PhotoStorageLocationX {
public:
    static QString name(PhotoStorageLocation location);
    // The location of that name; nothing for any other text.
    static std::optional<PhotoStorageLocation> fromName(const QString& name);
};

// What savePicked did with a picked photo.
struct ItemPhotoSaveResult {
    std::optional<QString> photoPath;  // the storage path, when uploaded during the call
    bool savedLocally = false;
    bool uploadPending = false;        // meant for the cloud, waiting for the bulk photo sync

    bool operator==(const ItemPhotoSaveResult&) const = default;
};

// Item photos: turning a picked picture into a stored photo (on this device, and in the
// backend's bucket "item-photos" under "items/<item id>/<ms>.jpg"), and telling a screen where an
// item's photo can be shown from.
//
// Uploading never removes the photo it replaces: the caller removes the old object with
// removeCloudPhoto once the item's new photo_path is saved, so that a failed save never leaves an
// item pointing at a removed object. Storage paths are made only from item ids that are UUIDs.
class ItemPhotoService {
public:
    static inline const QString kBucket = QStringLiteral("item-photos");
    static constexpr int kMaxSide = 1080;
    static constexpr int kJpegQuality = 78;

    // The chosen storage place, or nothing until the device settings load one.
    static Observable<std::optional<PhotoStorageLocation>>& locationNotifier();
    // The place in force: the chosen one, cloud when none is chosen.
    static PhotoStorageLocation location();
    static PhotoStorageLocation effectiveLocation() { return location(); }

    // Decodes the picture (turned as its EXIF orientation says), scales it so its longer side is
    // at most 1080 pixels and encodes it as JPEG of quality 78. Bytes that cannot be decoded come
    // back unchanged.
    static QByteArray compressBytes(const QByteArray& bytes);

    // Stores a picked file as the item's photo: on this device (when a shop is known) and, for
    // the cloud, uploaded now unless deferUpload. An upload that fails after a local save is
    // reported and left waiting; without a local copy its failure reaches the caller.
    static QCoro::Task<ItemPhotoSaveResult> savePicked(QString filePath, QJsonValue itemId, bool deferUpload = false);

    // Uploads JPEG bytes under a new path of the item; none for empty bytes. The item id must
    // be a UUID (ArgumentError otherwise). The replaced photo is left in place.
    static QCoro::Task<std::optional<QString>> uploadBytes(QString itemId, QByteArray jpeg);

    // Removes a replaced item photo from the bucket. Only paths under "items/" are removed;
    // addresses and other paths are left alone. A failure is reported
    // ("stock.orphanPhotoCleanup") and answered false; it never fails the caller.
    static QCoro::Task<bool> removeCloudPhoto(QString path);

    // The address of a stored photo_path: none for blank, an http(s) address as it is, else the
    // bucket's public address of the trimmed path.
    static std::optional<QString> publicUrl(const QJsonValue& photoPath);

    // Where the item's photo is shown from: this device's photo when the index holds one (even
    // when photo_path names another), else the address of its photo_path.
    static ItemPhotoRef refFor(const Row& item);

    // Re-reads the index of this device's photos for the shop (the current profile's when none
    // is given); empty without a shop.
    static void refreshLocalIndex(std::optional<QString> shopId = std::nullopt);

    // True when the text is a UUID, the only item ids a storage path is made from.
    static bool isUuid(const QString& text);
};
