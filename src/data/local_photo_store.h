#pragma once

#include "data/local_photo.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

// The optional settings of LocalPhotoStore::save.
struct LocalPhotoSaveOptions {
    std::optional<QString> cloudPath;  // already uploaded there
    bool pendingUpload = false;        // waits for upload
};

// Item photos as JPEG files on the device, one current photo per item, indexed in the
// _local_photos table of the local database. Files live in
// <documents>/item_photos/<safe shop id>/<safe item id>_<milliseconds>.jpg.
//
// Every shop id must be non-empty (ArgumentError otherwise): an empty one would make the
// photo root itself the shop's folder. File names read back from the index are trusted only
// when they are plain names (no separator, no ".."); other entries are never read or deleted.
class LocalPhotoStore {
public:
    using SaveOptions = LocalPhotoSaveOptions;

    // The folder that holds "item_photos"; empty (the default) means the documents folder.
    static void setRootDir(const QString& dir);
    static QString rootDir();
    static QString shopDir(const QString& shopId);

    // Every run of characters other than ASCII letters, digits, "_" and "-" becomes one "_".
    static QString _safe(const QString& text);

    static std::optional<LocalPhoto> save(const QByteArray& jpeg, const QString& itemId, const QString& shopId,
                                          const SaveOptions& options = {});
    static std::optional<LocalPhoto> forItem(const QString& itemId);
    static QMap<QString, LocalPhoto> forShop(const QString& shopId);
    static void markUploaded(const QString& itemId, const QString& cloudPath);
    static int markAllPending(const QString& shopId);
    static QList<LocalPhoto> pending(const QString& shopId);  // oldest first
    static int pendingCount(const QString& shopId);
    static std::pair<qint64, int> usage(const QString& shopId);  // (bytes, rows)
    static void clearShop(const QString& shopId);
    static void clearPending(const QString& shopId);
    static void remapItemId(const QString& localItemId, const QString& serverItemId);
};
