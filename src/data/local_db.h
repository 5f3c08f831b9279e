#pragma once

#include "data/pulled_page.h"
#include "data/sqlite_db.h"
#include "data/sync_tables.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// One optimistic local row that the next applied pull must delete.
struct PendingDrop {
    QString table;
    QString pk;
};

// The device's one SQLite database: the mirror of the sixteen catalogue tables (each row kept
// whole as JSON in "doc" beside its promoted columns) and the private bookkeeping tables
// (_sync_meta, _outbox, _outbox_ids, _pending_drops, _pull_stage, _local_photos, _id_map).
//
// All calls run on the UI thread and are synchronous, but for applyStagedPullInBackground; the
// database opens on first use and stays open for the run. The pull stage lives on a second
// connection to the same file (the pull's own), so that the apply of a pull can run on a worker
// thread while the UI thread goes on reading and writing through the first. A failed open is forgotten, so the next use tries again. Table and
// column names reach SQL only from the catalogue; values only as bound parameters.
class LocalDb {
public:
    static constexpr int kSchemaVersion = 5;
    static constexpr int kApplyPageSize = 500;
    static const QString kFileName;  // "tolvane_offline.db"
    // The _sync_meta entry of the device's own record of the receipt numbers it issued: kept when
    // the mirror is emptied, so that it outlives a sign-out and a change of shop.
    static const QString kIssuedReceiptsKey;

    // The process-wide instance, created on first use; its file is in the documents folder.
    // On a thread that BackgroundRead runs work on, the worker's own connection instead.
    static LocalDb& instance();
    // What instance() gives on the calling thread: db, or the process-wide instance again with
    // nullptr.
    static void _useOnThisThread(LocalDb* db);

    // A database at path (":memory:" for a private in-memory one); an empty path means the
    // default file in the documents folder.
    explicit LocalDb(QString path = {});
    // A database over a connection already opened and set up (a worker's own, BackgroundRead),
    // which it owns; it never creates or changes the schema.
    LocalDb(std::unique_ptr<SqliteDb> connection, QString path);
    LocalDb(const LocalDb&) = delete;
    LocalDb& operator=(const LocalDb&) = delete;

    static QString defaultPath();
    QString path() const;
    // Closes the database and makes the next use open the file at path (tests, diagnostics).
    void setPath(const QString& path);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    void init();  // opens the database when it is not open yet (setting a damaged file aside)
    // True while a pull's apply on a worker thread (or its caller awaiting it) holds the pull's
    // connection to the file.
    bool pullInUse() const { return m_pull && m_pull.use_count() > 1; }
    SqliteDb& _database();
    // Runs work on the connection that writes pulls (the same one as _database() for a private
    // in-memory database): tests set a limit or a fault there as on the main one.
    void _onPullConnection(const std::function<void(SqliteDb&)>& work);
    // A number that differs for every opening of a database in this process (0 while closed):
    // what was read from one opening is known not to describe the next.
    quint64 openGeneration() const { return m_db ? m_openGeneration : 0; }

    // The receipt numbers this device holds that start with prefix followed by a digit: those of
    // the local copy's receipts and those of the sale writes in the outbox, of any shop.
    QStringList receiptNumbersStartingWith(const QString& prefix);

    std::optional<QString> getMeta(const QString& key);
    void setMeta(const QString& key, const std::optional<QString>& value);  // nothing deletes the key
    // Empties the mirror, the stage, the pending drops and every _sync_meta entry but "shop_id"
    // and the issued receipts' record. An apply asked for before (waiting for a worker, or for the
    // database) writes nothing after it.
    void clearMirror();

    // Row codec and row operations on mirrored tables. A table outside the catalogue does
    // nothing and yields nothing (or 0).
    static SqlValue encodeValue(ColType type, const QJsonValue& value);
    std::optional<Row> readRow(const QString& table, const QString& key);
    // The rows of these keys that the table holds, by key, read in one statement.
    QHash<QString, Row> readRows(const QString& table, const QSet<QString>& keys);
    void upsertRows(const QString& table, const Rows& rows);
    void insertLocalRow(const QString& table, const Row& row);
    void deleteLocalRow(const QString& table, const QString& key);
    int patchLocalRowsWhere(const QString& table, const QJsonObject& conditions, const QJsonObject& patch);
    int deleteLocalRowsWhere(const QString& table, const QJsonObject& conditions);

    // Pending drops and the pull stage.
    void recordPendingDrops(const QList<PendingDrop>& drops);
    int pendingDropCount();
    void stagePulledRows(const QString& table, const Rows& rows);
    // A page of pulled rows as the backend's JSON text (an array of objects): staged as
    // stagePulledRows would stage the decoded rows, each row's text kept as it came, without
    // decoding the page. Nothing is staged, and nothing is answered, for a table outside the
    // catalogue or a text that is not such an array (the caller decodes it and words the fault).
    struct StagedText {
        int count = 0;
        QStringList stamps;  // each row's "updated_at" when it is a text, else empty, in order
        Row last;            // the last row, decoded
    };
    std::optional<StagedText> stagePulledText(const QString& table, const QByteArray& page);
    // The rows of a page that PulledPage::read accepted, staged in order in one transaction, each
    // row's text as it came. Nothing for a table outside the catalogue.
    void stagePulledPage(const QString& table, const PulledPage& page);
    // The same on a worker, through the pull's own connection: a big shop's first pull stages
    // hundreds of pages, and staged on the UI thread they held it for seconds in all. The page is
    // shared with the worker (its bytes stay alive with it). Fails as stagePulledPage does.
    QCoro::Task<> stagePulledPageInBackground(QString table, PulledPage page);
    void clearStagedTable(const QString& table);
    void clearPullStage();
    // The sequence number of the latest pending drop (0 when none).
    qint64 lastPendingDropSeq();
    // In one transaction: removes the pending drops, writes the staged rows of the named tables
    // (a full-refresh table keeps only its rows still marked "_pending"), empties the stage and
    // the drops. Yields the number of staged rows written.
    // With dropsUpTo (the lastPendingDropSeq() taken when the pull began to fetch), only the drops
    // up to it are applied; a later one (recorded by a write accepted during the fetch) stays for
    // the next pull unless this pull staged its row's server copy, which takes its place.
    int applyStagedPull(const QSet<QString>& tables, std::optional<qint64> dropsUpTo = std::nullopt);
    // The same apply, run on a worker thread through the pull's own connection while the event
    // loop goes on; the changes are announced on the UI thread once it has ended. It is one
    // transaction unless a write of this connection (the counter's) waits for it: the apply then
    // commits what it has written, lets that write through and goes on in a new transaction, so
    // the write waits for a moment, not for the whole apply. A row written here meanwhile is
    // not overwritten by the pull's copy (the server's newer one comes with a later pull). A
    // fully refreshed table and the index builds of a table that held rows are never cut. The
    // apply stops where it is when the mirror is emptied meanwhile. A private in-memory
    // database has no second connection: there the apply runs at once on the caller's thread.
    QCoro::Task<int> applyStagedPullInBackground(QSet<QString> tables, std::optional<qint64> dropsUpTo = std::nullopt);
    // Read before the stage is applied: the names of the customers the staged rows bring back,
    // in stage order. Each is deleted in the local copy, while its staged server copy is not
    // deleted and owes (a credit sale or an added debt reached it after the deletion).
    QStringList stagedCustomersBroughtBack();
    // Read before the stage is applied, on the pull's own connection (a worker thread but for a
    // private in-memory database): whether a staged row names a shop other than shop. The
    // pages come from whatever the member could read as they were fetched; a member moved to
    // another shop and back during one pull reads the other shop's rows in between.
    QCoro::Task<bool> stageHoldsAnotherShop(QString shop);

    // The statements that create the schema, in order (all "IF NOT EXISTS").
    static QStringList schemaStatements();

private:
    struct PullLink;
    struct AppliedPull;
    struct WriteTurn;
    class ApplyTurns;
    void _open();
    void _openFile();
    // The connection that holds the pull stage (the pull's own; the only one for a private
    // in-memory database), given to work while no worker's apply uses it.
    template <typename Work>
    auto _withStage(Work work);
    std::shared_ptr<PullLink> _pullLink();
    // turn: the apply lets the UI connection's writes through as they wait (none: one
    // transaction); emptiedAtStart is the turn's emptied count when the apply was asked for.
    static AppliedPull _applyStaged(SqliteDb& db, const QSet<QString>& tables, qint64 dropLimit,
                                    WriteTurn* turn = nullptr, quint64 emptiedAtStart = 0);
    // The busy handler of this connection: waits for the pull's write, and tells the pull that
    // a write waits (see applyStagedPullInBackground).
    static int _busyWait(void* turn, int tries);
    void _noteWritten(const QString& table, const QSet<QString>& keys);
    WriteTurn& _turn();  // made on first use, whichever constructor made this
    static void _announce(const AppliedPull& applied);
    static void _createSchema(SqliteDb& db);
    static void _upgradeSchema(SqliteDb& db);
    static void _emptyMirror(SqliteDb& db);
    static void _prepareOutboxIds(SqliteDb& db);
    static void _checkConditionColumns(const SyncTable& table, const QJsonObject& conditions);
    static void writeDocs(SqliteDb& db, const SyncTable& table, const QList<QByteArray>& docs, int* written);
    static void stagePageOn(SqliteDb& db, const QString& table, const PulledPage& page);

    QString m_path;
    // Shared by the UI connection (its busy handler's context) and a worker's apply: declared
    // before the connections, so it is gone only after them.
    std::shared_ptr<WriteTurn> m_turn;
    std::unique_ptr<SqliteDb> m_db;
    std::shared_ptr<PullLink> m_pull;  // opened with the first staging, closed with the database
    quint64 m_openGeneration = 0;
};
