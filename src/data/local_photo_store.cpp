/*
 * Keeps item photos as files on disk with one index row each in _local_photos, and tracks which of
 * them wait for upload. The row holds the shop id and a bare file name, and the full path is
 * rebuilt from the current root on each read. save writes the file first, then the row, then
 * removes the replaced file, so the index does not point at a photo that was never written. Upload
 * state moves through pending_upload and cloud_path: save or markAllPending sets the flag, pending
 * lists the work, and markUploaded or clearPending ends it.
 */
#include "data/local_photo_store.h"

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sqlite_statement.h"
#include "ground/failures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString& rootOverride()
{
    static QString dir;
    return dir;
}

// The column order is fixed by readIndexRow, which reads by position.
const QString kSelectColumns = QStringLiteral("SELECT item_id, shop_id, file_name, taken_at, cloud_path FROM _local_photos ");

struct IndexRow {
    QString itemId;
    QString shopId;
    QString fileName;
    qint64 takenAt = 0;
    std::optional<QString> cloudPath;
};

IndexRow readIndexRow(const SqliteStatement& s)
{
    IndexRow row;
    row.itemId = s.columnText(0);
    row.shopId = s.columnText(1);
    row.fileName = s.columnText(2);
    row.takenAt = s.columnInt64(3);
    // Null means not uploaded, which is kept apart from an empty path.
    if (!s.isNull(4))
        row.cloudPath = s.columnText(4);
    return row;
}

QList<IndexRow> readIndexRows(const QString& where, const QList<SqlValue>& params)
{
    SqliteStatement s = LocalDb::instance()._database().prepare(kSelectColumns + where);
    s.bindAll(params);
    QList<IndexRow> rows;
    while (s.step())
        rows << readIndexRow(s);
    return rows;
}

// A file name from the index is used only when it names a file directly inside the shop's
// folder: a damaged or forged entry must never lead a read or a delete anywhere else.
bool isPlainFileName(const QString& name)
{
    // The colon check also stops drive prefixes such as "C:".
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1Char(':')) && !name.contains(QStringLiteral(".."));
}

// The shop id is tested here because shopDir throws on an empty one, and a single bad row would
// then fail a whole listing.
bool isUsable(const IndexRow& row) { return !row.shopId.isEmpty() && isPlainFileName(row.fileName); }

void requireShopId(const QString& shopId)
{
    if (shopId.isEmpty())
        throw ArgumentError(QStringLiteral("The photo store needs a shop id"));
}

QString filePath(const IndexRow& row)
{
    return QDir::toNativeSeparators(LocalPhotoStore::shopDir(row.shopId) + QLatin1Char('/') + row.fileName);
}

LocalPhoto toPhoto(const IndexRow& row)
{
    return LocalPhoto{row.itemId, filePath(row), QDateTime::fromMSecsSinceEpoch(row.takenAt), row.cloudPath};
}

void ensureDir(const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw AppFailure(QStringLiteral("Cannot create the photo folder %1").arg(QDir::toNativeSeparators(dir)));
}

// The result is ignored: a file that cannot be deleted stays on disk without failing the caller.
void removeQuietly(const QString& path) { QFile::remove(path); }

}  // namespace

void LocalPhotoStore::setRootDir(const QString& dir) { rootOverride() = dir; }

QString LocalPhotoStore::rootDir()
{
    if (!rootOverride().isEmpty())
        return rootOverride();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString LocalPhotoStore::shopDir(const QString& shopId)
{
    requireShopId(shopId);
    return rootDir() + QStringLiteral("/item_photos/") + _safe(shopId);
}

// "item #12" becomes "item_12", as the space and "#" form one run. A real "_" is copied and ends
// the run, so "a _b" gives "a__b". The original id cannot be read back from the result, which is
// why the index stores ids unchanged.
QString LocalPhotoStore::_safe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-';
        if (ok) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('_');
            inRun = true;
        }
    }
    return out;
}

std::optional<LocalPhoto> LocalPhotoStore::save(const QByteArray& jpeg, const QString& itemId, const QString& shopId,
                                                const SaveOptions& options)
{
    requireShopId(shopId);
    if (itemId.isEmpty())
        throw ArgumentError(QStringLiteral("The photo store needs an item id"));
    if (jpeg.isEmpty())
        return std::nullopt;

    const QString dir = shopDir(shopId);
    ensureDir(dir);
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The same milliseconds go into the name and taken_at: item "local:7" saved at 5000 gives
    // "local_7_5000.jpg".
    IndexRow row{itemId, shopId, _safe(itemId) + QLatin1Char('_') + QString::number(ms) + QStringLiteral(".jpg"), ms,
                 options.cloudPath};
    const QString path = filePath(row);

    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half photo under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        throw AppFailure(QStringLiteral("Cannot write the photo %1: %2").arg(path, file.errorString()));

    // Must be read before the insert below, which replaces the row that names the old file.
    const std::optional<LocalPhoto> previous = forItem(itemId);

    // The fifth value stays null unless a cloud path was given; markAllPending relies on that null
    // to find photos not yet uploaded.
    QList<SqlValue> params{itemId, shopId, row.fileName, ms, SqlValue{}, qint64(options.pendingUpload ? 1 : 0)};
    if (options.cloudPath)
        params[4] = *options.cloudPath;
    LocalDb::instance()._database().exec(
        QStringLiteral("INSERT OR REPLACE INTO _local_photos (item_id, shop_id, file_name, taken_at, cloud_path, "
                       "pending_upload) VALUES (?, ?, ?, ?, ?, ?)"),
        params);

    // Two saves of an item within one millisecond share a path, and deleting "the old one" would
    // then remove the photo just written.
    if (previous && previous->path != path)
        removeQuietly(previous->path);
    return toPhoto(row);
}

// A lookup that can also write: a row whose file is missing is deleted, even if it was waiting for
// upload.
std::optional<LocalPhoto> LocalPhotoStore::forItem(const QString& itemId)
{
    const QList<IndexRow> rows = readIndexRows(QStringLiteral("WHERE item_id = ? LIMIT 1"), {itemId});
    if (rows.isEmpty())
        return std::nullopt;
    const IndexRow& row = rows.first();
    if (isUsable(row)) {
        // Throws when the folder cannot be created, so the row is not dropped while the storage
        // itself is out of reach.
        ensureDir(shopDir(row.shopId));
        const LocalPhoto photo = toPhoto(row);
        if (QFileInfo::exists(photo.path))
            return photo;
    }
    // The file is gone, or the entry cannot name a file of ours: drop the entry, touch no file.
    LocalDb::instance()._database().exec(QStringLiteral("DELETE FROM _local_photos WHERE item_id = ?"), {itemId});
    return std::nullopt;
}

// Unlike forItem, this neither checks that the files exist nor drops rows, so a returned path may
// lead to no file.
QMap<QString, LocalPhoto> LocalPhotoStore::forShop(const QString& shopId)
{
    requireShopId(shopId);
    QMap<QString, LocalPhoto> photos;
    for (const IndexRow& row : readIndexRows(QStringLiteral("WHERE shop_id = ?"), {shopId})) {
        if (isUsable(row))
            photos.insert(row.itemId, toPhoto(row));
    }
    return photos;
}

void LocalPhotoStore::markUploaded(const QString& itemId, const QString& cloudPath)
{
    LocalDb::instance()._database().exec(
        QStringLiteral("UPDATE _local_photos SET cloud_path = ?, pending_upload = 0 WHERE item_id = ?"),
        {cloudPath, itemId});
}

int LocalPhotoStore::markAllPending(const QString& shopId)
{
    requireShopId(shopId);
    return int(LocalDb::instance()._database().exec(
        QStringLiteral("UPDATE _local_photos SET pending_upload = 1 WHERE shop_id = ? AND cloud_path IS NULL"),
        {shopId}));
}

// Unusable rows are skipped here but counted by pendingCount, so the list can be shorter than that
// count.
QList<LocalPhoto> LocalPhotoStore::pending(const QString& shopId)
{
    requireShopId(shopId);
    QList<LocalPhoto> photos;
    const QList<IndexRow> rows =
        readIndexRows(QStringLiteral("WHERE shop_id = ? AND pending_upload = 1 ORDER BY taken_at ASC"), {shopId});
    for (const IndexRow& row : rows) {
        if (isUsable(row))
            photos << toPhoto(row);
    }
    return photos;
}

int LocalPhotoStore::pendingCount(const QString& shopId)
{
    requireShopId(shopId);
    const SqlValue c = LocalDb::instance()._database().scalar(
        QStringLiteral("SELECT COUNT(*) AS c FROM _local_photos WHERE shop_id = ? AND pending_upload = 1"), {shopId});
    // std::get throws on a different alternative, hence the type test first.
    return std::holds_alternative<qint64>(c) ? int(std::get<qint64>(c)) : 0;
}

std::pair<qint64, int> LocalPhotoStore::usage(const QString& shopId)
{
    requireShopId(shopId);
    const QList<IndexRow> rows = readIndexRows(QStringLiteral("WHERE shop_id = ?"), {shopId});
    qint64 bytes = 0;
    for (const IndexRow& row : rows) {
        if (!isUsable(row))
            continue;
        const QFileInfo info(filePath(row));
        if (info.isFile())
            bytes += info.size();
    }
    // The count takes in rows that added no bytes: two files of 1000 bytes and one missing file
    // give {2000, 3}.
    return {bytes, int(rows.size())};
}

void LocalPhotoStore::clearShop(const QString& shopId)
{
    requireShopId(shopId);
    const QString dir = shopDir(shopId);
    // Rows go before files: if the delete throws, the photos are still on disk and indexed.
    LocalDb::instance()._database().exec(QStringLiteral("DELETE FROM _local_photos WHERE shop_id = ?"), {shopId});
    QDir folder(dir);
    if (folder.exists())
        folder.removeRecursively();  // a failure leaves files behind but never fails the clear
}

// Lowers the flag only; rows and files stay, and markAllPending can queue those without a cloud
// path again.
void LocalPhotoStore::clearPending(const QString& shopId)
{
    requireShopId(shopId);
    LocalDb::instance()._database().exec(
        QStringLiteral("UPDATE _local_photos SET pending_upload = 0 WHERE shop_id = ?"), {shopId});
}

void LocalPhotoStore::remapItemId(const QString& localItemId, const QString& serverItemId)
{
    // With equal ids the check below would find the item's own row and delete its only photo.
    if (localItemId == serverItemId)
        return;
    SqliteDb& db = LocalDb::instance()._database();
    const bool serverHasRow =
        !isSqlNull(db.scalar(QStringLiteral("SELECT 1 FROM _local_photos WHERE item_id = ?"), {serverItemId}));
    // A photo already held under the server id wins; the local one loses its row and its file.
    if (serverHasRow) {
        // Read before the delete, because the row is what names the file to remove.
        const QList<IndexRow> rows = readIndexRows(QStringLiteral("WHERE item_id = ? LIMIT 1"), {localItemId});
        if (rows.isEmpty())
            return;
        db.exec(QStringLiteral("DELETE FROM _local_photos WHERE item_id = ?"), {localItemId});
        if (isUsable(rows.first()))
            removeQuietly(filePath(rows.first()));
        return;
    }
    // The file keeps its name built from the local id; lookups go by the stored file_name, so no
    // rename is needed.
    db.exec(QStringLiteral("UPDATE _local_photos SET item_id = ? WHERE item_id = ?"), {serverItemId, localItemId});
}
