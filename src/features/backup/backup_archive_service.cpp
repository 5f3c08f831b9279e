/*
 * Writes a shop's backup as a zip and reads one back. An export holds the shop's data in
 * data.json, the local photos as numbered files, and photos.json, which ties each photo file to
 * its item. A restore parses and checks data.json first, imports it, then saves the photos listed
 * in photos.json; a failed import is held back until the photos are done and then thrown again.
 * Without a shop id, both directions leave the photos out.
 */
#include "features/backup/backup_archive_service.h"

#include "core/ground/failures.h"
#include "core/ground/row_value.h"
#include "core/services/item_photo_service.h"
#include "data/local_photo_store.h"
#include "data/safe_file_name.h"
#include "features/backup/backup_document_writer.h"
#include "features/backup/backup_service.h"
#include "platform/backend/backend_client.h"
#include "platform/zip_reader.h"
#include "platform/zip_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kArchiveDataEntry = QStringLiteral("data.json");
const QString kArchivePhotosEntry = QStringLiteral("photos.json");

// Recognises the names archiveName() makes, such as "Tea_Co_backup_1700000000000.zip", and must
// change together with it. Whatever matches is deleted from the temp folder by the next export.
const QRegularExpression& archiveOwnName()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]*_backup_[0-9]+\\.zip$"));
    return re;
}

// The item ids of the list that exist in the caller's shop, read in chunks of 200.
QCoro::Task<QSet<QString>> archiveExistingItems(BackendClient& client, QStringList ids)
{
    QSet<QString> found;
    // 450 ids make three requests, of 200, 200 and 50; an empty list makes none.
    for (qsizetype from = 0; from < ids.size(); from += 200) {
        QStringList quoted;
        for (const QString& id : ids.mid(from, 200))
            quoted << QStringLiteral("\"%1\"").arg(QString(id).remove(u'"').remove(u'\\'));
        QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("id")},
                                              {QStringLiteral("id"), QStringLiteral("in.(%1)").arg(quoted.join(u','))}};
        const QJsonValue rows = co_await client.restGet(QStringLiteral("items"), params);
        for (const QJsonValue& row : rows.toArray())
            found.insert(RowValue::text(row.toObject().value(QLatin1String("id"))));
    }
    co_return found;
}

}  // namespace

bool BackupArchiveService::isArchiveName(const QString& fileName)
{
    return fileName.toLower().endsWith(QLatin1String(".zip"));
}

QString BackupArchiveService::archiveName(const QString& shopName, qint64 epochMs)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_-]+"));
    // A run of other characters becomes a single underscore: "Tea & Co" gives "Tea_Co", and a name
    // wholly in Myanmar script gives "_". The length limit covers this part only, not the suffix
    // added below.
    QString base = QString(shopName).replace(others, QStringLiteral("_")).left(SafeFileName::kMaxLength);
    return base + QStringLiteral("_backup_") + QString::number(epochMs) + QStringLiteral(".zip");
}

void BackupArchiveService::_deleteEarlierExports(const QString& dir)
{
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        if (!archiveOwnName().match(file.fileName()).hasMatch())
            continue;
        // Gives up quietly at the first file that cannot be removed; the rest stay, and the export
        // goes on.
        if (!QFile::remove(file.absoluteFilePath()))
            return;
    }
}

QCoro::Task<BackupArchiveExport> BackupArchiveService::exportArchive(BackendClient& client, std::optional<QString> shopId,
                                                                     QString shopName)
{
    BackupService service(client, shopId.value_or(QString()));
    const BackupDocument doc = co_await service.exportDataMap();
    const QMap<QString, LocalPhoto> photos
        = shopId && !shopId->isEmpty() ? LocalPhotoStore::forShop(*shopId) : QMap<QString, LocalPhoto>();
    const QString dir = SafeFileName::tempDir();
    // Runs before the new archive is created, since that file's name would match as well.
    _deleteEarlierExports(dir);
    const QString path = QDir(dir).filePath(archiveName(shopName, QDateTime::currentMSecsSinceEpoch()));

    ZipWriter zip(path);
    // Shared with the callback, so the writer lives as long as the zip may still ask for the next
    // piece.
    auto writer = std::make_shared<BackupDocumentWriter>(doc);
    zip.addStream(kArchiveDataEntry, [writer] { return writer->next(); });
    QJsonArray index;
    int counter = 0;
    for (const LocalPhoto& photo : photos) {
        // A photo whose file is gone is passed over before the counter moves, so the numbering has
        // no gaps: with the second of three missing, the entries are photos/1.jpg and
        // photos/2.jpg.
        if (!QFileInfo::exists(photo.path))
            continue;
        ++counter;
        const QString entry = QStringLiteral("photos/%1.jpg").arg(counter);
        zip.addFile(entry, photo.path, false);
        index.append(QJsonObject{{"item_id", photo.itemId},
                                 {"file", entry},
                                 {"taken_at", double(photo.takenAt.toMSecsSinceEpoch())},
                                 {"cloud_path", photo.cloudPath ? QJsonValue(*photo.cloudPath) : QJsonValue()}});
    }
    // photos.json keeps its members in the format's order (QJsonObject would sort them).
    QByteArray photosJson("[");
    for (qsizetype i = 0; i < index.size(); ++i) {
        const QJsonObject o = index[i].toObject();
        if (i > 0)
            photosJson += ',';
        // QJsonDocument writes arrays and objects, not single values, so the value is wrapped in
        // an array and the brackets are cut off again. That leaves the quoting and escaping to Qt,
        // and a missing cloud path comes out as null.
        const auto text = [](const QJsonValue& v) {
            const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
            return a.mid(1, a.size() - 2);
        };
        photosJson += "{\"item_id\":" + text(o.value(QLatin1String("item_id"))) + ",\"file\":"
                      + text(o.value(QLatin1String("file"))) + ",\"taken_at\":"
                      + QByteArray::number(qint64(o.value(QLatin1String("taken_at")).toDouble())) + ",\"cloud_path\":"
                      + text(o.value(QLatin1String("cloud_path"))) + '}';
    }
    photosJson += ']';
    zip.addBytes(kArchivePhotosEntry, photosJson);
    zip.close();
    co_return BackupArchiveExport{path, doc.skipped};
}

QCoro::Task<BackupArchiveRestoreResult> BackupArchiveService::restore(BackendClient& client, QString path,
                                                                      std::optional<QString> shopId)
{
    ZipReader archive(path);
    std::exception_ptr dataFailure;
    bool dataChecked = false;
    // An archive without data.json is accepted: only its photos are restored, and dataChecked
    // stays false.
    if (const ZipReader::Entry* data = archive.entry(kArchiveDataEntry)) {
        // Read and check the document before anything (photos included) is written.
        QJsonParseError error{};
        QJsonDocument parsed = QJsonDocument::fromJson(archive.read(*data, kMaxDocumentBytes), &error);
        if (error.error != QJsonParseError::NoError)
            throw AppFailure(error.errorString());
        if (!parsed.isObject())
            throw AppFailure(QStringLiteral("Exception: Invalid backup file"));
        QJsonObject document = parsed.object();
        // Lets go of the second handle on the shared JSON data, so that document alone holds it
        // when it moves into the import.
        parsed = QJsonDocument();
        // Stands outside the try block on purpose of order: an exception here ends the whole
        // restore before anything is written.
        BackupService::checkDocument(document, shopId.value_or(QString()));
        dataChecked = true;
        try {
            BackupService service(client, shopId.value_or(QString()));
            co_await service.importDataMap(std::move(document));
        } catch (...) {
            // Kept rather than thrown, so that the photos still get their turn below; co_await is
            // not allowed inside a catch block anyway.
            dataFailure = std::current_exception();
        }
    }
    BackupArchiveRestoreResult result;
    if (shopId && !shopId->isEmpty())
        result.photos = co_await restorePhotos(client, archive, *shopId, dataChecked);
    if (dataFailure)
        std::rethrow_exception(dataFailure);
    co_return result;
}

QCoro::Task<int> BackupArchiveService::restorePhotos(BackendClient& client, ZipReader& archive, QString shopId,
                                                     bool itemsKnown)
{
    const ZipReader::Entry* indexEntry = archive.entry(kArchivePhotosEntry);
    if (!indexEntry)
        co_return 0;
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(archive.read(*indexEntry, kMaxPhotoBytes), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isArray())
        throw AppFailure(QStringLiteral("photos.json is not a list of photos"));
    const QJsonArray index = parsed.array();
    // Goes through the whole index before the first save, so a malformed element stops the restore
    // with no photo written. A cloud path that is null or absent is fine.
    for (const QJsonValue& v : index) {
        if (!v.isObject())
            throw AppFailure(QStringLiteral("photos.json is not a list of photos"));
        const QJsonValue cloud = v.toObject().value(QLatin1String("cloud_path"));
        if (!cloud.isString() && !cloud.isNull() && !cloud.isUndefined())
            throw AppFailure(QStringLiteral("photos.json has a cloud path that is not text"));
    }
    // Empty optional means that no filter applies, because the archive's own data was checked. An
    // empty set inside it means the opposite: no item was found, and no photo is saved.
    std::optional<QSet<QString>> allowed;
    if (!itemsKnown) {
        QStringList ids;
        for (const QJsonValue& v : index) {
            const QString id = RowValue::text(v.toObject().value(QLatin1String("item_id")));
            if (!id.isEmpty())
                ids << id;
        }
        ids.removeDuplicates();
        allowed = co_await archiveExistingItems(client, ids);
    }
    int count = 0;
    for (const QJsonValue& v : index) {
        const QJsonObject o = v.toObject();
        const QJsonValue idValue = o.value(QLatin1String("item_id"));
        const QString itemId = idValue.isNull() || idValue.isUndefined() ? QString() : RowValue::text(idValue);
        const ZipReader::Entry* entry = archive.entry(RowValue::text(o.value(QLatin1String("file"))));
        // A photo without an item id, without its file in the archive or with an empty file is
        // skipped, not treated as an error.
        if (itemId.isEmpty() || !entry || entry->size == 0)
            continue;
        if (allowed && !allowed->contains(itemId))
            continue;
        const QByteArray bytes = archive.read(*entry, kMaxPhotoBytes);
        const QJsonValue cloud = o.value(QLatin1String("cloud_path"));
        LocalPhotoStore::SaveOptions options;
        if (cloud.isString())
            options.cloudPath = cloud.toString();
        options.pendingUpload = false;
        // Counts successful saves only, so the result can be lower than the number of photos
        // listed.
        if (LocalPhotoStore::save(bytes, itemId, shopId, options))
            ++count;
    }
    // Once after the loop is enough, as the refresh covers the shop and not a single photo.
    ItemPhotoService::refreshLocalIndex(shopId);
    co_return count;
}
