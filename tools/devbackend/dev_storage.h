#pragma once

#include "dev_http.h"
#include "dev_rest.h"

#include <QString>

#include <optional>
#include <utility>

class DevStore;

// The file storage (/storage/v1) for the bucket "item-photos": objects are files in a folder
// under the data folder, their metadata rows in the database. Object keys are checked so that
// no request reaches outside the bucket's folder.
//
// Access follows the app's three folders, each object recording who wrote it and for which shop:
// - "items/...": the photos of a shop's items; an active member writes them for their shop;
// - "shop/<shop id>/...": the shop's logo; only that shop's active admin writes there;
// - "profile/<user id>/...": a member's avatar; only that user writes there.
// A signed-in caller reads, lists, replaces and removes only the objects of their own shop and
// their own profile folder; a listing never shows another shop's objects or folders. Public
// reads (/object/public/...) serve these three folders only, since the app hands their public
// addresses out; anything else is not found.
class DevStorage {
public:
    DevStorage(DevStore& store, QString rootDir);

    // The caller's userId is empty when the request carries no valid user token; shopId and role
    // are empty unless they are an active member of a shop.
    DevHttpResponse handle(const DevHttpRequest& request, const QString& subPath, const DevCaller& caller,
                           bool tokenExpired);

    static bool validKey(const QString& key);

private:
    DevHttpResponse upload(const DevHttpRequest& request, const QString& bucket, const QString& key, bool replace,
                           const DevCaller& caller);
    DevHttpResponse download(const DevHttpRequest& request, const QString& bucket, const QString& key);
    DevHttpResponse removeOne(const QString& bucket, const QString& key, const DevCaller& caller);
    DevHttpResponse removeMany(const DevHttpRequest& request, const QString& bucket, const DevCaller& caller);
    DevHttpResponse list(const DevHttpRequest& request, const QString& bucket, const DevCaller& caller);
    // The shop an object written at key by the caller belongs to (empty for the avatar of a user
    // without a shop), or nothing when the caller may not write there.
    static std::optional<QString> writableShop(const QString& key, const DevCaller& caller);
    // Whether the caller may read, replace or remove the stored object (its shop and owner).
    static bool reaches(const QString& key, const QString& objectShop, const QString& owner, const DevCaller& caller);
    static bool servedPublicly(const QString& key);
    // The stored object's shop and owner; nothing when there is no such object.
    std::optional<std::pair<QString, QString>> scopeOf(const QString& bucket, const QString& key) const;
    QString filePath(const QString& bucket, const QString& key) const;

    DevStore& m_store;
    QString m_root;
};
