#include "data/local_db.h"

#include "ground/row_value.h"

#include "data/doc_fields.h"
#include "data/local_db_recovery.h"
#include "data/local_query.h"
#include "data/sqlite_damage.h"
#include "data/sqlite_error.h"
#include "data/sqlite_transaction.h"
#include "data/table_changes.h"
#include "ground/background_run.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "platform/owner_only_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStandardPaths>
#include <QTimeZone>

#include <cmath>
#include <exception>
#include <limits>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

const QString LocalDb::kFileName = QStringLiteral("tolvane_offline.db");
const QString LocalDb::kIssuedReceiptsKey = QStringLiteral("receipt_numbers_issued");

namespace {

// The next write to send is found in queue order among the waiting ones, without reading and
// sorting the whole queue for every write sent.
QString outboxNextIndexSql()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS idx_outbox_next ON _outbox (status, seq, created_at)");
}

const QString kMemoryPath = QStringLiteral(":memory:");
constexpr int kCacheKiB = 32768;
// The write-ahead log is written back into the file every 1000 pages (16 MiB of 16 KiB pages), and
// once written back it is cut to this size whenever it had grown past it (a whole pull or a large
// import is one transaction, which the log must hold until it commits).
constexpr int kCheckpointPages = 1000;
constexpr qint64 kLogLimitBytes = 32LL * 1024 * 1024;
constexpr qint64 kBulkIndexThreshold = 5000;
constexpr int kAnalysisRows = 400;
constexpr int kSortThreads = 4;
constexpr int kPageBytes = 16384;
constexpr int kStagePageBytes = 32768;
// A write waits this long for the other connection's write to end: a large shop's first pull is
// applied in one transaction on the pull's connection, and a sale written meanwhile must wait
// for it rather than fail.
constexpr int kWriteWaitMs = 2 * 60 * 1000;

// The settings every connection to the file works with (the page size aside, which only the
// first connection to a new file sets).
void configureLocalConnection(SqliteDb& db)
{
    db.setBusyTimeout(kWriteWaitMs);
    // Write-ahead logging: one sync per commit and readers never blocked; ignored where
    // the file system cannot do it.
    try {
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    } catch (const SqliteError&) {
    }
    // The log is written back as it grows and never stays larger than the limit once it has
    // been: without the limit SQLite reuses a grown log from its start but keeps the file at
    // its largest (hundreds of MB after one big import in a large shop). The log is cut only
    // by a connection that writes it, after it has been written back; the file itself is never
    // cut (no vacuum).
    db.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kCheckpointPages));
    db.exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kLogLimitBytes));
    // A page cache large enough for a big pull's index updates (the default is 2 MB). No
    // memory map of the file: every page a read touched would stay mapped, and a big shop's
    // whole catalogue read would hold most of the file in the app's memory beside the items.
    db.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kCacheKiB));
    db.exec(QStringLiteral("PRAGMA mmap_size = 0"));
    // Table statistics are gathered from a sample of each index, so refreshing them after a
    // large pull stays quick.
    db.exec(QStringLiteral("PRAGMA analysis_limit = %1").arg(kAnalysisRows));
    // Large sorts (the index builds after a first pull) may use helper threads.
    db.exec(QStringLiteral("PRAGMA threads = %1").arg(kSortThreads));
}

// The pull stage's table; with "TEMP" the connection's own copy.
QString pullStageSql(const QString& kind)
{
    return QStringLiteral("CREATE %1TABLE IF NOT EXISTS _pull_stage (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "table_name TEXT NOT NULL, doc TEXT NOT NULL)")
        .arg(kind.isEmpty() ? QString() : kind + QLatin1Char(' '));
}

// The pull stage as a temporary table of the connection, shadowing the file's own.
void createTempPullStage(SqliteDb& db)
{
    db.exec(QStringLiteral("PRAGMA temp.page_size = %1").arg(kStagePageBytes));
    db.exec(pullStageSql(QStringLiteral("TEMP")));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.idx_pull_stage_table ON _pull_stage (table_name, seq)"));
}

// The SQLite columns of a mirrored table before "doc": its promoted columns, led by the key
// as text when the key itself is not promoted.
QList<SyncColumn> storageColumns(const SyncTable& table)
{
    QList<SyncColumn> columns = table.columns;
    if (!table.isPromoted(table.pk))
        columns.prepend(SyncColumn{table.pk, ColType::text});
    return columns;
}

QString upsertSql(const SyncTable& table)
{
    QStringList names;
    QStringList marks;
    for (const SyncColumn& c : storageColumns(table)) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    names << QStringLiteral("doc");
    marks << QStringLiteral("?");
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(table.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// The indexes of a mirrored table (name, columns): one per promoted column but the key, in
// column order, then the composite ones.
QList<std::pair<QString, QStringList>> mirrorIndexes(const SyncTable& table)
{
    static const QList<std::pair<QString, QStringList>> kComposite = {
        {QStringLiteral("stock_movements"), {QStringLiteral("item_id"), QStringLiteral("direction")}},
        {QStringLiteral("stock_movements"), {QStringLiteral("moved_at"), QStringLiteral("reason")}},
        {QStringLiteral("items"), {QStringLiteral("is_deleted"), QStringLiteral("name_mm")}},
    };
    QList<std::pair<QString, QStringList>> indexes;
    for (const SyncColumn& c : table.columns) {
        if (c.name != table.pk)
            indexes.append({QStringLiteral("idx_%1_%2").arg(table.name, c.name), {c.name}});
    }
    for (const auto& [tableName, columns] : kComposite) {
        if (tableName == table.name)
            indexes.append({QStringLiteral("idx_%1_%2").arg(table.name, columns.join(QLatin1Char('_'))), columns});
    }
    return indexes;
}

QString deleteByKeySql(const SyncTable& table)
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table.name, table.pk);
}

// Adds the values the row with that key holds in the table's foreign-key columns (column to
// values) to refs. Read before the row is deleted: a deleted movement still tells its item.
void addRefsOfRow(SqliteDb& db, const SyncTable& table, const QString& key, QHash<QString, QSet<QString>>& refs)
{
    if (table.foreignKeys.isEmpty())
        return;
    QStringList columns;
    for (const auto& [column, referred] : table.foreignKeys)
        columns << column;
    auto statement = db.cached(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(QStringLiteral(", ")), table.name, table.pk));
    statement->bind(1, key);
    if (statement->step()) {
        for (int i = 0; i < columns.size(); ++i) {
            if (statement->isNull(i))
                continue;
            const QString value = statement->columnText(i);
            if (!value.isEmpty())
                refs[columns.at(i)].insert(value);
        }
    }
    statement->reset();
}

// " col1 = ? AND col2 = ?" for the conditions' columns (checked promoted by the caller).
QString whereClause(const QJsonObject& conditions)
{
    QStringList parts;
    for (auto it = conditions.begin(); it != conditions.end(); ++it)
        parts << it.key() + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

bool isAbsent(const QJsonValue& value) { return value.isNull() || value.isUndefined(); }

// The text form of a JSON value: strings as they are, numbers without a needless ".0",
// flags as "true"/"false", lists and maps as compact JSON.
QString textOf(const QJsonValue& value) { return RowValue::text(value); }

// Typed digits: Myanmar digits read as ASCII ones, surrounding white space ignored.
std::optional<double> parseNumber(const QString& text)
{
    QString normalised = text.trimmed();
    for (QChar& c : normalised) {
        if (c.unicode() >= 0x1040 && c.unicode() <= 0x1049)
            c = QChar(u'0' + (c.unicode() - 0x1040));
    }
    bool ok = false;
    const double d = normalised.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// True when an ISO-8601 text names its zone ("Z" or an offset after the time).
bool hasZone(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.size() <= 10)
        return false;  // a date alone
    const QStringView time = t.mid(11);
    for (const QChar c : time) {
        if (c == u'Z' || c == u'z' || c == u'+' || c == u'-')
            return true;
    }
    return false;
}

// Milliseconds since the epoch of an ISO-8601 text; a text without a zone is local time.
std::optional<qint64> parseTimestampMs(QStringView text)
{
    const auto micros = IsoTime::parseMicros(text);
    if (!micros)
        return std::nullopt;
    const qint64 ms = floorDiv(*micros, 1000);
    if (hasZone(text))
        return ms;
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    return local.isValid() ? std::optional<qint64>(local.toMSecsSinceEpoch()) : std::nullopt;
}

Row decodeDoc(const QByteArray& doc) { return QJsonDocument::fromJson(doc).object(); }

QByteArray encodeDoc(const Row& row) { return QJsonDocument(row).toJson(QJsonDocument::Compact); }

// Binds a row's storage columns (1..n) and its doc (n+1). A row without a key cannot be kept:
// SQLite would accept NULL keys and pile up rows that nothing can address.
void bindRow(SqliteStatement& statement, const SyncTable& table, const QList<SyncColumn>& columns, const Row& row,
             const QByteArray& doc)
{
    int index = 1;
    for (const SyncColumn& c : columns) {
        SqlValue value;
        try {
            value = LocalDb::encodeValue(c.type, row.value(c.name));
        } catch (const ArgumentError& e) {
            throw ArgumentError(QStringLiteral("%1.%2: %3").arg(table.name, c.name, e.message()));
        }
        if (c.name == table.pk && isSqlNull(value))  // the key is a text column: NULL only when absent
            throw ArgumentError(QStringLiteral("A row of \"%1\" has no \"%2\"").arg(table.name, table.pk));
        statement.bind(index++, value);
    }
    statement.bindUtf8Text(index, doc);
}

// True when QString::fromUtf8 reads the bytes into a text whose toUtf8 gives them back: valid
// UTF-8 that does not open with a byte-order mark (the decoder drops one there).
bool localDbUtf8RoundTrips(QByteArrayView bytes)
{
    return QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF");
}

bool localDbIsAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// ASCII text equal to a lower-case word when its letters are lowered.
bool localDbIsWord(QByteArrayView text, QByteArrayView lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

// Writes row documents (JSON text, as staged) into a mirrored table, insert or replace, with one
// prepared statement. The promoted fields are read out of the text without decoding the rest;
// a field whose stored value its bytes give directly (a text column's plain UTF-8, a time or a
// flag in ASCII) is bound from them, any other goes through encodeValue as decoded. Either way
// the stored values are those of the decoded row, and the text itself is stored unchanged.
class LocalDbDocWriter {
public:
    LocalDbDocWriter(SqliteDb& db, const SyncTable& table)
        : m_table(table), m_columns(storageColumns(table)), m_fields(namesOf(m_columns))
    {
        m_keyAt = m_fields.names().indexOf(table.pk);
        m_statement = db.cached(upsertSql(table));
    }

    // False when the document has no key (or is no JSON object): a row that cannot be
    // addressed is left out. The fields are bound as views into doc, which the statement holds
    // until it has run.
    // A row whose key is in skip is left out too.
    bool write(const QByteArray& doc, const QSet<QString>* skip = nullptr)
    {
        SqliteStatement& statement = *m_statement;
        if (m_fields.locate(doc.data(), doc.size(), m_located)) {
            const DocFields::Field& key = m_located.at(m_keyAt);
            if (key.kind == DocFields::Field::Kind::absent
                || (key.kind == DocFields::Field::Kind::value && isAbsent(key.value)))
                return false;
            if (skip) {
                const QString text = key.kind == DocFields::Field::Kind::text
                                         ? QString::fromUtf8(doc.constData() + key.begin, key.end - key.begin)
                                         : textOf(key.value);
                if (skip->contains(text))
                    return false;
            }
            for (int i = 0; i < m_located.size(); ++i) {
                const DocFields::Field& field = m_located.at(i);
                switch (field.kind) {
                case DocFields::Field::Kind::absent:
                    statement.bindNull(i + 1);
                    break;
                case DocFields::Field::Kind::value:
                    bindDecoded(i, field.value);
                    break;
                case DocFields::Field::Kind::text:
                    bindText(i, doc, field.begin, field.end);
                    break;
                }
            }
        } else {
            m_fields.read(doc.data(), doc.size(), m_values);
            if (isAbsent(m_values.at(m_keyAt)))
                return false;
            if (skip && skip->contains(textOf(m_values.at(m_keyAt))))
                return false;
            for (int i = 0; i < m_values.size(); ++i)
                bindDecoded(i, m_values.at(i));
        }
        statement.bindUtf8Text(int(m_columns.size()) + 1, doc);
        statement.run();
        statement.reset();
        return true;
    }

private:
    static QStringList namesOf(const QList<SyncColumn>& columns)
    {
        QStringList names;
        for (const SyncColumn& c : columns)
            names << c.name;
        return names;
    }

    void bindDecoded(int i, const QJsonValue& value)
    {
        SqlValue stored;
        try {
            stored = LocalDb::encodeValue(m_columns.at(i).type, value);
        } catch (const ArgumentError& e) {
            throw ArgumentError(QStringLiteral("%1.%2: %3").arg(m_table.name, m_columns.at(i).name, e.message()));
        }
        m_statement->bind(i + 1, stored);
    }

    // A field holding a JSON text without escapes (doc's bytes from begin to end); decoded it
    // would be QString::fromUtf8 of them.
    void bindText(int i, const QByteArray& doc, qsizetype begin, qsizetype end)
    {
        const QByteArrayView text(doc.constData() + begin, end - begin);
        constexpr qsizetype kLongestStamp = 64;
        SqliteStatement& statement = *m_statement;
        switch (m_columns.at(i).type) {
        case ColType::text:
            if (localDbUtf8RoundTrips(text)) {
                statement.bindUtf8Text(i + 1, QByteArray::fromRawData(text.data(), text.size()));
                return;
            }
            break;
        case ColType::timestamp:
            if (text.size() <= kLongestStamp && localDbIsAscii(text)) {
                char16_t wide[kLongestStamp];
                for (qsizetype k = 0; k < text.size(); ++k)
                    wide[k] = char16_t(static_cast<unsigned char>(text[k]));
                if (const auto ms = parseTimestampMs(QStringView(wide, text.size())))
                    statement.bind(i + 1, *ms);
                else
                    statement.bindNull(i + 1);
                return;
            }
            break;
        case ColType::boolean:
            if (localDbIsAscii(text)) {
                if (localDbIsWord(text, "true") || text == "1")
                    statement.bind(i + 1, qint64(1));
                else if (localDbIsWord(text, "false") || text == "0")
                    statement.bind(i + 1, qint64(0));
                else
                    statement.bindNull(i + 1);
                return;
            }
            break;
        case ColType::number:
            break;
        }
        bindDecoded(i, QJsonValue(QString::fromUtf8(text.data(), text.size())));
    }

    const SyncTable& m_table;
    const QList<SyncColumn> m_columns;
    const DocFields m_fields;
    qsizetype m_keyAt = -1;
    std::shared_ptr<SqliteStatement> m_statement;
    QList<DocFields::Field> m_located;
    QList<QJsonValue> m_values;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and schema

namespace {
thread_local LocalDb* threadDb = nullptr;
}  // namespace

LocalDb& LocalDb::instance()
{
    if (threadDb)
        return *threadDb;
    static LocalDb db;
    return db;
}

void LocalDb::_useOnThisThread(LocalDb* db) { threadDb = db; }

// The pull's own connection to the file and its stage. Whoever uses the connection holds the
// lock: the UI thread while it stages, a worker while it applies.
struct LocalDb::PullLink {
    std::mutex lock;
    SqliteDb db;
};

// How the counter's writes (this connection's) and a worker's apply (the pull's connection's)
// share the file's one write lock.
struct LocalDb::WriteTurn {
    std::atomic<bool> waiting{false};   // a write of the UI connection waits for the lock
    std::atomic<quint64> emptied{0};    // raised whenever the mirror is emptied
    std::chrono::steady_clock::time_point waitingSince;  // the UI thread's own
    std::mutex lock;                    // guards what follows
    bool applying = false;
    QHash<QString, QSet<QString>> written;  // rows the UI connection wrote during the apply, by table
};

// The transactions of one apply: one, unless a write of the UI connection waits for the lock.
// At each place where the apply may be cut, that write is let through: what the apply wrote
// so far is committed, the write takes the lock, and the apply goes on in a new transaction
// once it has ended. Each new transaction takes note of the rows the UI connection has written
// meanwhile, which the apply then leaves alone, and of a mirror emptied meanwhile, which ends
// the apply.
class LocalDb::ApplyTurns {
public:
    ApplyTurns(SqliteDb& db, WriteTurn* turn, quint64 emptiedAtStart)
        : m_db(db), m_turn(turn), m_emptiedAtStart(emptiedAtStart)
    {
        begin();
    }

    // The mirror was emptied since the apply began: nothing more may be written.
    bool stopped() const { return m_stopped; }

    // A place where the apply may be cut.
    void mayHandOver()
    {
        if (!m_turn || !m_turn->waiting.load())
            return;
        m_transaction->commit();
        m_transaction.reset();
        m_turn->waiting.store(false);
        // The waiting write polls every millisecond: it takes the lock meanwhile, and this
        // connection's own wait then lasts until that write has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(kHandOverMs));
        begin();
    }

    void commit() { m_transaction->commit(); }

    // The rows of the table the UI connection wrote during the apply; null when none.
    const QSet<QString>* writtenOf(const QString& table) const
    {
        const auto it = m_written.constFind(table);
        return it == m_written.constEnd() || it->isEmpty() ? nullptr : &*it;
    }

private:
    static constexpr int kHandOverMs = 3;

    void begin()
    {
        m_transaction.emplace(m_db, SqliteTransaction::Mode::immediate);
        if (!m_turn)
            return;
        if (m_turn->emptied.load() != m_emptiedAtStart)
            m_stopped = true;
        const std::lock_guard<std::mutex> hold(m_turn->lock);
        m_written = m_turn->written;
    }

    SqliteDb& m_db;
    WriteTurn* m_turn;
    quint64 m_emptiedAtStart;
    std::optional<SqliteTransaction> m_transaction;
    QHash<QString, QSet<QString>> m_written;
    bool m_stopped = false;
};

// What an apply wrote, for the announcement after it has committed.
struct LocalDb::AppliedPull {
    int written = 0;
    QSet<QString> touched;                      // tables changed whole
    QHash<QString, QSet<QString>> touchedKeys;  // and the rows, where a table changed row by row
    QHash<QString, QSet<QString>> droppedKeys;  // the rows deleted by key, by table
    QHash<QString, QHash<QString, QSet<QString>>> droppedRefs;  // what they referred to (see addRefsOfRow)
    std::exception_ptr failure;                 // set when the apply failed and was rolled back
    bool stopped = false;                       // the mirror was emptied meanwhile: nothing to announce
};

LocalDb::LocalDb(QString path) : m_path(std::move(path)) {}

LocalDb::LocalDb(std::unique_ptr<SqliteDb> connection, QString path) : m_path(std::move(path)), m_db(std::move(connection)) {}

LocalDb::WriteTurn& LocalDb::_turn()
{
    if (!m_turn)
        m_turn = std::make_shared<WriteTurn>();
    return *m_turn;
}

int LocalDb::_busyWait(void* context, int tries)
{
    auto* turn = static_cast<WriteTurn*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        turn->waitingSince = now;
    if (now - turn->waitingSince >= std::chrono::milliseconds(kWriteWaitMs))
        return 0;
    turn->waiting.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

void LocalDb::_noteWritten(const QString& table, const QSet<QString>& keys)
{
    WriteTurn& turn = _turn();
    const std::lock_guard<std::mutex> hold(turn.lock);
    if (turn.applying)
        turn.written[table].unite(keys);
}

QString LocalDb::defaultPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(kFileName);
}

QString LocalDb::path() const { return m_path.isEmpty() ? defaultPath() : m_path; }

void LocalDb::setPath(const QString& path)
{
    close();
    m_path = path;
}

void LocalDb::close()
{
    // A worker's apply keeps its own hold of the pull's connection until it ends.
    m_pull.reset();
    m_db.reset();
}

void LocalDb::init() { _database(); }

SqliteDb& LocalDb::_database()
{
    if (!m_db)
        _open();
    return *m_db;
}

std::shared_ptr<LocalDb::PullLink> LocalDb::_pullLink()
{
    _database();  // the file and its schema first
    if (!m_pull) {
        auto link = std::make_shared<PullLink>();
        link->db.open(path());
        installLocalQueryFunctions(link->db);
        configureLocalConnection(link->db);
        createTempPullStage(link->db);
        m_pull = std::move(link);
    }
    return m_pull;
}

template <typename Work>
auto LocalDb::_withStage(Work work)
{
    if (path() == kMemoryPath)
        return work(_database());
    const std::shared_ptr<PullLink> link = _pullLink();
    const std::lock_guard<std::mutex> hold(link->lock);
    return work(link->db);
}

void LocalDb::_onPullConnection(const std::function<void(SqliteDb&)>& work)
{
    _withStage([&work](SqliteDb& db) { work(db); });
}

void LocalDb::_open()
{
    const QString file = path();
    const bool checked = file != kMemoryPath && !LocalDbRecovery::isRecovering();
    if (checked && LocalDbRecovery::needsRecoveryBeforeOpen(file) && LocalDbRecovery::recover(*this))
        return;
    try {
        _openFile();
    } catch (const SqliteError& e) {
        // A file SQLite cannot read as a database, or whose schema is damaged, is set aside and a
        // new one made; any other failure (a full disk, a lock) is the caller's.
        if (!checked || !SqliteDamage::isDamage(e.extendedCode()) || !LocalDbRecovery::recover(*this))
            throw;
    }
}

void LocalDb::_openFile()
{
    const QString file = path();
    if (file != kMemoryPath) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!QDir().mkpath(folder))
            throw StateError(QStringLiteral("Cannot create the folder of the local database: ") + folder);
        // The shop's data: no other user of the computer may read it (its side files follow).
        OwnerOnlyFile::prepareDatabase(file);
    }
    auto db = std::make_unique<SqliteDb>(file);  // a failed open leaves m_db empty: the next use retries
    try {
        installLocalQueryFunctions(*db);
        // A new file gets 16 KiB pages (before anything is written, so before the log mode): a
        // first pull reads every mirrored row back once per index it builds, and in a quarter
        // of the pages. A file made with other pages keeps them.
        db->exec(QStringLiteral("PRAGMA page_size = %1").arg(kPageBytes));
        configureLocalConnection(*db);
        db->setBusyHandler(&LocalDb::_busyWait, &_turn());
        const int version = db->userVersion();
        if (version != kSchemaVersion) {
            SqliteTransaction transaction(*db, SqliteTransaction::Mode::exclusive);
            if (version == 0) {
                _createSchema(*db);
            } else if (version < kSchemaVersion) {
                _upgradeSchema(*db);
                _createSchema(*db);
                _emptyMirror(*db);
            }
            // A newer file keeps its tables; only its stored version is set back.
            db->setUserVersion(kSchemaVersion);
            transaction.commit();
        }
        _prepareOutboxIds(*db);
        // A file of this version made before the index existed gets it here, once.
        db->exec(outboxNextIndexSql());
        // The pull stage is scratch space of a connection: every pull empties it before it
        // fetches, and a pull cut short by a crash starts over. So the stage that every statement
        // reads and writes is a temporary table of the same shape, which shadows the file's own:
        // a first pull's rows are not written through the log into the file, checkpointed, and
        // deleted again. SQLite keeps it in a scratch file of its own beyond a small cache, so a
        // large pull is not held in memory. (The file's table stays, empty, as the schema says.)
        // Large pages for that scratch file: a pull's rows are written, read back and deleted
        // there in one sweep each, and every page of it is a system call.
        // A file's stage is on the pull's own connection (opened with the first staging), so
        // this connection's own stays empty there.
        createTempPullStage(*db);
        db->exec(QStringLiteral("DELETE FROM main._pull_stage"));
    } catch (...) {
        db->close();
        throw;
    }
    static quint64 openings = 0;
    m_openGeneration = ++openings;
    m_db = std::move(db);
}

QStringList LocalDb::schemaStatements()
{
    QStringList statements;
    for (const SyncTable& table : kSyncTables) {
        QStringList definitions;
        if (!table.isPromoted(table.pk))
            definitions << table.pk + QStringLiteral(" TEXT PRIMARY KEY");
        for (const SyncColumn& c : table.columns) {
            QString definition = c.name + QLatin1Char(' ') + sqliteTypeOf(c.type);
            if (c.name == table.pk)
                definition += QStringLiteral(" PRIMARY KEY");
            definitions << definition;
        }
        definitions << QStringLiteral("doc TEXT NOT NULL");
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                          .arg(table.name, definitions.join(QStringLiteral(", ")));
        for (const auto& [name, columns] : mirrorIndexes(table))
            statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                              .arg(name, table.name, columns.join(QStringLiteral(", ")));
    }
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS _sync_meta (key TEXT PRIMARY KEY, value TEXT)")
               << QStringLiteral("CREATE TABLE IF NOT EXISTS _outbox (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                                 "payload TEXT NOT NULL, created_at INTEGER NOT NULL, status TEXT NOT NULL DEFAULT "
                                 "'pending', attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, last_attempt_at "
                                 "INTEGER, shop_id TEXT, seq INTEGER NOT NULL DEFAULT 0)")
               << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_outbox_created ON _outbox (created_at)")
               << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_outbox_seq ON _outbox (seq)")
               << outboxNextIndexSql()
               << QStringLiteral("CREATE TABLE IF NOT EXISTS _pending_drops (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "table_name TEXT NOT NULL, pk TEXT NOT NULL)")
               << pullStageSql(QString())
               << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_pull_stage_table ON _pull_stage (table_name, seq)")
               << QStringLiteral("CREATE TABLE IF NOT EXISTS _local_photos (item_id TEXT PRIMARY KEY, shop_id TEXT "
                                 "NOT NULL, file_name TEXT NOT NULL, taken_at INTEGER NOT NULL, cloud_path TEXT, "
                                 "pending_upload INTEGER NOT NULL DEFAULT 0)")
               << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_local_photos_pending ON _local_photos (shop_id, "
                                 "pending_upload)")
               << QStringLiteral("CREATE TABLE IF NOT EXISTS _id_map (local_id TEXT PRIMARY KEY, table_name TEXT NOT "
                                 "NULL, server_id TEXT NOT NULL, created_at INTEGER NOT NULL)");
    return statements;
}

void LocalDb::_createSchema(SqliteDb& db)
{
    for (const QString& statement : schemaStatements())
        db.exec(statement);
}

void LocalDb::_upgradeSchema(SqliteDb& db)
{
    for (const SyncTable& table : kSyncTables) {
        const QStringList existing = db.tableColumns(table.name);
        if (existing.isEmpty())
            continue;  // not created yet: the creation step makes it whole
        for (const SyncColumn& c : table.columns) {
            if (!existing.contains(c.name))
                db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table.name, c.name, sqliteTypeOf(c.type)));
        }
    }
    // Queued writes keep their shop and their order. A file that never had an outbox gets a
    // fresh one from the creation step.
    const QStringList outbox = db.tableColumns(QStringLiteral("_outbox"));
    if (outbox.isEmpty())
        return;
    if (!outbox.contains(QStringLiteral("shop_id"))) {
        db.exec(QStringLiteral("ALTER TABLE _outbox ADD COLUMN shop_id TEXT"));
        if (db.tableExists(QStringLiteral("_sync_meta")))
            db.exec(QStringLiteral("UPDATE _outbox SET shop_id = (SELECT value FROM _sync_meta WHERE key = 'shop_id') "
                                   "WHERE shop_id IS NULL"));
    }
    if (!outbox.contains(QStringLiteral("seq"))) {
        db.exec(QStringLiteral("ALTER TABLE _outbox ADD COLUMN seq INTEGER NOT NULL DEFAULT 0"));
        db.exec(QStringLiteral("UPDATE _outbox SET seq = rowid WHERE seq = 0"));
    }
}

// The device-made ids ("local:...") that each queued write names, anywhere in its payload (as a
// value or as a key), kept beside the queue by triggers on every insert, payload change and
// delete of a queued write, whoever makes it. An id remap then finds the writes that name an id
// through this index instead of searching every waiting payload, so a push costs the same per
// write however long the queue. A file made before the table gets it filled once from the writes
// already waiting.
void LocalDb::_prepareOutboxIds(SqliteDb& db)
{
    if (db.tableExists(QStringLiteral("_outbox_ids")))
        return;
    // The pairs (local id, op id) of the writes read from source (FROM ...): each text value and
    // each key of a write's payload that is a device-made id. A payload that is no JSON names
    // nothing (and never stops the write that stores it).
    const auto named = [](const QString& source, const QString& opId, const QString& payload) {
        const QString json = QStringLiteral("CASE WHEN json_valid(%1) THEN %1 ELSE '{}' END").arg(payload);
        return QStringLiteral("SELECT t.value, %2 FROM %1json_tree(%3) t WHERE t.type = 'text' AND substr(t.value, 1, 6) = 'local:' "
                              "UNION SELECT t.key, %2 FROM %1json_tree(%3) t WHERE typeof(t.key) = 'text' "
                              "AND substr(t.key, 1, 6) = 'local:'")
            .arg(source, opId, json);
    };
    const QString index = QStringLiteral("DELETE FROM _outbox_ids WHERE op_id = NEW.id; "
                                         "INSERT OR IGNORE INTO _outbox_ids (local_id, op_id) %1;")
                              .arg(named(QString(), QStringLiteral("NEW.id"), QStringLiteral("NEW.payload")));
    SqliteTransaction transaction(db);
    db.exec(QStringLiteral("CREATE TABLE _outbox_ids (local_id TEXT NOT NULL, op_id TEXT NOT NULL, "
                           "PRIMARY KEY (local_id, op_id)) WITHOUT ROWID"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_outbox_ids_op ON _outbox_ids (op_id)"));
    // A replaced write (INSERT OR REPLACE under the same id) fires no delete trigger: the insert
    // clears the id's old rows itself.
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS _outbox_ids_insert AFTER INSERT ON _outbox BEGIN %1 END").arg(index));
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS _outbox_ids_update AFTER UPDATE OF id, payload ON _outbox BEGIN "
                           "DELETE FROM _outbox_ids WHERE op_id = OLD.id; %1 END")
                .arg(index));
    db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS _outbox_ids_delete AFTER DELETE ON _outbox BEGIN "
                           "DELETE FROM _outbox_ids WHERE op_id = OLD.id; END"));
    if (db.tableExists(QStringLiteral("_outbox")))
        db.exec(QStringLiteral("INSERT OR IGNORE INTO _outbox_ids (local_id, op_id) ")
                + named(QStringLiteral("_outbox o, "), QStringLiteral("o.id"), QStringLiteral("o.payload")));
    transaction.commit();
}

void LocalDb::_emptyMirror(SqliteDb& db)
{
    SqliteTransaction transaction(db);
    for (const SyncTable& table : kSyncTables)
        db.exec(QStringLiteral("DELETE FROM ") + table.name);
    db.exec(QStringLiteral("DELETE FROM _sync_meta WHERE key NOT IN ('shop_id', ?)"), {kIssuedReceiptsKey});
    db.exec(QStringLiteral("DELETE FROM _pull_stage"));
    db.exec(QStringLiteral("DELETE FROM _pending_drops"));
    transaction.commit();
}

void LocalDb::clearMirror()
{
    ++_turn().emptied;  // an apply under way stops at its next turn
    _emptyMirror(_database());
    clearPullStage();
    QSet<QString> tables;
    for (const SyncTable& table : kSyncTables)
        tables.insert(table.name);
    TableChanges::note(tables);
}

// ---------------------------------------------------------------------------------------------
// Receipt numbers

QStringList LocalDb::receiptNumbersStartingWith(const QString& prefix)
{
    // The prefix followed by a digit: from prefix + "0" up to, not including, prefix + ":".
    // A sale write's payload holds its number as written, so only payloads that hold the prefix
    // are decoded.
    SqliteStatement statement = _database().prepare(QStringLiteral(
        "SELECT receipt_no FROM sales_receipts WHERE receipt_no >= ?1 AND receipt_no < ?2 "
        "UNION SELECT n FROM (SELECT json_extract(payload, '$.receipt_no') AS n FROM _outbox "
        "WHERE kind = 'checkout' AND instr(payload, ?3) > 0) WHERE n >= ?1 AND n < ?2"));
    statement.bind(1, prefix + QLatin1Char('0')).bind(2, prefix + QLatin1Char(':')).bind(3, prefix);
    QStringList numbers;
    while (statement.step())
        numbers << statement.columnText(0);
    return numbers;
}

// ---------------------------------------------------------------------------------------------
// Metadata

std::optional<QString> LocalDb::getMeta(const QString& key)
{
    auto statement = _database().cached(QStringLiteral("SELECT value FROM _sync_meta WHERE key = ? LIMIT 1"));
    statement->bind(1, key);
    std::optional<QString> value;
    if (statement->step() && !statement->isNull(0))
        value = statement->columnText(0);
    // Ended at once: a kept statement left on its row holds a read open, and while it stays
    // open the log is never written back into the file, so it grows with every later write.
    statement->reset();
    return value;
}

void LocalDb::setMeta(const QString& key, const std::optional<QString>& value)
{
    SqliteDb& db = _database();
    if (!value) {
        auto statement = db.cached(QStringLiteral("DELETE FROM _sync_meta WHERE key = ?"));
        statement->bind(1, key).run();
        return;
    }
    auto statement = db.cached(QStringLiteral("INSERT OR REPLACE INTO _sync_meta (key, value) VALUES (?, ?)"));
    statement->bind(1, key).bind(2, *value).run();
}

// ---------------------------------------------------------------------------------------------
// Row codec and row operations

SqlValue LocalDb::encodeValue(ColType type, const QJsonValue& value)
{
    if (isAbsent(value))
        return std::monostate{};
    switch (type) {
    case ColType::text:
        return textOf(value);
    case ColType::number: {
        if (value.isDouble())
            return value.toDouble();
        const QString text = textOf(value);
        if (const auto d = parseNumber(text))
            return *d;
        throw ArgumentError(QStringLiteral("\"%1\" is not a number").arg(text));
    }
    case ColType::boolean: {
        if (value.isBool())
            return qint64(value.toBool() ? 1 : 0);
        const QString text = textOf(value).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return qint64(1);
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return qint64(0);
        return std::monostate{};
    }
    case ColType::timestamp: {
        if (value.isDouble()) {
            const double ms = value.toDouble();
            if (!std::isfinite(ms) || std::fabs(ms) > 9.0e18)
                return std::monostate{};
            return qint64(ms);  // cut toward zero
        }
        if (value.isString()) {
            if (const auto ms = parseTimestampMs(value.toString()))
                return *ms;
        }
        return std::monostate{};
    }
    }
    return std::monostate{};
}

std::optional<Row> LocalDb::readRow(const QString& table, const QString& key)
{
    const SyncTable* t = findSyncTable(table);
    if (!t)
        return std::nullopt;
    auto statement = _database().cached(QStringLiteral("SELECT doc FROM %1 WHERE %2 = ? LIMIT 1").arg(t->name, t->pk));
    statement->bind(1, key);
    std::optional<Row> row;
    if (statement->step())
        row = decodeDoc(statement->columnUtf8(0));
    statement->reset();  // no read left open (see getMeta)
    return row;
}

QHash<QString, Row> LocalDb::readRows(const QString& table, const QSet<QString>& keys)
{
    QHash<QString, Row> rows;
    const SyncTable* t = findSyncTable(table);
    if (!t || keys.isEmpty())
        return rows;
    // The keys go in as one bound JSON array, whatever their number.
    QJsonArray list;
    for (const QString& key : keys)
        list.append(key);
    auto statement = _database().cached(
        QStringLiteral("SELECT %2, doc FROM %1 WHERE %2 IN (SELECT value FROM json_each(?))").arg(t->name, t->pk));
    statement->bind(1, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    rows.reserve(keys.size());
    while (statement->step())
        rows.insert(statement->columnText(0), decodeDoc(statement->columnUtf8(1)));
    statement->reset();  // no read left open (see getMeta)
    return rows;
}

void LocalDb::upsertRows(const QString& table, const Rows& rows)
{
    const SyncTable* t = findSyncTable(table);
    if (!t || rows.isEmpty())
        return;
    SqliteDb& db = _database();
    const QList<SyncColumn> columns = storageColumns(*t);
    QSet<QString> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows)
        keys.insert(RowValue::text(row.value(t->pk)));
    _noteWritten(t->name, keys);  // before the write: an apply under way leaves them alone
    SqliteTransaction transaction(db);
    auto statement = db.cached(upsertSql(*t));
    for (const Row& row : rows) {
        bindRow(*statement, *t, columns, row, encodeDoc(row));
        statement->run();
        statement->reset();
    }
    transaction.commit();
    TableChanges::noteRows(t->name, keys);
}

void LocalDb::insertLocalRow(const QString& table, const Row& row) { upsertRows(table, {row}); }

void LocalDb::deleteLocalRow(const QString& table, const QString& key)
{
    const SyncTable* t = findSyncTable(table);
    if (!t)
        return;
    SqliteDb& db = _database();
    _noteWritten(t->name, {key});
    QHash<QString, QSet<QString>> refs;
    addRefsOfRow(db, *t, key, refs);
    auto statement = db.cached(deleteByKeySql(*t));
    statement->bind(1, key).run();
    TableChanges::noteDropped(t->name, {key}, refs);
}

void LocalDb::_checkConditionColumns(const SyncTable& table, const QJsonObject& conditions)
{
    for (auto it = conditions.begin(); it != conditions.end(); ++it) {
        if (!table.isPromoted(it.key()))
            throw ArgumentError(QStringLiteral("\"%1\" is not a promoted column on \"%2\", so it cannot be filtered on. "
                                               "Add it to that table in kSyncTables first.")
                                    .arg(it.key(), table.name));
    }
}

namespace {
void bindConditions(SqliteStatement& statement, const SyncTable& table, const QJsonObject& conditions)
{
    int index = 1;
    for (auto it = conditions.begin(); it != conditions.end(); ++it)
        statement.bind(index++, LocalDb::encodeValue(*table.typeOf(it.key()), it.value()));
}
}  // namespace

int LocalDb::patchLocalRowsWhere(const QString& table, const QJsonObject& conditions, const QJsonObject& patch)
{
    const SyncTable* t = findSyncTable(table);
    if (!t || conditions.isEmpty() || patch.isEmpty())
        return 0;
    _checkConditionColumns(*t, conditions);
    SqliteDb& db = _database();
    SqliteStatement select = db.prepare(QStringLiteral("SELECT doc FROM %1 WHERE %2").arg(t->name, whereClause(conditions)));
    bindConditions(select, *t, conditions);
    Rows rows;
    while (select.step()) {
        Row row = decodeDoc(select.columnUtf8(0));
        for (auto it = patch.begin(); it != patch.end(); ++it)
            row.insert(it.key(), it.value());
        rows << row;
    }
    upsertRows(t->name, rows);
    return int(rows.size());
}

int LocalDb::deleteLocalRowsWhere(const QString& table, const QJsonObject& conditions)
{
    const SyncTable* t = findSyncTable(table);
    if (!t || conditions.isEmpty())
        return 0;
    _checkConditionColumns(*t, conditions);
    SqliteDb& db = _database();
    SqliteStatement statement = db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t->name, whereClause(conditions)));
    bindConditions(statement, *t, conditions);
    statement.run();
    const int removed = int(db.changes());
    if (removed > 0)
        TableChanges::note(t->name);
    return removed;
}

// ---------------------------------------------------------------------------------------------
// Pending drops and the pull stage

void LocalDb::recordPendingDrops(const QList<PendingDrop>& drops)
{
    if (drops.isEmpty())
        return;
    SqliteDb& db = _database();
    SqliteTransaction transaction(db);
    auto statement = db.cached(QStringLiteral("INSERT INTO _pending_drops (table_name, pk) VALUES (?, ?)"));
    for (const PendingDrop& drop : drops) {
        statement->bind(1, drop.table).bind(2, drop.pk).run();
        statement->reset();
    }
    transaction.commit();
}

int LocalDb::pendingDropCount()
{
    const SqlValue n = _database().scalar(QStringLiteral("SELECT COUNT(*) AS n FROM _pending_drops"));
    return std::holds_alternative<qint64>(n) ? int(std::get<qint64>(n)) : 0;
}

void LocalDb::stagePulledRows(const QString& table, const Rows& rows)
{
    const SyncTable* t = findSyncTable(table);
    if (!t || rows.isEmpty())
        return;
    _withStage([&](SqliteDb& db) {
        SqliteTransaction transaction(db);
        auto statement = db.cached(QStringLiteral("INSERT INTO _pull_stage (table_name, doc) VALUES (?, ?)"));
        for (const Row& row : rows) {
            statement->bind(1, t->name).bindUtf8Text(2, encodeDoc(row)).run();
            statement->reset();
        }
        transaction.commit();
    });
}

std::optional<LocalDb::StagedText> LocalDb::stagePulledText(const QString& table, const QByteArray& page)
{
    PulledPage rows;
    if (!findSyncTable(table) || !rows.read(page))
        return std::nullopt;
    stagePulledPage(table, rows);
    StagedText staged;
    staged.count = int(rows.size());
    staged.stamps.reserve(rows.size());
    for (const PulledPage::Row& row : rows.rows())
        staged.stamps << PulledPage::stampText(row);
    if (staged.count > 0)
        staged.last = decodeDoc(rows.rows().last().text.toByteArray());
    return staged;
}

void LocalDb::stagePageOn(SqliteDb& db, const QString& table, const PulledPage& page)
{
    SqliteTransaction transaction(db);
    auto insert = db.cached(QStringLiteral("INSERT INTO _pull_stage (table_name, doc) VALUES (?, ?)"));
    insert->bind(1, table);
    for (const PulledPage::Row& row : page.rows()) {
        // The page's own bytes, bound without a copy; SQLite copies them into the stage.
        insert->bindUtf8Text(2, QByteArray::fromRawData(row.text.data(), row.text.size())).run();
        insert->reset();
    }
    insert->clearBindings();
    transaction.commit();
}

void LocalDb::stagePulledPage(const QString& table, const PulledPage& page)
{
    const SyncTable* t = findSyncTable(table);
    if (!t || page.rows().isEmpty())
        return;
    _withStage([&](SqliteDb& db) { stagePageOn(db, t->name, page); });
}

QCoro::Task<> LocalDb::stagePulledPageInBackground(QString table, PulledPage page)
{
    const SyncTable* t = findSyncTable(table);
    if (!t || page.rows().isEmpty())
        co_return;
    if (path() == kMemoryPath) {
        stagePulledPage(table, page);
        co_return;
    }
    const std::shared_ptr<PullLink> link = _pullLink();
    // A failure comes back as a value and is raised here, on the caller's thread.
    const auto work = [link, name = t->name, page = std::move(page)]() -> std::pair<bool, std::exception_ptr> {
        const std::lock_guard<std::mutex> hold(link->lock);
        try {
            stagePageOn(link->db, name, page);
        } catch (...) {
            return {false, std::current_exception()};
        }
        return {true, nullptr};
    };
    QCoro::Task<std::pair<bool, std::exception_ptr>> run = BackgroundRun::of(work);
    const std::pair<bool, std::exception_ptr> staged = co_await std::move(run);
    if (staged.second)
        std::rethrow_exception(staged.second);
}

void LocalDb::clearStagedTable(const QString& table)
{
    _withStage([&](SqliteDb& db) { db.exec(QStringLiteral("DELETE FROM _pull_stage WHERE table_name = ?"), {table}); });
}

void LocalDb::clearPullStage()
{
    _withStage([](SqliteDb& db) { db.exec(QStringLiteral("DELETE FROM _pull_stage")); });
}

void LocalDb::writeDocs(SqliteDb& db, const SyncTable& table, const QList<QByteArray>& docs, int* written)
{
    LocalDbDocWriter writer(db, table);
    for (const QByteArray& doc : docs) {
        if (writer.write(doc) && written)
            ++*written;
    }
}

qint64 LocalDb::lastPendingDropSeq()
{
    const SqlValue n = _database().scalar(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM _pending_drops"));
    return std::holds_alternative<qint64>(n) ? std::get<qint64>(n) : 0;
}

QStringList LocalDb::stagedCustomersBroughtBack()
{
    QStringList names;
    _withStage([&](SqliteDb& db) {
        SqliteStatement staged = db.prepare(QStringLiteral(
            "SELECT json_extract(s.doc, '$.name') FROM _pull_stage s "
            "JOIN customers c ON c.id = CAST(json_extract(s.doc, '$.id') AS TEXT) "
            "WHERE s.table_name = 'customers' AND json_extract(c.doc, '$.is_deleted') IN (1, 'true') "
            "AND COALESCE(json_extract(s.doc, '$.is_deleted'), 0) IN (0, 'false') "
            "AND CAST(json_extract(s.doc, '$.debt') AS REAL) > 0 ORDER BY s.seq"));
        while (staged.step()) {
            const QString name = staged.columnText(0).trimmed();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    });
    return names;
}

QCoro::Task<bool> LocalDb::stageHoldsAnotherShop(QString shop)
{
    const auto holds = [shop](SqliteDb& db) {
        // Rows without a shop (the tables that have none) pass: a null compares as nothing. A row
        // whose text holds the shop's key as the server writes it is the shop's: only the others
        // are parsed (a big shop's first pull stages some 700,000 rows).
        const QString written = QStringLiteral("\"shop_id\":\"%1\"").arg(shop);
        const SqlValue found = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM _pull_stage "
                                                        "WHERE instr(doc, ?) = 0 "
                                                        "AND CAST(json_extract(doc, '$.shop_id') AS TEXT) <> ?)"),
                                         {written, shop});
        return std::holds_alternative<qint64>(found) && std::get<qint64>(found) != 0;
    };
    if (path() == kMemoryPath)
        co_return holds(_database());
    const std::shared_ptr<PullLink> link = _pullLink();
    // A failure comes back as a value and is raised here, on the caller's thread.
    const auto work = [link, holds]() -> std::pair<bool, std::exception_ptr> {
        const std::lock_guard<std::mutex> hold(link->lock);
        try {
            return {holds(link->db), nullptr};
        } catch (...) {
            return {false, std::current_exception()};
        }
    };
    QCoro::Task<std::pair<bool, std::exception_ptr>> run = BackgroundRun::of(work);
    const std::pair<bool, std::exception_ptr> answer = co_await std::move(run);
    if (answer.second)
        std::rethrow_exception(answer.second);
    co_return answer.first;
}

int LocalDb::applyStagedPull(const QSet<QString>& tables, std::optional<qint64> dropsUpTo)
{
    const qint64 dropLimit = dropsUpTo.value_or(std::numeric_limits<qint64>::max());
    const AppliedPull applied = _withStage([&](SqliteDb& db) { return _applyStaged(db, tables, dropLimit); });
    _announce(applied);
    return applied.written;
}

QCoro::Task<int> LocalDb::applyStagedPullInBackground(QSet<QString> tables, std::optional<qint64> dropsUpTo)
{
    if (path() == kMemoryPath)
        co_return applyStagedPull(tables, dropsUpTo);
    const qint64 dropLimit = dropsUpTo.value_or(std::numeric_limits<qint64>::max());
    const std::shared_ptr<PullLink> link = _pullLink();
    _turn();
    const std::shared_ptr<WriteTurn> turn = m_turn;
    const quint64 emptied = turn->emptied.load();
    {
        const std::lock_guard<std::mutex> hold(turn->lock);
        turn->applying = true;
        turn->written.clear();
    }
    // A failure comes back as a value and is raised here, on the caller's thread.
    const auto work = [link, turn, emptied, tables, dropLimit] {
        const std::lock_guard<std::mutex> hold(link->lock);
        AppliedPull applied;
        try {
            applied = _applyStaged(link->db, tables, dropLimit, turn.get(), emptied);
        } catch (...) {
            applied.failure = std::current_exception();
        }
        // The log the apply grew, as large as the pull, is written back and cut here and now:
        // the first write after it is written back cuts it, and left to the counter's next write
        // (the pull's watermarks, a sale) cutting a big shop's log held the UI thread for a few
        // hundred milliseconds. Only while no one else holds the log: a reader or a write of the
        // counter's under way leaves it to that next write, as before.
        try {
            link->db.setBusyTimeout(0);
            link->db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } catch (const SqliteError&) {
        }
        link->db.setBusyTimeout(kWriteWaitMs);
        // The pull's connection gives its page cache back; the UI thread's keeps what it reads.
        try {
            link->db.exec(QStringLiteral("PRAGMA shrink_memory"));
        } catch (const SqliteError&) {
        }
        return applied;
    };
    QCoro::Task<AppliedPull> run = BackgroundRun::of(work);
    const AppliedPull applied = co_await std::move(run);
    {
        const std::lock_guard<std::mutex> hold(turn->lock);
        turn->applying = false;
        turn->written.clear();
    }
    if (applied.failure)
        std::rethrow_exception(applied.failure);
    _announce(applied);
    co_return applied.written;
}

void LocalDb::_announce(const AppliedPull& applied)
{
    if (applied.stopped)
        return;  // the mirror was emptied, which said so for every table
    for (auto it = applied.touchedKeys.cbegin(); it != applied.touchedKeys.cend(); ++it) {
        if (!applied.touched.contains(it.key()))
            TableChanges::noteRows(it.key(), it.value());
    }
    for (auto it = applied.droppedKeys.cbegin(); it != applied.droppedKeys.cend(); ++it) {
        if (!applied.touched.contains(it.key()))
            TableChanges::noteDropped(it.key(), it.value(), applied.droppedRefs.value(it.key()));
    }
    TableChanges::note(applied.touched);
}

LocalDb::AppliedPull LocalDb::_applyStaged(SqliteDb& db, const QSet<QString>& tables, qint64 dropLimit, WriteTurn* turn,
                                           quint64 emptiedAtStart)
{
    ApplyTurns turns(db, turn, emptiedAtStart);
    AppliedPull applied;
    if (turns.stopped()) {
        applied.stopped = true;
        return applied;
    }
    QSet<QString>& touched = applied.touched;  // the tables this pull changed, announced once it is stored
    QHash<QString, QSet<QString>>& touchedKeys = applied.touchedKeys;

    {
        SqliteStatement drops =
            db.prepare(QStringLiteral("SELECT table_name, pk FROM _pending_drops WHERE seq <= ? ORDER BY seq"));
        drops.bind(1, dropLimit);
        while (drops.step()) {
            const SyncTable* t = findSyncTable(drops.columnText(0));
            if (!t)
                continue;
            const QString key = drops.columnText(1);
            addRefsOfRow(db, *t, key, applied.droppedRefs[t->name]);
            auto remove = db.cached(deleteByKeySql(*t));
            remove->bind(1, key).run();
            touchedKeys[t->name].insert(key);
            applied.droppedKeys[t->name].insert(key);
        }
    }
    // Once a write was let through, the mirror may have been emptied: nothing more is written.
    const auto handOver = [&turns, &applied] {
        turns.mayHandOver();
        applied.stopped = turns.stopped();
        return !applied.stopped;
    };
    if (!handOver())
        return applied;

    int& written = applied.written;
    for (const SyncTable& table : kSyncTables) {
        if (!tables.contains(table.name))
            continue;
        QList<QByteArray> keptPending;
        if (table.fullRefresh) {
            SqliteStatement all = db.prepare(QStringLiteral("SELECT doc FROM ") + table.name);
            while (all.step()) {
                QByteArray doc = all.columnUtf8(0);
                if (decodeDoc(doc).value(QStringLiteral("_pending")).toBool(false))
                    keptPending << doc;
            }
            db.exec(QStringLiteral("DELETE FROM ") + table.name);
        }
        // A pull that brings at least as many rows as the table holds (a first sync, a rebuilt
        // mirror) builds the secondary indexes once afterwards instead of growing each of them
        // row by row, which is several times faster. It stays inside the one transaction.
        const SqlValue staged = db.scalar(QStringLiteral("SELECT COUNT(*) FROM _pull_stage WHERE table_name = ?"),
                                          {table.name});
        const SqlValue existing = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table.name);
        const bool rebuildIndexes = std::get<qint64>(staged) >= kBulkIndexThreshold
                                    && std::get<qint64>(staged) >= std::get<qint64>(existing);
        // Which rows the pull writes, for the listeners that keep rows of their own; a table
        // refreshed whole or rebuilt counts as changed whole. A document that is no JSON names no
        // row (the writer passes it over too) and must not stop the pull.
        if (!table.fullRefresh && !rebuildIndexes) {
            SqliteStatement keys = db.prepare(
                QStringLiteral("SELECT CAST(json_extract(doc, ?) AS TEXT) FROM _pull_stage WHERE table_name = ? AND json_valid(doc)"));
            keys.bind(1, QStringLiteral("$.\"%1\"").arg(table.pk)).bind(2, table.name);
            QSet<QString>& rowKeys = touchedKeys[table.name];
            while (keys.step())
                rowKeys.insert(keys.columnText(0));
            if (rowKeys.isEmpty())
                touchedKeys.remove(table.name);
        }
        const auto indexes = mirrorIndexes(table);
        if (rebuildIndexes) {
            for (const auto& index : indexes)
                db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + index.first);
        }
        // The staged rows in stage order, streamed: one row is held at a time and written with
        // the table's one prepared insert.
        // A write may be let through between rows, but not while a fully refreshed table stands
        // emptied, nor while a table that held rows stands without its indexes (its readers
        // would scan it whole); a table that was empty has no readers to lose.
        const bool mayCut = !table.fullRefresh && (!rebuildIndexes || std::get<qint64>(existing) == 0);
        LocalDbDocWriter writer(db, table);
        auto stagedDocs = db.cached(
            QStringLiteral("SELECT seq, doc FROM _pull_stage WHERE table_name = ? AND seq > ? ORDER BY seq ASC"));
        const int writtenBefore = written;
        qint64 after = 0;
        for (bool more = true; more;) {
            more = false;
            stagedDocs->bind(1, table.name).bind(2, after);
            const QSet<QString>* skip = turns.writtenOf(table.name);  // the counter's own rows win
            while (stagedDocs->step()) {
                after = stagedDocs->columnInt64(0);
                if (writer.write(stagedDocs->columnUtf8(1), skip))
                    ++written;
                if (mayCut && turn && turn->waiting.load()) {
                    more = true;
                    break;
                }
            }
            stagedDocs->reset();
            if (more && !handOver())
                return applied;
        }
        if (table.fullRefresh || (rebuildIndexes && written > writtenBefore))
            touched.insert(table.name);
        if (!keptPending.isEmpty())
            writeDocs(db, table, keptPending, nullptr);  // the device's unsent rows win over the pull
        if (rebuildIndexes) {
            for (const auto& [name, columns] : indexes) {
                db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                            .arg(name, table.name, columns.join(QStringLiteral(", "))));
                if (mayCut && !handOver())
                    return applied;
            }
            // Statistics let SQLite pick the narrowest index for a list's filters (one category)
            // instead of the index that merely matches its order and reading most of the table.
            db.exec(QStringLiteral("ANALYZE ") + table.name);
        }
        if (!handOver())
            return applied;
    }

    // Drops recorded after the limit (by a write accepted while this pull was fetching) stay for
    // the next pull, unless this pull already brought the server's copy of their row: it has
    // replaced the local row, so the drop is done.
    {
        QList<qint64> settled;
        SqliteStatement later = db.prepare(QStringLiteral("SELECT seq, table_name, pk FROM _pending_drops WHERE seq > ?"));
        later.bind(1, dropLimit);
        while (later.step()) {
            const SyncTable* t = findSyncTable(later.columnText(1));
            if (!t || !tables.contains(t->name)) {
                if (!t)
                    settled << later.columnInt64(0);  // no local copy: nothing to drop
                continue;
            }
            const SqlValue found = db.scalar(
                QStringLiteral("SELECT 1 FROM _pull_stage WHERE table_name = ? AND CAST(json_extract(doc, ?) AS TEXT) = ? LIMIT 1"),
                {t->name, QStringLiteral("$.\"%1\"").arg(t->pk), later.columnText(2)});
            if (!isSqlNull(found))
                settled << later.columnInt64(0);
        }
        for (const qint64 seq : settled)
            db.exec(QStringLiteral("DELETE FROM _pending_drops WHERE seq = ?"), {seq});
    }
    db.exec(QStringLiteral("DELETE FROM _pull_stage"));
    db.exec(QStringLiteral("DELETE FROM _pending_drops WHERE seq <= ?"), {dropLimit});
    turns.commit();
    return applied;
}
