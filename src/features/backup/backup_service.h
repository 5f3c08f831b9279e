#pragma once

#include "core/ground/row.h"
#include "features/backup/backup_document.h"
#include "features/backup/cloud_backup_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BackendClient;

// The shop's data in the backend as one backup document, and back: export, restore, and the
// cloud snapshots of table backup_snapshots. Works straight on the backend (never the local copy
// or the outbox), so everything here needs the network and reports failure by throwing. A caller
// makes one instance per operation.
//
// A restore first checks the whole document: it must say it is a Tolvane backup (app "Tolvane",
// version 1 to 3) with an array of objects under every table key it has, and no row may belong
// to another shop than the one given here. Only then does it write, table by table in chunks of
// 500 rows, inserting or overwriting by primary key and never deleting. After any restore that
// wrote, the local copy is dropped and pulled afresh (see setAfterRestore), since restored rows
// may carry change times older than the last pull.
class BackupService {
public:
    static constexpr int kReadPage = 1000;
    static constexpr int kWriteChunk = 500;

    // shopId: the current shop; rows of any other shop are refused on restore.
    BackupService(BackendClient& client, QString shopId);

    QCoro::Task<BackupDocument> exportDataMap();
    QCoro::Task<QByteArray> exportData();
    QCoro::Task<> importData(QByteArray text);
    QCoro::Task<> importDataMap(QJsonObject document);

    // Answers the tables whose read failed (the snapshot is stored all the same).
    QCoro::Task<QStringList> createCloudBackup();
    QCoro::Task<QList<CloudBackupInfo>> listCloudBackups();
    QCoro::Task<> restoreCloudBackup(QJsonValue id);
    QCoro::Task<> restoreLatestCloudBackup();
    QCoro::Task<> deleteCloudBackup(QJsonValue id);

    // Refuses ("Not a Tolvane backup", or another shop's rows) before anything is written.
    static void checkDocument(const QJsonObject& document, const QString& shopId);
    // The failure texts of the check, in the current language.
    static QString notBackupMessage();
    static QString otherShopMessage();

    // ---- pieces, public for tests ----
    // Every row of a table in the backend's text, read page after page from the rows received
    // until a page comes back empty.
    QCoro::Task<QList<QByteArray>> _fetchAllRows(QString table);
    static QList<QByteArray> _dropMaskedCost(const QList<QByteArray>& rows);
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

    // What runs after a restore that wrote anything (also a partial or failed one). By default it
    // drops the local copy (SyncEngine::invalidateMirror) and starts a sync; an empty function
    // brings that back.
    static void setAfterRestore(std::function<void()> action);

private:
    QCoro::Task<QList<QByteArray>> fetchTracked(QString table, bool required, std::shared_ptr<QStringList> skipped,
                                                std::shared_ptr<std::exception_ptr> requiredFailure);
    QCoro::Task<> writeTable(QString table, Rows rows);
    QCoro::Task<QByteArray> rawCall(QByteArray method, QString path, QList<QPair<QString, QString>> params,
                                    QByteArray body, QByteArray prefer, QByteArray accept = "application/json");

    BackendClient& m_client;
    QString m_shopId;
};
