#pragma once

#include "core/ground/observable.h"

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

// Item photos: where they are stored and how an item row points at its photo.
class ItemPhotoService {
public:
    // The chosen storage place, or nothing until the device settings load one.
    static Observable<std::optional<PhotoStorageLocation>>& locationNotifier();
    // The place in force: the chosen one, cloud when none is chosen.
    static PhotoStorageLocation location();
};
