/*
 * Packs a shop's backup document and local photos into one ZIP file, and brings such a file back.
 * Export reads the document, clears earlier archives from the temporary folder, then adds the
 * data, the photos and their index and closes the archive. Restore checks sizes, photo list and
 * document, then imports the document, and places photos last, since they may belong to items the
 * document brings. The coroutines hold client by reference while suspended, so the caller must
 * keep it alive until the task ends.
 */
#include "shop/backup/backup_archive_service.h"

#include "core/services/item_photo_service.h"
#include "data/db.h"
#include "data/local_photo_store.h"
#include "data/safe_file_name.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "l10n/tx.h"
#include "platform/backend/backend_client.h"
#include "platform/zip_reader.h"
#include "platform/zip_writer.h"
#include "shop/backup/backup_document_reader.h"
#include "shop/backup/backup_service.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QUuid>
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

// Must keep matching what archiveName makes, or earlier exports are no longer found. The shop part
// may be empty: "_backup_1714600000000.zip" matches too.
const QRegularExpression& archiveOwnName()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]*_backup_[0-9]+\\.zip$"));
    return re;
}

// The item ids of the list that exist in the caller's shop, read in chunks of 200.
// Whether the bytes decode as a picture (a text entry named .jpg does not).
bool archiveIsPicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // canRead() looks only at the start of the data, so the picture is also decoded in full.
    return reader.canRead() && !reader.read().isNull();
}

QCoro::Task<QSet<QString>> archiveExistingItems(BackendClient& client, QStringList ids)
{
    QSet<QString> found;
    // The chunks keep each request's list short: 450 ids go out as 200, 200 and 50. A failed
    // request throws out of the whole look-up.
    for (qsizetype from = 0; from < ids.size(); from += 200) {
        QStringList quoted;
        // Quotes and backslashes are taken out so that an id cannot end its own quoted string and
        // change the in.(...) list.
        for (const QString& id : ids.mid(from, 200))
            quoted << QStringLiteral("\"%1\"").arg(QString(id).remove(u'"').remove(u'\\'));
        QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("id")},
                                              {QStringLiteral("id"), QStringLiteral("in.(%1)").arg(quoted.join(u','))}};
        const QJsonValue answer = co_await client.restGet(QStringLiteral("items"), params);
        for (const Row& row : Db::rowsOf(answer, QStringLiteral("items")))
            found.insert(RowValue::text(row.value(QLatin1String("id"))));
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
    // The replacing comes before the cut. "My Shop" gives "My_Shop", and a name written wholly in
    // Burmese letters shrinks to a single "_".
    QString base = QString(shopName).replace(others, QStringLiteral("_")).left(SafeFileName::kMaxLength);
    return base + QStringLiteral("_backup_") + QString::number(epochMs) + QStringLiteral(".zip");
}

void BackupArchiveService::_deleteEarlierExports(const QString& dir)
{
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        if (!archiveOwnName().match(file.fileName()).hasMatch())
            continue;
        if (!QFile::remove(file.absoluteFilePath()))
            return;
    }
}

QCoro::Task<BackupArchiveExport> BackupArchiveService::exportArchive(BackendClient& client, std::optional<QString> shopId,
                                                                     QString shopName)
{
    BackupService service(client, shopId.value_or(QString()));
    // The document is fetched before earlier archives are deleted, so an export that fails here
    // leaves them in place.
    BackupExport exported = co_await service.exportDocument();
    const QMap<QString, LocalPhoto> photos
        = shopId && !shopId->isEmpty() ? LocalPhotoStore::forShop(*shopId) : QMap<QString, LocalPhoto>();
    const QString dir = SafeFileName::tempDir();
    _deleteEarlierExports(dir);
    const QString path = QDir(dir).filePath(archiveName(shopName, QDateTime::currentMSecsSinceEpoch()));

    ZipWriter zip(path);
    zip.addBytes(kArchiveDataEntry, exported.text);
    QJsonArray index;
    int counter = 0;
    for (const LocalPhoto& photo : photos) {
        // A photo whose file is gone gets no entry and no number, so the names run 1, 2, 3 without
        // gaps and the index lists only photos that were added.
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
        // Wrapping the value in an array lets QJsonDocument do the escaping; cutting off the first
        // and last character then removes the brackets, so [null] becomes null.
        const auto text = [](const QJsonValue& v) {
            const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
            return a.mid(1, a.size() - 2);
        };
        // The time goes through qint64 so that it is written in plain digits, 1714600000000; as a
        // double it would come out as 1.7146e+12. Milliseconds of this size fit a double exactly.
        photosJson += "{\"item_id\":" + text(o.value(QLatin1String("item_id"))) + ",\"file\":"
                      + text(o.value(QLatin1String("file"))) + ",\"taken_at\":"
                      + QByteArray::number(qint64(o.value(QLatin1String("taken_at")).toDouble())) + ",\"cloud_path\":"
                      + text(o.value(QLatin1String("cloud_path"))) + '}';
    }
    photosJson += ']';
    zip.addBytes(kArchivePhotosEntry, photosJson);
    zip.close();
    // The file appears at path only when close() succeeds, so this cannot come earlier.
    SafeFileName::keepToOwner(path);
    co_return BackupArchiveExport{path, exported.skipped};
}

QList<BackupArchivePhoto> BackupArchiveService::readPhotoIndex(ZipReader& archive, const ZipReader::Entry& entry)
{
    const auto refuse = [] {
        return AppFailure(Tx{"The backup's photo list (photos.json) is damaged, so nothing was restored",
                             "အရန်ဖိုင်၏ ဓာတ်ပုံစာရင်း (photos.json) ပျက်စီးနေသဖြင့် ဘာမှ ပြန်မယူရပါ"});
    };
    // Checked here although read() has the same cap, so that an oversized list is reported with
    // this message and not with the reader's StateError.
    if (entry.size > kMaxIndexBytes)
        throw refuse();
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(archive.read(entry, kMaxIndexBytes), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isArray())
        throw refuse();
    QList<BackupArchivePhoto> photos;
    for (const QJsonValue& v : parsed.array()) {
        if (!v.isObject())
            throw refuse();
        const QJsonObject o = v.toObject();
        // A missing cloud_path counts as null; any other type refuses the whole list.
        const QJsonValue cloud = o.value(QLatin1String("cloud_path"));
        if (!cloud.isString() && !cloud.isNull() && !cloud.isUndefined())
            throw refuse();
        // A missing or null id does not refuse the list: it becomes an empty itemId, which
        // restorePhotos passes over.
        const QJsonValue idValue = o.value(QLatin1String("item_id"));
        BackupArchivePhoto photo;
        photo.itemId = idValue.isNull() || idValue.isUndefined() ? QString() : RowValue::text(idValue);
        photo.file = RowValue::text(o.value(QLatin1String("file")));
        if (cloud.isString())
            photo.cloudPath = cloud.toString();
        photos.append(photo);
    }
    return photos;
}

QCoro::Task<BackupArchiveRestoreResult> BackupArchiveService::restore(BackendClient& client, QString path,
                                                                      std::optional<QString> shopId)
{
    BackupService::requireServer();
    ZipReader archive(path);
    const QString shop = shopId.value_or(QString());
    // Everything that can be checked is checked before the first write, sizes first, from the
    // archive's directory, before any entry is read.
    const ZipReader::Entry* data = archive.entry(kArchiveDataEntry);
    // Either entry may be absent: without data.json only photos are restored, without photos.json
    // only data, and with neither the result is empty.
    const ZipReader::Entry* index = archive.entry(kArchivePhotosEntry);
    if (data && data->size > kMaxDocumentBytes)
        throw AppFailure(Tx{"The backup's data (data.json) is larger than any backup can be, so nothing was restored",
                            "အရန်ဖိုင်၏ ဒေတာ (data.json) သည် အရန်ဖိုင်တစ်ခု ဖြစ်နိုင်သည်ထက် ကြီးနေသဖြင့် ဘာမှ ပြန်မယူရပါ"});
    const QList<BackupArchivePhoto> photos = index ? readPhotoIndex(archive, *index) : QList<BackupArchivePhoto>();
    // Adds up the stated sizes of what will be read, so that the total cap is not first met
    // halfway through the restore. Photos over their own cap are left out because they are never
    // read; one listed twice counts twice. A 500 MB document and 200 photos of 20 MB make 4500 MB,
    // above the 4096 MB allowed.
    qint64 total = (data ? data->size : 0) + (index ? index->size : 0);
    for (const BackupArchivePhoto& photo : photos) {
        if (const ZipReader::Entry* entry = archive.entry(photo.file); entry && entry->size <= kMaxPhotoBytes)
            total += entry->size;
    }
    if (total > ZipReader::kDefaultTotalCap)
        throw AppFailure(Tx{"The backup archive is larger than any backup can be, so nothing was restored",
                            "အရန်ဖိုင်သည် အရန်ဖိုင်တစ်ခု ဖြစ်နိုင်သည်ထက် ကြီးနေသဖြင့် ဘာမှ ပြန်မယူရပါ"});
    // Building the reader is the last check before the first write; if it throws, nothing has been
    // changed.
    std::optional<BackupDocumentReader> document;
    if (data)
        document.emplace(archive.read(*data, kMaxDocumentBytes), shop);

    // Photos are taken for the document's items and for items of this shop, no others.
    QSet<QString> documentItems;
    // The ids are copied out now because the document is released before the photos are placed.
    if (document) {
        const qsizetype items = document->rowCount(QStringLiteral("items"));
        for (qsizetype i = 0; i < items; ++i) {
            const QJsonValue id = document->row(QStringLiteral("items"), i).value(QLatin1String("id"));
            if (id.isString())
                documentItems.insert(id.toString());
        }
    }
    // A failed import does not stop the photos. The exception waits here and is rethrown at the
    // end, so the caller then gets it in place of the result.
    std::exception_ptr dataFailure;
    QStringList givenUp;
    if (document) {
        try {
            BackupService service(client, shop);
            givenUp = co_await service.importDocument(*document);
        } catch (...) {
            dataFailure = std::current_exception();
        }
        // Frees the document, which may be hundreds of megabytes, before photos are loaded.
        document.reset();
    }
    BackupArchiveRestoreResult result;
    if (!shop.isEmpty() && index)
        result = co_await restorePhotos(client, archive, photos, shop, documentItems);
    // Set after restorePhotos, whose returned result replaces the whole struct.
    result.barcodesGivenUp = givenUp;
    if (dataFailure)
        std::rethrow_exception(dataFailure);
    co_return result;
}

QCoro::Task<BackupArchiveRestoreResult> BackupArchiveService::restorePhotos(BackendClient& client, ZipReader& archive,
                                                                            QList<BackupArchivePhoto> photos,
                                                                            QString shopId, QSet<QString> documentItems)
{
    // Items the document does not hold must be in this shop (the backend reads only its rows).
    // Only identifiers go into the look-up; a failed look-up places no such photo.
    QStringList ids;
    // Photos of the document's items need no look-up. An id that is not a UUID is not asked for,
    // so its photo ends up among the skipped ones.
    for (const BackupArchivePhoto& photo : photos) {
        if (!photo.itemId.isEmpty() && !documentItems.contains(photo.itemId)
            && !QUuid::fromString(photo.itemId).isNull())
            ids << photo.itemId;
    }
    ids.removeDuplicates();
    QSet<QString> shopItems;
    if (!ids.isEmpty()) {
        // A failed look-up is not passed on, so photos of the document's items are still restored.
        try {
            shopItems = co_await archiveExistingItems(client, ids);
        } catch (...) {
            shopItems.clear();
        }
    }
    BackupArchiveRestoreResult result;
    for (const BackupArchivePhoto& photo : photos) {
        const ZipReader::Entry* entry = archive.entry(photo.file);
        // Entries without an item id, without a file in the archive or with an empty file are
        // passed over and not listed as skipped.
        if (photo.itemId.isEmpty() || !entry || entry->size == 0)
            continue;
        // One photo that cannot be restored (of an item neither in the backup nor in this shop,
        // too large, encrypted, no picture, not saved) is listed and the others go on.
        try {
            // The StateErrors thrown in this block only lead to the catch below; their texts reach
            // nobody, and the result names just the file.
            if (!documentItems.contains(photo.itemId) && !shopItems.contains(photo.itemId))
                throw StateError(QStringLiteral("no such item"));
            // Decided from the archive's directory, before anything is inflated. read() then
            // applies the same cap to the actual bytes.
            if (entry->size > kMaxPhotoBytes || entry->encrypted)
                throw StateError(QStringLiteral("not readable"));
            const QByteArray bytes = archive.read(*entry, kMaxPhotoBytes);
            if (!archiveIsPicture(bytes))
                throw StateError(QStringLiteral("not a picture"));
            LocalPhotoStore::SaveOptions options;
            options.cloudPath = photo.cloudPath;
            options.pendingUpload = false;
            if (!LocalPhotoStore::save(bytes, photo.itemId, shopId, options))
                throw StateError(QStringLiteral("not saved"));
            // Counted only once the photo is saved, so each photo that gets this far is either
            // counted or listed as skipped.
            ++result.photos;
        } catch (...) {
            result.skippedPhotos << photo.file;
        }
    }
    // Once after the loop, so that the index is refreshed with all saved photos together.
    ItemPhotoService::refreshLocalIndex(shopId);
    co_return result;
}
