#pragma once

#include <QString>

#include <optional>

// Where one item's photo can be shown from: a file in this device's photo store, or the public
// address of its copy in the backend's storage. With neither the item has no photo.
struct ItemPhotoRef {
    std::optional<QString> localPath;
    std::optional<QString> url;

    bool hasLocalPath() const { return localPath && !localPath->isEmpty(); }
    bool hasUrl() const { return url && !url->isEmpty(); }
    bool hasPhoto() const { return hasLocalPath() || hasUrl(); }

    // The shared reference of an item without a photo.
    static const ItemPhotoRef& none()
    {
        static const ItemPhotoRef empty;
        return empty;
    }

    bool operator==(const ItemPhotoRef&) const = default;
};
