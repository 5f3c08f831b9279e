#include "core/services/item_photo_service.h"

QString PhotoStorageLocationX::name(PhotoStorageLocation location)
{
    return location == PhotoStorageLocation::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

std::optional<PhotoStorageLocation> PhotoStorageLocationX::fromName(const QString& name)
{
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
