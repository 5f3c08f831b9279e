/*
 * Serves an object-storage HTTP API for a single bucket from a local folder: the bytes are files
 * under m_root, while the _objects table holds their metadata and the shop and owner that decide
 * access. The constructor brings that table into shape, so it has to finish before a request
 * arrives. handle() splits the route into bucket and key, turns away callers without a user id
 * except on public reads, and passes the rest on to upload, download, list or removal. For an
 * object already stored, scopeOf() fetches its shop and owner, reaches() judges whether the caller
 * may see it, and writableShop() whether the caller may change that path.
 */
#include "dev_storage.h"

#include "dev_catalogue.h"
#include "dev_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

namespace {

const QString kBucket = QStringLiteral("item-photos");

// The status in the body and the HTTP status are separate. Most errors travel as HTTP 400 with the
// finer status, such as "404" or "409", in the JSON; the unknown route and the disk failures pass
// their own httpStatus.
DevHttpResponse storageError(const QString& statusCode, const QString& error, const QString& code, const QString& message,
                             int httpStatus = 400)
{
    return DevHttpResponse::json(httpStatus, QJsonDocument(QJsonObject{
                                                 {"statusCode", statusCode}, {"error", error}, {"code", code}, {"message", message}}));
}

// Also the answer for an object the caller may not see, so a refusal reads the same as an absence.
DevHttpResponse notFound()
{
    return storageError(QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("NoSuchKey"),
                        QStringLiteral("Object not found"));
}

DevHttpResponse invalidKey(const QString& key)
{
    return storageError(QStringLiteral("400"), QStringLiteral("InvalidKey"), QStringLiteral("InvalidKey"),
                        QStringLiteral("Invalid key: %1").arg(key));
}

// The file of a multipart/form-data body (the first part that carries a file name, else the
// first part that is not the cacheControl field), with its content type.
bool multipartFile(const QByteArray& contentType, const QByteArray& body, QByteArray* data, QByteArray* type)
{
    // "boundary=" is 9 characters long, hence the at + 9 below.
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return false;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    // Each part opens with two dashes and the boundary; two more dashes after it mark the end of
    // the body, which stops the loop.
    const QByteArray delim = "--" + boundary;
    qsizetype pos = body.indexOf(delim);
    QByteArray fallback;
    QByteArray fallbackType;
    // At the top of each pass pos stands on the first dash of a delimiter.
    while (pos >= 0) {
        pos += delim.size();
        if (body.mid(pos, 2) == "--")
            break;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const QByteArray head = body.mid(pos, headEnd - pos);
        // The line break before the next delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the content. With headEnd at 100 and next at 150, the
        // content is the 46 bytes from 104 on.
        const qsizetype next = body.indexOf("\r\n" + delim, headEnd + 4);
        if (next < 0)
            break;
        const QByteArray content = body.mid(headEnd + 4, next - headEnd - 4);
        QByteArray partType = "application/octet-stream";
        // Splitting on the line feed leaves a carriage return that trimmed() removes. The header
        // name is matched in any case, but the value is cut from the untouched line:
        // "Content-Type: image/png" gives "image/png".
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-type:"))
                partType = l.mid(13).trimmed();
        }
        // A part with a file name wins at once, even when an earlier plain part is already held as
        // the fallback.
        if (head.contains("filename=")) {
            *data = content;
            *type = partType;
            return true;
        }
        // isNull() keeps the first candidate; later plain parts do not replace it.
        if (!head.contains("name=\"cacheControl\"") && !head.contains("name=\"metadata\"") && fallback.isNull()) {
            fallback = content;
            fallbackType = partType;
        }
        // Steps over the line break, so that pos is on the delimiter again.
        pos = next + 2;
    }
    if (fallback.isNull())
        return false;
    *data = fallback;
    *type = fallbackType;
    return true;
}

}  // namespace

DevStorage::DevStorage(DevStore& store, QString rootDir) : m_store(store), m_root(std::move(rootDir))
{
    // An existing table is left as it is by this statement, even if it lacks shop_id, so the
    // columns are inspected next.
    m_store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _objects (bucket TEXT NOT NULL, name TEXT NOT NULL, id TEXT NOT NULL, "
                                "content_type TEXT, size INTEGER NOT NULL, etag TEXT, cache_control TEXT, owner TEXT, "
                                "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, shop_id TEXT, PRIMARY KEY (bucket, name))"));
    bool hasShop = false;
    // Field 1 of a table_info row is the column's name.
    for (const QVariantList& column : m_store.query(QStringLiteral("PRAGMA table_info(_objects)")))
        hasShop = hasShop || column.value(1).toString() == u"shop_id";
    if (hasShop)
        return;
    // A data folder from before objects were scoped: the shop follows from the path where it can.
    m_store.exec(QStringLiteral("ALTER TABLE _objects ADD COLUMN shop_id TEXT"));
    // May be null when the catalogue has no such table; item photos then stay without a shop.
    const DevTable* items = DevCatalogue::find(QStringLiteral("items"));
    for (const QVariantList& row : m_store.query(QStringLiteral("SELECT bucket, name FROM _objects"))) {
        const QString name = row.value(1).toString();
        const QStringList parts = name.split(u'/');
        QString shop;
        QString owner;
        // Needs a folder, an id and something below it: "shop/s1/logo.png" gives shop s1, while
        // "shop/logo.png" gives none.
        if (parts.size() > 2 && parts.first() == u"shop") {
            shop = parts.at(1);
        } else if (parts.size() > 2 && parts.first() == u"profile") {
            owner = parts.at(1);
        } else if (parts.size() > 2 && parts.first() == u"items" && items) {
            // The path names the item, not its shop, so the shop is read from the item's own row.
            const auto hit = m_store.query(QStringLiteral("SELECT shop_id FROM %1 WHERE pk = ?").arg(DevStore::sqlTable(*items)),
                                           {parts.at(1)});
            if (!hit.isEmpty())
                shop = hit.first().value(0).toString();
        }
        // What could not be derived is stored as NULL, and COALESCE keeps an owner that is already
        // there. A row left without a shop is out of reach through reaches(), unless it lies under
        // the caller's own profile folder.
        m_store.exec(QStringLiteral("UPDATE _objects SET shop_id = ?, owner = COALESCE(owner, ?) WHERE bucket = ? AND name = ?"),
                     {shop.isEmpty() ? QVariant() : QVariant(shop), owner.isEmpty() ? QVariant() : QVariant(owner),
                      row.value(0), name});
    }
}

// Three outcomes: no value means the caller may not write this path, a shop id means they may and
// is stored with the object, and an empty string means they may but no shop is recorded. Callers
// must therefore test the optional, not the string.
std::optional<QString> DevStorage::writableShop(const QString& key, const DevCaller& caller)
{
    if (caller.userId.isEmpty())
        return std::nullopt;
    const QStringList parts = key.split(u'/');
    if (parts.size() < 2)
        return std::nullopt;
    const QString& folder = parts.first();
    if (folder == u"items")
        return caller.shopId.isEmpty() ? std::nullopt : std::optional<QString>(caller.shopId);
    // Any member of a shop may write under items/, but the shop's own folder takes its admin.
    if (folder == u"shop" && parts.size() > 2 && parts.at(1) == caller.shopId && !caller.shopId.isEmpty()
        && caller.role == u"admin")
        return caller.shopId;
    if (folder == u"profile" && parts.size() > 2 && parts.at(1) == caller.userId)
        return caller.shopId;  // may be empty: a member without a shop keeps an avatar too
    return std::nullopt;
}

// The caller's own profile folder is judged by owner, and a row with no owner counts as theirs.
// Everything else is judged by shop, so colleagues can see each other's profile objects although
// writableShop() keeps them from changing these.
bool DevStorage::reaches(const QString& key, const QString& objectShop, const QString& owner, const DevCaller& caller)
{
    if (caller.userId.isEmpty())
        return false;
    // The closing slash matters: user "u1" must not match "profile/u12/a.png".
    if (key.startsWith(QStringLiteral("profile/") + caller.userId + u'/'))
        return owner.isEmpty() || owner == caller.userId;
    // Without the emptiness test, a caller with no shop would match every object that has none.
    return !caller.shopId.isEmpty() && objectShop == caller.shopId;
}

// Looks at the folder alone, not at shop or owner, because a public read may come without a user.
bool DevStorage::servedPublicly(const QString& key)
{
    for (const char* folder : {"items/", "shop/", "profile/"}) {
        if (key.startsWith(QLatin1String(folder)))
            return true;
    }
    return false;
}

// No value means there is no such object; a pair of empty strings means it exists without a shop
// or owner. upload() depends on the difference, as a missing row is a new object there.
std::optional<std::pair<QString, QString>> DevStorage::scopeOf(const QString& bucket, const QString& key) const
{
    const auto hit = m_store.query(QStringLiteral("SELECT shop_id, owner FROM _objects WHERE bucket = ? AND name = ?"),
                                   {bucket, key});
    if (hit.isEmpty())
        return std::nullopt;
    return std::pair{hit.first().value(0).toString(), hit.first().value(1).toString()};
}

// Accepts relative paths made of plain segments. "a//b" and "a/" fail on an empty segment,
// "a/../b" on the dots. The length is counted in UTF-16 units, and 1024 still passes.
bool DevStorage::validKey(const QString& key)
{
    if (key.isEmpty() || key.size() > 1024 || key.startsWith(u'/') || key.contains(u'\\') || key.contains(QChar(0)))
        return false;
    if (key.size() >= 2 && key.at(1) == u':')
        return false;  // a drive letter
    for (const QString& seg : key.split(u'/')) {
        if (seg.isEmpty() || seg == u"." || seg == u"..")
            return false;
        for (QChar c : seg) {
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

// Returns an empty string when the cleaned path leaves the bucket's folder. The comparison
// includes the slash: with the base "/r/item-photos", the key "../item-photos2/x" becomes
// "/r/item-photos2/x", which a bare prefix test would let through.
QString DevStorage::filePath(const QString& bucket, const QString& key) const
{
    const QString base = QDir::cleanPath(QDir(m_root).filePath(bucket));
    const QString full = QDir::cleanPath(base + u'/' + key);
    if (!full.startsWith(base + u'/'))
        return {};
    return full;
}

DevHttpResponse DevStorage::handle(const DevHttpRequest& req, const QString& sub, const DevCaller& caller, bool tokenExpired)
{
    const QString& userId = caller.userId;
    // sub: "object/<bucket>/<key>", "object/public/<bucket>/<key>", "object/authenticated/...",
    // "object/list/<bucket>".
    if (!sub.startsWith(QStringLiteral("object/")))
        return storageError(QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("NotFound"),
                            QStringLiteral("Route not found"), 404);
    // The numbers passed to mid() here are the lengths of the prefixes just matched. An
    // "authenticated/" route is then handled just like the plain one.
    QString rest = sub.mid(7);
    bool isPublic = false;
    bool isList = false;
    if (rest.startsWith(QStringLiteral("public/"))) {
        isPublic = true;
        rest = rest.mid(7);
    } else if (rest.startsWith(QStringLiteral("authenticated/"))) {
        rest = rest.mid(14);
    } else if (rest.startsWith(QStringLiteral("list/"))) {
        isList = true;
        rest = rest.mid(5);
    }
    // Only the first slash divides: "item-photos/items/7/a.jpg" has the key "items/7/a.jpg".
    // Without a slash the key is empty, which the bulk delete below relies on.
    const qsizetype slash = rest.indexOf(u'/');
    const QString bucket = slash < 0 ? rest : rest.left(slash);
    const QString key = slash < 0 ? QString() : rest.mid(slash + 1);
    if (bucket != kBucket)
        return storageError(QStringLiteral("404"), QStringLiteral("Bucket not found"), QStringLiteral("NoSuchBucket"),
                            QStringLiteral("Bucket not found"));
    // From here on userId is set unless this is a public GET or HEAD. tokenExpired changes only
    // the message.
    if (!(isPublic && (req.method == u"GET" || req.method == u"HEAD")) && userId.isEmpty())
        return storageError(QStringLiteral("403"), QStringLiteral("Unauthorized"), QStringLiteral("AccessDenied"),
                            tokenExpired ? QStringLiteral("\"exp\" claim timestamp check failed")
                                         : QStringLiteral("invalid signature"));
    if (isList) {
        if (req.method != u"POST")
            return storageError(QStringLiteral("405"), QStringLiteral("Method not allowed"), QStringLiteral("InvalidRequest"),
                                QStringLiteral("Method not allowed"));
        return list(req, bucket, caller);
    }
    // Must come before validKey(), which refuses an empty key: a DELETE on the bare bucket carries
    // its keys in the body.
    if (key.isEmpty()) {
        if (req.method == u"DELETE")
            return removeMany(req, bucket, caller);
        return invalidKey(key);
    }
    // upload(), download() and removeOne() use filePath() without testing its result, so this
    // check has to stay ahead of them.
    if (!validKey(key) || filePath(bucket, key).isEmpty())
        return invalidKey(key);
    if (req.method == u"GET" || req.method == u"HEAD") {
        if (isPublic) {
            if (!servedPublicly(key))
                return notFound();
        } else {
            const auto scope = scopeOf(bucket, key);
            if (!scope || !reaches(key, scope->first, scope->second, caller))
                return notFound();  // another shop's object is not there for this caller
        }
        return download(req, bucket, key);
    }
    if (isPublic)
        return storageError(QStringLiteral("405"), QStringLiteral("Method not allowed"), QStringLiteral("InvalidRequest"),
                            QStringLiteral("Method not allowed"));
    // POST creates and PUT replaces; the flag tells upload() which one was asked for.
    if (req.method == u"POST")
        return upload(req, bucket, key, false, caller);
    if (req.method == u"PUT")
        return upload(req, bucket, key, true, caller);
    if (req.method == u"DELETE")
        return removeOne(bucket, key, caller);
    return storageError(QStringLiteral("405"), QStringLiteral("Method not allowed"), QStringLiteral("InvalidRequest"),
                        QStringLiteral("Method not allowed"));
}

// Permission, conflicts and the form data are settled before the disk is touched, and the row is
// written after the file. A failed write therefore returns with the old row still in place.
DevHttpResponse DevStorage::upload(const DevHttpRequest& req, const QString& bucket, const QString& key, bool replace,
                                   const DevCaller& caller)
{
    // writableShop() judges the path, reaches() the object already stored there. If shop A holds
    // "items/9/a.jpg", a member of shop B may write under items/ in general but is refused this
    // key.
    const std::optional<QString> shop = writableShop(key, caller);
    const auto scope = scopeOf(bucket, key);
    if (!shop || (scope && !reaches(key, scope->first, scope->second, caller)))
        return storageError(QStringLiteral("403"), QStringLiteral("Unauthorized"), QStringLiteral("AccessDenied"),
                            QStringLiteral("new row violates row-level security policy"));
    const bool upsert = req.header("x-upsert").trimmed().toLower() == "true";
    const auto existing = m_store.query(QStringLiteral("SELECT id, created_at FROM _objects WHERE bucket = ? AND name = ?"),
                                        {bucket, key});
    // Without x-upsert, a POST to an existing key is a duplicate and a PUT to a missing one is not
    // found. With it, both go through.
    if (!existing.isEmpty() && !replace && !upsert)
        return storageError(QStringLiteral("409"), QStringLiteral("Duplicate"), QStringLiteral("KeyAlreadyExists"),
                            QStringLiteral("The resource already exists"));
    if (existing.isEmpty() && replace && !upsert)
        return notFound();
    QByteArray data = req.body;
    QByteArray type = req.header("content-type");
    if (type.startsWith("multipart/form-data")) {
        // type is both the input and the output here. That works because multipartFile() has
        // finished reading the boundary before it assigns the part's type.
        if (!multipartFile(type, req.body, &data, &type))
            return storageError(QStringLiteral("400"), QStringLiteral("InvalidRequest"), QStringLiteral("InvalidRequest"),
                                QStringLiteral("No file in the form data"));
    }
    if (type.isEmpty())
        type = "application/octet-stream";
    const QString path = filePath(bucket, key);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return storageError(QStringLiteral("500"), QStringLiteral("internal"), QStringLiteral("InternalError"),
                            QStringLiteral("cannot create the folder"), 500);
    QFile f(path);
    // Opening for writing empties an existing file, and a short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return storageError(QStringLiteral("500"), QStringLiteral("internal"), QStringLiteral("InternalError"),
                            QStringLiteral("cannot write the object"), 500);
    f.close();
    const QString now = DevTime::format(DevTime::nowMicros());
    // A replaced object keeps its id and creation time; updated_at moves, and the owner becomes
    // the latest uploader.
    const QString id = existing.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : existing.first().value(0).toString();
    const QString created = existing.isEmpty() ? now : existing.first().value(1).toString();
    // The quotes are part of the stored value, so download() can send it as the header unchanged.
    const QString etag = QStringLiteral("\"%1\"").arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    QString cacheControl = QString::fromUtf8(req.header("cache-control"));
    if (cacheControl.isEmpty())
        cacheControl = QStringLiteral("max-age=3600");
    // REPLACE drops the old row with the same bucket and name as a whole. Any column left out of
    // this list would lose its value, which is why id and created_at are carried over above.
    m_store.exec(QStringLiteral("INSERT OR REPLACE INTO _objects (bucket, name, id, content_type, size, etag, cache_control, "
                                "created_at, updated_at, owner, shop_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {bucket, key, id, QString::fromUtf8(type), qint64(data.size()), etag, cacheControl, created, now, caller.userId,
                  shop->isEmpty() ? QVariant() : QVariant(*shop)});
    return DevHttpResponse::json(200, QJsonDocument(QJsonObject{{"Id", id}, {"Key", bucket + u'/' + key}}));
}

// Makes no access check of its own; handle() has to decide that first. Both the row and the file
// are needed, and if either is missing the object is not found.
DevHttpResponse DevStorage::download(const DevHttpRequest&, const QString& bucket, const QString& key)
{
    const auto meta = m_store.query(QStringLiteral("SELECT content_type, etag, cache_control FROM _objects WHERE bucket = ? AND name = ?"),
                                    {bucket, key});
    QFile f(filePath(bucket, key));
    if (meta.isEmpty() || !f.open(QIODevice::ReadOnly))
        return notFound();
    DevHttpResponse r;
    r.status = 200;
    r.body = f.readAll();
    r.setHeader("content-type", meta.first().value(0).toString().toUtf8());
    r.setHeader("etag", meta.first().value(1).toString().toUtf8());
    r.setHeader("cache-control", meta.first().value(2).toString().toUtf8());
    return r;
}

DevHttpResponse DevStorage::removeOne(const QString& bucket, const QString& key, const DevCaller& caller)
{
    const auto scope = scopeOf(bucket, key);
    // Seeing is not enough: a member reaches the objects in the shop's folder, but only its admin
    // gets past writableShop().
    if (!scope || !reaches(key, scope->first, scope->second, caller) || !writableShop(key, caller))
        return notFound();
    // The result is not tested, so a file that is already gone does not keep its row alive.
    QFile::remove(filePath(bucket, key));
    m_store.exec(QStringLiteral("DELETE FROM _objects WHERE bucket = ? AND name = ?"), {bucket, key});
    return DevHttpResponse::json(200, QJsonDocument(QJsonObject{{"message", "Successfully deleted"}}));
}

// The entries of "prefixes" are treated as exact keys. Those that are invalid, missing or not
// permitted are skipped silently, so the reply lists just what was removed; a body that is not
// JSON gives an empty list.
DevHttpResponse DevStorage::removeMany(const DevHttpRequest& req, const QString& bucket, const DevCaller& caller)
{
    const QJsonArray prefixes = QJsonDocument::fromJson(req.body).object().value(QStringLiteral("prefixes")).toArray();
    QJsonArray deleted;
    for (const QJsonValue& v : prefixes) {
        const QString key = v.toString();
        // These keys come from the body and have not passed the check in handle(). An entry that
        // is not a string becomes an empty key and is dropped here.
        if (!validKey(key) || filePath(bucket, key).isEmpty())
            continue;
        const auto scope = scopeOf(bucket, key);
        if (!scope || !reaches(key, scope->first, scope->second, caller) || !writableShop(key, caller))
            continue;  // hidden from this caller, as if it did not exist
        // Read before the delete, because the reply describes the removed object. A key named
        // twice finds no row the second time and is listed once.
        const auto meta = m_store.query(QStringLiteral("SELECT id, content_type, size, etag, created_at, updated_at FROM _objects "
                                                       "WHERE bucket = ? AND name = ?"),
                                        {bucket, key});
        if (meta.isEmpty())
            continue;
        QFile::remove(filePath(bucket, key));
        m_store.exec(QStringLiteral("DELETE FROM _objects WHERE bucket = ? AND name = ?"), {bucket, key});
        const QVariantList& m = meta.first();
        deleted.append(QJsonObject{{"name", key},
                                   {"id", m.value(0).toString()},
                                   {"bucket_id", bucket},
                                   {"created_at", m.value(4).toString()},
                                   {"updated_at", m.value(5).toString()},
                                   {"last_accessed_at", m.value(5).toString()},
                                   {"metadata", QJsonObject{{"size", m.value(2).toLongLong()},
                                                            {"mimetype", m.value(1).toString()},
                                                            {"eTag", m.value(3).toString()}}}});
    }
    return DevHttpResponse::json(200, QJsonDocument(deleted));
}

// Shows one level of a folder tree built from flat names: objects directly under the prefix appear
// as files, deeper ones as the folder that leads to them.
DevHttpResponse DevStorage::list(const DevHttpRequest& req, const QString& bucket, const DevCaller& caller)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    if (!body.contains(QStringLiteral("prefix")))
        return storageError(QStringLiteral("400"), QStringLiteral("Bad Request"), QStringLiteral("InvalidRequest"),
                            QStringLiteral("body must have required property 'prefix'"));
    QString prefix = body.value(QStringLiteral("prefix")).toString();
    // Closes the prefix with a slash, so that "items/1" does not also bring in "items/10/a.jpg".
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    // The defaults also apply when the value is not a number.
    const int limit = body.value(QStringLiteral("limit")).toInt(100);
    const int offset = body.value(QStringLiteral("offset")).toInt(0);
    const QString search = body.value(QStringLiteral("search")).toString();
    const QJsonObject sortBy = body.value(QStringLiteral("sortBy")).toObject();
    const QString sortColumn = sortBy.value(QStringLiteral("column")).toString(QStringLiteral("name"));
    const bool desc = sortBy.value(QStringLiteral("order")).toString().toLower() == u"desc";

    struct Entry {
        QJsonObject json;
        QString sortKey;
    };
    QList<Entry> entries;
    QSet<QString> folders;
    // substr() compares the prefix literally; with LIKE, a "%" or "_" in it would act as a
    // wildcard.
    const auto rows = m_store.query(QStringLiteral("SELECT name, id, content_type, size, etag, cache_control, created_at, updated_at, "
                                                   "shop_id, owner FROM _objects WHERE bucket = ? AND substr(name, 1, ?) = ? ORDER BY name"),
                                    {bucket, qint64(prefix.size()), prefix});
    for (const QVariantList& r : rows) {
        // Only the caller's own objects, and the folders that lead to them.
        if (!reaches(r.value(0).toString(), r.value(8).toString(), r.value(9).toString(), caller))
            continue;
        // Under the prefix "items/", the name "items/7/a.jpg" leaves "7/a.jpg" and is shown as
        // folder "7"; under "items/7/" it leaves "a.jpg", a file.
        const QString rel = r.value(0).toString().mid(prefix.size());
        const qsizetype slash = rel.indexOf(u'/');
        if (slash >= 0) {
            const QString folder = rel.left(slash);
            // Many objects can share a folder, but it is listed once. The search matches the start
            // of the name at this level, not the full key.
            if (folders.contains(folder) || (!search.isEmpty() && !folder.startsWith(search)))
                continue;
            folders.insert(folder);
            // The null id tells a folder from a file. It has no dates of its own, so it sorts by
            // its name whichever column was asked for.
            entries << Entry{QJsonObject{{"name", folder}, {"id", QJsonValue::Null}, {"updated_at", QJsonValue::Null},
                                         {"created_at", QJsonValue::Null}, {"last_accessed_at", QJsonValue::Null},
                                         {"metadata", QJsonValue::Null}},
                             folder};
            continue;
        }
        if (!search.isEmpty() && !rel.startsWith(search))
            continue;
        // Any column other than name or created_at sorts by updated_at.
        const QString sortKey = sortColumn == u"name" ? rel
                                : sortColumn == u"created_at" ? r.value(6).toString()
                                                              : r.value(7).toString();
        entries << Entry{QJsonObject{{"name", rel},
                                     {"id", r.value(1).toString()},
                                     {"updated_at", r.value(7).toString()},
                                     {"created_at", r.value(6).toString()},
                                     {"last_accessed_at", r.value(7).toString()},
                                     {"metadata", QJsonObject{{"size", r.value(3).toLongLong()},
                                                              {"mimetype", r.value(2).toString()},
                                                              {"cacheControl", r.value(5).toString()},
                                                              {"eTag", r.value(4).toString()},
                                                              {"lastModified", r.value(7).toString()},
                                                              {"contentLength", r.value(3).toLongLong()},
                                                              {"httpStatusCode", 200}}}},
                         sortKey};
    }
    // The rows arrive in name order, and a stable sort keeps that order among equal keys.
    // Descending swaps the operands instead of reversing the list, so ties stay in name order
    // there too.
    std::stable_sort(entries.begin(), entries.end(), [desc](const Entry& a, const Entry& b) {
        return desc ? b.sortKey < a.sortKey : a.sortKey < b.sortKey;
    });
    QJsonArray out;
    // Paging comes after filtering and sorting and counts folders and files alike: with 6 entries,
    // offset 3 and limit 2 give the entries at 3 and 4. An offset past the end gives an empty
    // list.
    for (qsizetype i = offset; i < entries.size() && out.size() < limit; ++i)
        out.append(entries.at(i).json);
    return DevHttpResponse::json(200, QJsonDocument(out));
}
