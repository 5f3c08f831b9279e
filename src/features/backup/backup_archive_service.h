#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class BackendClient;
class ZipReader;

// What an archive export made: the file, and the tables whose read failed (the archive holds
// them as empty arrays).
struct BackupArchiveExport {
    QString path;
    QStringList skipped;
};

// What an archive restore brought back to this device.
struct BackupArchiveRestoreResult {
    int photos = 0;
};

// The backup archive: a ZIP file holding the backup document ("data.json"), the item photos kept
// on this device ("photos/1.jpg", ...) and their index ("photos.json"). Archives are made in the
// app's own temporary folder, where only the newest of them is kept.
//
// Restoring reads the archive with limits (data.json at most 512 MB, a photo at most 20 MB, all
// entries at most 4 GB, nothing encrypted). A data.json that is no Tolvane backup, or one of
// another shop, refuses the whole archive before anything is written; without data.json only
// photos of items that exist in this shop are taken.
class BackupArchiveService {
public:
    static constexpr qint64 kMaxDocumentBytes = 512LL * 1024 * 1024;
    static constexpr qint64 kMaxPhotoBytes = 20LL * 1024 * 1024;

    static QCoro::Task<BackupArchiveExport> exportArchive(BackendClient& client, std::optional<QString> shopId,
                                                          QString shopName);
    // shopId: the current shop; without one the data is checked against no shop and no photo is
    // restored.
    static QCoro::Task<BackupArchiveRestoreResult> restore(BackendClient& client, QString path,
                                                           std::optional<QString> shopId);
    // itemsKnown: the archive's data was checked as this shop's; otherwise each photo's item must
    // exist in the shop.
    static QCoro::Task<int> restorePhotos(BackendClient& client, ZipReader& archive, QString shopId, bool itemsKnown);

    static bool isArchiveName(const QString& fileName);
    // The shop name with every run of characters other than ASCII letters, digits, "_" and "-"
    // made one "_" (cut to 80 characters), "_backup_", the milliseconds and ".zip".
    static QString archiveName(const QString& shopName, qint64 epochMs);
    // Deletes the archives this app made earlier in dir (names of archiveName's form only).
    static void _deleteEarlierExports(const QString& dir);
};
