#pragma once

#include "dev_http.h"

#include <QString>

class DevStore;

// The file storage (/storage/v1) for the bucket "item-photos": objects are files in a folder
// under the data folder, their metadata rows in the database. Object keys are checked so that
// no request reaches outside the bucket's folder.
class DevStorage {
public:
    DevStorage(DevStore& store, QString rootDir);

    // userId is empty when the request carries no valid user token.
    DevHttpResponse handle(const DevHttpRequest& request, const QString& subPath, const QString& userId,
                           bool tokenExpired);

    static bool validKey(const QString& key);

private:
    DevHttpResponse upload(const DevHttpRequest& request, const QString& bucket, const QString& key, bool replace);
    DevHttpResponse download(const DevHttpRequest& request, const QString& bucket, const QString& key);
    DevHttpResponse removeOne(const QString& bucket, const QString& key);
    DevHttpResponse removeMany(const DevHttpRequest& request, const QString& bucket);
    DevHttpResponse list(const DevHttpRequest& request, const QString& bucket);
    QString filePath(const QString& bucket, const QString& key) const;

    DevStore& m_store;
    QString m_root;
};
