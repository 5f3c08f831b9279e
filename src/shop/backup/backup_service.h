#pragma once

#include "ground/row.h"
#include "shop/backup/backup_document.h"
#include "shop/backup/cloud_backup_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QCoroTask>
#include <exception>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BackendClient;
class BackupDocumentReader;
class BackupExportStream;

// An exported backup document: its text, the optional tables whose read failed, and the local
// time at which the reads finished (its exported_at).
struct BackupExport {
    QByteArray text;
    QStringList skipped;
    QDateTime readsEnded;
};

// The shop's data in the backend as one backup document, and back: export, restore, and the
// cloud snapshots of table backup_snapshots. Works straight on the backend (never the local copy
// or the outbox), so everything here needs the network and reports failure by throwing. A caller
// makes one instance per operation.
//
// A restore first checks the whole document (BackupDocumentReader): it must say it is a Tolvane
// backup (app "Tolvane", version 1 to 3) with an array of objects under every table key it has,
// and every row must be one of the given shop's rows, of the table's columns and types, within
// the table's ceiling. The text is walked, not decoded whole, so a hostile document costs little
// memory. Only then does it write, table by table in chunks of 500 rows, inserting or
// overwriting by primary key and never deleting. The shop's unique values are kept: a name or a
// barcode that a row of the server gives up to another row of the backup is freed on the server
// first (a name through a temporary one), and a backup row whose value a row the backup does not
// write holds gives way to it (a category is merged into the server's, an item comes back without
// its barcode). Before the first write the local copy is marked
// (see setBeforeRestore): restored rows may carry change times older than the last pull, so
// after a restore that the server took any of, or may have, the next pull reads every table
// whole over the copy still in use (see setAfterRestore); a restore the server took nothing of
// takes the mark away (see setNothingRestored). A refusal of the server reaches the caller in the
// user's words, naming the table; a restore that stops after the server took part of it says how
// much reached the server.
class BackupService {
public:
    static constexpr int kReadPage = 1000;
    static constexpr int kWriteChunk = 500;
    // The most a cloud snapshot's document may hold: what a backup archive's data may hold, so
    // any backup this app saves can be restored, from the cloud or from a file. Its read may
    // take that much and the few bytes around the document.
    static constexpr qint64 kMaxSnapshotDocumentBytes = 512LL * 1024 * 1024;
    static constexpr qint64 kSnapshotLeadBytes = 64 * 1024;

    // shopId: the current shop; rows of any other shop are refused on restore.
    BackupService(BackendClient& client, QString shopId);

    // The document is written as its pages arrive (BackupExportStream), never held as rows and
    // as text at once. lead, given the time the reads finished, is text put before the document
    // in the same buffer.
    using Lead = QByteArray (*)(const QDateTime& readsEnded);
    QCoro::Task<BackupExport> exportDocument(Lead lead = nullptr);
    QCoro::Task<QByteArray> exportData();
    // A restore answers the items that came back without their barcode, as "name (barcode)":
    // another item on the server holds it now (the barcode is the shop's own), so they gave way.
    QCoro::Task<QStringList> importData(QByteArray text);
    QCoro::Task<QStringList> importDataMap(QJsonObject document);
    // Restores a document already read and checked; it must outlive the task.
    QCoro::Task<QStringList> importDocument(const BackupDocumentReader& document);
    // What a restore says of the items that came back without their barcode.
    static QString barcodesGivenUpMessage(const QStringList& items);

    // Answers the tables whose read failed (the snapshot is stored all the same). When the
    // upload went out and its answer was lost, it fails so that answerLost says so: the snapshot
    // may have been stored.
    QCoro::Task<QStringList> createCloudBackup();
    static bool answerLost(const std::exception_ptr& failure);
    QCoro::Task<QList<CloudBackupInfo>> listCloudBackups();
    QCoro::Task<QStringList> restoreCloudBackup(QJsonValue id);
    QCoro::Task<QStringList> restoreLatestCloudBackup();
    QCoro::Task<> deleteCloudBackup(QJsonValue id);

    // Refuses ("Not a Tolvane backup", another shop's rows, a row the tables do not take) before
    // anything is written.
    static void checkDocument(const QJsonObject& document, const QString& shopId);
    // The failure texts of the check, in the current language.
    static QString notBackupMessage();
    // Why a backup past kMaxSnapshotDocumentBytes is neither saved nor restored.
    static QString tooLargeForABackup();
    static QString otherShopMessage();
    // A restore writes straight to the backend, so it needs the connection: offline it is
    // refused (StateError with needsServerMessage) before anything is read or written.
    static void requireServer();
    static QString needsServerMessage();

    // ---- pieces, public for tests ----
    static QJsonObject _cleanRow(const QJsonObject& row);
    static QString _normalName(const QJsonValue& value);

    struct Reference {
        QString column;
        Rows* rows;
    };
    using KeyFunction = std::function<QString(const Row&)>;
    // Drops rows whose key repeats (the lowest whole-number id survives; ids that are not whole
    // numbers come after them in input order) and points the references at the survivors.
    static void collapseDuplicates(const KeyFunction& key, const QList<Reference>& references, Rows& rows);
    static void adoptSurvivorSpelling(const QString& column, Rows& itemRows, const Rows& survivorRows);
    // The pieces of the two above, for rows taken one at a time: the dropped ids with their
    // survivors (rows keep only the survivors when any was dropped), a reference pointed at its
    // survivor, the survivors' spelling by normal name, and an item taking that spelling.
    static QHash<QString, QString> dropDuplicates(const KeyFunction& key, Rows& rows);
    static void pointAtSurvivors(const QString& column, const QHash<QString, QString>& survivors, Row& row);
    static QHash<QString, QString> spellingOf(const Rows& survivorRows);
    static void adoptSpelling(const QString& column, const QHash<QString, QString>& spelling, Row& item);
    // The active rows whose key an active server row holds, of an id the rows do not write, give
    // way to it: they are dropped, and answered as dropped id -> the server row's id.
    static QHash<QString, QString> yieldToServer(const KeyFunction& key, const Rows& serverRows, Rows& rows);

    // What runs before a restore's first write. By default it marks the local copy
    // (SyncEngine::beginRestore); an empty function brings that back.
    static void setBeforeRestore(std::function<void()> action);
    // What runs after a restore that the server took any of, or may have (also a partial or
    // failed one). By default it keeps the mark and starts a sync, whose pull reads every table
    // whole (SyncEngine::endRestore); an empty function brings that back.
    static void setAfterRestore(std::function<void()> action);
    // What runs after a restore that the server took nothing of (every write refused or never
    // sent). By default it takes the mark away (SyncEngine::cancelRestore); an empty function
    // brings that back.
    static void setNothingRestored(std::function<void()> action);

private:
    // Every row of the table at index (BackupDocument::tableKeys()) into the stream.
    QCoro::Task<> readTable(int table, std::shared_ptr<BackupExportStream> stream);
    // Every row of a server table that passes the filters, with the given columns.
    QCoro::Task<Rows> readServerRows(QString table, QString columns, QList<QPair<QString, QString>> filters = {});
    // The backup's items whose barcode an item on the server holds: those that give way (their
    // ids, and "name (barcode)" of each) and the items of the backup that give theirs up first.
    struct ItemBarcodes {
        QSet<QString> givingWay;
        QStringList givenUp;
        QStringList freedFirst;
    };
    QCoro::Task<ItemBarcodes> itemBarcodes(const BackupDocumentReader& document);
    // Changes one row by id before a table is written (frees a name or a barcode).
    QCoro::Task<> patchRow(QString table, QString id, QJsonObject changes);
    // accepted runs after each chunk the server took; a refusal is thrown in the user's words.
    QCoro::Task<> writeTable(QString table, qsizetype count, const std::function<Row(qsizetype)>& rowAt,
                             const std::function<void(qsizetype rows)>& accepted);
    QCoro::Task<QByteArray> rawCall(QByteArray method, QString path, QList<QPair<QString, QString>> params,
                                    QByteArray body, QByteArray prefer, QByteArray accept = "application/json",
                                    qint64 maxAnswerBytes = 0);

    BackendClient& m_client;
    QString m_shopId;
};
