#pragma once

#include "platform/zip_reader.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class BackendClient;

// What an archive export made: the file, and the tables whose read failed (the archive holds
// them as empty arrays).
struct BackupArchiveExport {
    QString path;
    QStringList skipped;
};

// What an archive restore brought back to this device, the photo entries it could not restore
// (too large, damaged or not saved), and the items that gave their barcode up.
struct BackupArchiveRestoreResult {
    int photos = 0;
    QStringList skippedPhotos;
    // The items that came back without their barcode (BackupService::importData).
    QStringList barcodesGivenUp;
};

// One object of an archive's photos.json.
struct BackupArchivePhoto {
    QString itemId;  // empty when missing
    QString file;    // the photo's entry name
    std::optional<QString> cloudPath;
};

// The backup archive: a ZIP file holding the backup document ("data.json"), the item photos kept
// on this device ("photos/1.jpg", ...) and their index ("photos.json"). Archives are made in the
// app's own temporary folder, where only the newest of them is kept.
//
// Restoring reads the archive with limits (data.json at most 512 MB, photos.json at most 32 MB, a
// photo at most 20 MB, all entries at most 4 GB, nothing encrypted). Everything that can be
// checked is checked before anything is written: the entries' sizes from the archive's
// directory, the photo list's shape, and the whole document (BackupDocumentReader). A photo that
// cannot be restored after that is skipped and listed in the result; the others go on. Photos
// are taken only for items of the archive's data or of this shop, and only bytes that decode as
// a picture. A restore needs the server (BackupService::requireServer).
class BackupArchiveService {
public:
    static constexpr qint64 kMaxDocumentBytes = 512LL * 1024 * 1024;
    static constexpr qint64 kMaxPhotoBytes = 20LL * 1024 * 1024;
    static constexpr qint64 kMaxIndexBytes = 32LL * 1024 * 1024;

    static QCoro::Task<BackupArchiveExport> exportArchive(BackendClient& client, std::optional<QString> shopId,
                                                          QString shopName);
    // shopId: the current shop; without one the data is checked against no shop and no photo is
    // restored.
    static QCoro::Task<BackupArchiveRestoreResult> restore(BackendClient& client, QString path,
                                                           std::optional<QString> shopId);
    // The photo list of an archive; fails (before anything is written) when it is too large or
    // not an array of objects, or a cloud path is neither text nor null.
    static QList<BackupArchivePhoto> readPhotoIndex(ZipReader& archive, const ZipReader::Entry& entry);
    // A photo is taken when its item is one of documentItems (the items of the archive's data,
    // checked as this shop's) or an item of the shop on the server, and its bytes decode as a
    // picture; any other photo entry is skipped and named in the result.
    static QCoro::Task<BackupArchiveRestoreResult> restorePhotos(BackendClient& client, ZipReader& archive,
                                                                 QList<BackupArchivePhoto> photos, QString shopId,
                                                                 QSet<QString> documentItems);

    static bool isArchiveName(const QString& fileName);
    // The shop name with every run of characters other than ASCII letters, digits, "_" and "-"
    // made one "_" (cut to 80 characters), "_backup_", the milliseconds and ".zip".
    static QString archiveName(const QString& shopName, qint64 epochMs);
    // Deletes the archives this app made earlier in dir (names of archiveName's form only).
    static void _deleteEarlierExports(const QString& dir);
};
