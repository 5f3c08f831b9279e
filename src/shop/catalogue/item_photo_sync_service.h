#pragma once

#include "ground/observable.h"
#include "shop/catalogue/item_photo_sync_progress.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Moves item photos in bulk between this device's photo store and the backend's bucket: uploads
// every photo waiting for upload, or fetches every cloud photo this device lacks. One photo at a
// time, each awaited before the next; the progress is published after every photo, and a run can
// be stopped between photos. Static state for the whole run of the app.
//
// An upload stores the new object first, then points the item at it (an offline write): only
// once the item was changed (or its change queued) is the photo marked uploaded, and only once
// the backend accepted the change is the replaced object removed. A refused change removes the
// new object again and leaves the photo waiting.
//
// A failure before the walk (the pending list, the item list, the photo index) publishes the
// progress as not running and reaches the caller.
class ItemPhotoSyncService {
public:
    static Observable<ItemPhotoSyncProgress>& progress();

    static QCoro::Task<ItemPhotoSyncProgress> uploadPending();
    static QCoro::Task<ItemPhotoSyncProgress> downloadCloudPhotos();
    static QCoro::Task<int> downloadableCount();
    static void cancel();

    // The shop of the current profile, else of a freshly loaded one; none without a shop.
    static QCoro::Task<std::optional<QString>> _shopId();
    // The item's photo_path (local copy preferred), trimmed; none when blank, missing or unreadable.
    static QCoro::Task<std::optional<QString>> _currentCloudPath(QString itemId);

    // Tests: the shop id to use instead of the profile's (an empty function restores it).
    static void setShopIdSource(std::function<std::optional<QString>()> source);
};
