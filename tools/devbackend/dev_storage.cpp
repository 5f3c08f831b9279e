#include "dev_storage.h"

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

DevHttpResponse storageError(const QString& statusCode, const QString& error, const QString& code, const QString& message,
                             int httpStatus = 400)
{
    return DevHttpResponse::json(httpStatus, QJsonDocument(QJsonObject{
                                                 {"statusCode", statusCode}, {"error", error}, {"code", code}, {"message", message}}));
}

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
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return false;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delim = "--" + boundary;
    qsizetype pos = body.indexOf(delim);
    QByteArray fallback;
    QByteArray fallbackType;
    while (pos >= 0) {
        pos += delim.size();
        if (body.mid(pos, 2) == "--")
            break;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const QByteArray head = body.mid(pos, headEnd - pos);
        const qsizetype next = body.indexOf("\r\n" + delim, headEnd + 4);
        if (next < 0)
            break;
        const QByteArray content = body.mid(headEnd + 4, next - headEnd - 4);
        QByteArray partType = "application/octet-stream";
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-type:"))
                partType = l.mid(13).trimmed();
        }
        if (head.contains("filename=")) {
            *data = content;
            *type = partType;
            return true;
        }
        if (!head.contains("name=\"cacheControl\"") && !head.contains("name=\"metadata\"") && fallback.isNull()) {
            fallback = content;
            fallbackType = partType;
        }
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
    m_store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _objects (bucket TEXT NOT NULL, name TEXT NOT NULL, id TEXT NOT NULL, "
                                "content_type TEXT, size INTEGER NOT NULL, etag TEXT, cache_control TEXT, owner TEXT, "
                                "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (bucket, name))"));
}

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

QString DevStorage::filePath(const QString& bucket, const QString& key) const
{
    const QString base = QDir::cleanPath(QDir(m_root).filePath(bucket));
    const QString full = QDir::cleanPath(base + u'/' + key);
    if (!full.startsWith(base + u'/'))
        return {};
    return full;
}

DevHttpResponse DevStorage::handle(const DevHttpRequest& req, const QString& sub, const QString& userId, bool tokenExpired)
{
    // sub: "object/<bucket>/<key>", "object/public/<bucket>/<key>", "object/authenticated/...",
    // "object/list/<bucket>".
    if (!sub.startsWith(QStringLiteral("object/")))
        return storageError(QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("NotFound"),
                            QStringLiteral("Route not found"), 404);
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
    const qsizetype slash = rest.indexOf(u'/');
    const QString bucket = slash < 0 ? rest : rest.left(slash);
    const QString key = slash < 0 ? QString() : rest.mid(slash + 1);
    if (bucket != kBucket)
        return storageError(QStringLiteral("404"), QStringLiteral("Bucket not found"), QStringLiteral("NoSuchBucket"),
                            QStringLiteral("Bucket not found"));
    if (!(isPublic && (req.method == u"GET" || req.method == u"HEAD")) && userId.isEmpty())
        return storageError(QStringLiteral("403"), QStringLiteral("Unauthorized"), QStringLiteral("AccessDenied"),
                            tokenExpired ? QStringLiteral("\"exp\" claim timestamp check failed")
                                         : QStringLiteral("invalid signature"));
    if (isList) {
        if (req.method != u"POST")
            return storageError(QStringLiteral("405"), QStringLiteral("Method not allowed"), QStringLiteral("InvalidRequest"),
                                QStringLiteral("Method not allowed"));
        return list(req, bucket);
    }
    if (key.isEmpty()) {
        if (req.method == u"DELETE")
            return removeMany(req, bucket);
        return invalidKey(key);
    }
    if (!validKey(key) || filePath(bucket, key).isEmpty())
        return invalidKey(key);
    if (req.method == u"GET" || req.method == u"HEAD")
        return download(req, bucket, key);
    if (isPublic)
        return storageError(QStringLiteral("405"), QStringLiteral("Method not allowed"), QStringLiteral("InvalidRequest"),
                            QStringLiteral("Method not allowed"));
    if (req.method == u"POST")
        return upload(req, bucket, key, false);
    if (req.method == u"PUT")
        return upload(req, bucket, key, true);
    if (req.method == u"DELETE")
        return removeOne(bucket, key);
    return storageError(QStringLiteral("405"), QStringLiteral("Method not allowed"), QStringLiteral("InvalidRequest"),
                        QStringLiteral("Method not allowed"));
}

DevHttpResponse DevStorage::upload(const DevHttpRequest& req, const QString& bucket, const QString& key, bool replace)
{
    const bool upsert = req.header("x-upsert").trimmed().toLower() == "true";
    const auto existing = m_store.query(QStringLiteral("SELECT id, created_at FROM _objects WHERE bucket = ? AND name = ?"),
                                        {bucket, key});
    if (!existing.isEmpty() && !replace && !upsert)
        return storageError(QStringLiteral("409"), QStringLiteral("Duplicate"), QStringLiteral("KeyAlreadyExists"),
                            QStringLiteral("The resource already exists"));
    if (existing.isEmpty() && replace && !upsert)
        return notFound();
    QByteArray data = req.body;
    QByteArray type = req.header("content-type");
    if (type.startsWith("multipart/form-data")) {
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
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return storageError(QStringLiteral("500"), QStringLiteral("internal"), QStringLiteral("InternalError"),
                            QStringLiteral("cannot write the object"), 500);
    f.close();
    const QString now = DevTime::format(DevTime::nowMicros());
    const QString id = existing.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : existing.first().value(0).toString();
    const QString created = existing.isEmpty() ? now : existing.first().value(1).toString();
    const QString etag = QStringLiteral("\"%1\"").arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    QString cacheControl = QString::fromUtf8(req.header("cache-control"));
    if (cacheControl.isEmpty())
        cacheControl = QStringLiteral("max-age=3600");
    m_store.exec(QStringLiteral("INSERT OR REPLACE INTO _objects (bucket, name, id, content_type, size, etag, cache_control, "
                                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {bucket, key, id, QString::fromUtf8(type), qint64(data.size()), etag, cacheControl, created, now});
    return DevHttpResponse::json(200, QJsonDocument(QJsonObject{{"Id", id}, {"Key", bucket + u'/' + key}}));
}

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

DevHttpResponse DevStorage::removeOne(const QString& bucket, const QString& key)
{
    const auto meta = m_store.query(QStringLiteral("SELECT id FROM _objects WHERE bucket = ? AND name = ?"), {bucket, key});
    if (meta.isEmpty())
        return notFound();
    QFile::remove(filePath(bucket, key));
    m_store.exec(QStringLiteral("DELETE FROM _objects WHERE bucket = ? AND name = ?"), {bucket, key});
    return DevHttpResponse::json(200, QJsonDocument(QJsonObject{{"message", "Successfully deleted"}}));
}

DevHttpResponse DevStorage::removeMany(const DevHttpRequest& req, const QString& bucket)
{
    const QJsonArray prefixes = QJsonDocument::fromJson(req.body).object().value(QStringLiteral("prefixes")).toArray();
    QJsonArray deleted;
    for (const QJsonValue& v : prefixes) {
        const QString key = v.toString();
        if (!validKey(key) || filePath(bucket, key).isEmpty())
            continue;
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

DevHttpResponse DevStorage::list(const DevHttpRequest& req, const QString& bucket)
{
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    if (!body.contains(QStringLiteral("prefix")))
        return storageError(QStringLiteral("400"), QStringLiteral("Bad Request"), QStringLiteral("InvalidRequest"),
                            QStringLiteral("body must have required property 'prefix'"));
    QString prefix = body.value(QStringLiteral("prefix")).toString();
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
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
    const auto rows = m_store.query(QStringLiteral("SELECT name, id, content_type, size, etag, cache_control, created_at, updated_at "
                                                   "FROM _objects WHERE bucket = ? AND substr(name, 1, ?) = ? ORDER BY name"),
                                    {bucket, qint64(prefix.size()), prefix});
    for (const QVariantList& r : rows) {
        const QString rel = r.value(0).toString().mid(prefix.size());
        const qsizetype slash = rel.indexOf(u'/');
        if (slash >= 0) {
            const QString folder = rel.left(slash);
            if (folders.contains(folder) || (!search.isEmpty() && !folder.startsWith(search)))
                continue;
            folders.insert(folder);
            entries << Entry{QJsonObject{{"name", folder}, {"id", QJsonValue::Null}, {"updated_at", QJsonValue::Null},
                                         {"created_at", QJsonValue::Null}, {"last_accessed_at", QJsonValue::Null},
                                         {"metadata", QJsonValue::Null}},
                             folder};
            continue;
        }
        if (!search.isEmpty() && !rel.startsWith(search))
            continue;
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
    std::stable_sort(entries.begin(), entries.end(), [desc](const Entry& a, const Entry& b) {
        return desc ? b.sortKey < a.sortKey : a.sortKey < b.sortKey;
    });
    QJsonArray out;
    for (qsizetype i = offset; i < entries.size() && out.size() < limit; ++i)
        out.append(entries.at(i).json);
    return DevHttpResponse::json(200, QJsonDocument(out));
}
