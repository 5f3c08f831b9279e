#include "data/local_db_recovery.h"

#include "data/local_db.h"
#include "data/sqlite_damage.h"
#include "data/sqlite_error.h"
#include "data/sqlite_transaction.h"
#include "data/sync_engine.h"
#include "data/table_changes.h"
#include "ground/background_run.h"
#include "ground/failure_hook.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QJsonDocument>

#include <chrono>

namespace {

// The tables carried from a damaged file into the new one: what the server does not hold yet
// (the waiting writes, the photos still to upload), the ids it gave to rows made here, and the
// bookkeeping of the copy (the shop it holds; not the pull positions, since the new copy is read
// from the start).
struct CarriedTable {
    const char* name;
    const char* columns;
};
constexpr CarriedTable kCarried[] = {
    {"_outbox", "id, kind, payload, created_at, status, attempts, last_error, last_attempt_at, shop_id, seq"},
    {"_local_photos", "item_id, shop_id, file_name, taken_at, cloud_path, pending_upload"},
    {"_id_map", "local_id, table_name, server_id, created_at"},
    {"_sync_meta", "key, value"},
};

bool& recovering()
{
    static bool value = false;
    return value;
}

bool& checkRunning()
{
    static bool value = false;
    return value;
}

QString markerOf(const QString& path) { return path + QStringLiteral(".damaged"); }

quint32 bigEndian32(const QByteArray& bytes, int at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
           | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

// The rows of one table that can still be read: a walk of the whole table first, and where a
// damaged page stops it, each row looked up alone by its row number, so that only the rows on the
// damaged pages are lost. Rows that fail the lookup are counted as unread.
struct ReadRows {
    QList<QList<SqlValue>> rows;
    int unread = 0;
    bool unknownTail = false;  // rows past the last one read may have been lost, how many is not known
};

ReadRows readWhatCanBeRead(SqliteDb& damaged, const CarriedTable& table)
{
    ReadRows out;
    const QString name = QString::fromLatin1(table.name);
    const QString columns = QString::fromLatin1(table.columns);
    const int columnCount = int(columns.split(QLatin1Char(',')).size());
    qint64 lastRow = 0;
    try {
        SqliteStatement walk = damaged.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(columns, name));
        while (walk.step()) {
            lastRow = walk.columnInt64(0);
            QList<SqlValue> row;
            for (int i = 0; i < columnCount; ++i)
                row.append(walk.columnValue(i + 1));
            out.rows.append(row);
        }
        return out;
    } catch (const SqliteError&) {
        // a damaged page stopped the walk: row by row from where it stopped
    }
    qint64 highest = lastRow;
    bool highestKnown = false;
    try {
        const SqlValue max = damaged.scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(name));
        if (std::holds_alternative<qint64>(max)) {
            highest = std::get<qint64>(max);
            highestKnown = true;
        }
    } catch (const SqliteError&) {
    }
    SqliteStatement lookup = damaged.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columns, name));
    // Without the highest row number the lookups go on past the last row read until a long run
    // of numbers gives nothing; failures in that run may be rows or nothing, so the count of
    // unread rows is then unknown.
    constexpr int kGiveUpAfter = 5000;
    int sinceLastRead = 0;
    int failedSinceLastRead = 0;
    for (qint64 rowid = lastRow + 1; highestKnown ? rowid <= highest : sinceLastRead < kGiveUpAfter; ++rowid) {
        try {
            lookup.reset();
            lookup.bind(1, rowid);
            if (lookup.step()) {
                QList<SqlValue> row;
                for (int i = 0; i < columnCount; ++i)
                    row.append(lookup.columnValue(i));
                out.rows.append(row);
                out.unread += failedSinceLastRead;
                failedSinceLastRead = 0;
                sinceLastRead = 0;
                continue;
            }
        } catch (const SqliteError&) {
            ++failedSinceLastRead;
        }
        ++sinceLastRead;
    }
    if (failedSinceLastRead > 0) {
        if (highestKnown)
            out.unread += failedSinceLastRead;
        else
            out.unknownTail = true;
    }
    return out;
}

QString textOf(const SqlValue& value) { return std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString(); }

// A waiting write as _outbox holds it (id, kind, payload, ...), read back whole.
bool looksWhole(const QList<SqlValue>& row)
{
    if (row.size() < 3 || textOf(row[0]).isEmpty() || textOf(row[1]).isEmpty())
        return false;
    QJsonParseError error{};
    const QJsonDocument payload = QJsonDocument::fromJson(textOf(row[2]).toUtf8(), &error);
    return error.error == QJsonParseError::NoError && payload.isObject();
}

struct Carried {
    QHash<QString, QList<QList<SqlValue>>> rows;
    int unreadWrites = 0;
};

Carried readFromDamaged(const QString& path)
{
    Carried carried;
    if (!QFileInfo::exists(path))
        return carried;
    SqliteDamage::Quiet quiet;
    SqliteDb damaged;
    try {
        damaged.open(path);
        // Read only; and a file shorter than its header says is read as far as it goes instead
        // of refused whole.
        damaged.exec(QStringLiteral("PRAGMA query_only = ON"));
        damaged.exec(QStringLiteral("PRAGMA writable_schema = ON"));
    } catch (const SqliteError&) {
        carried.unreadWrites = -1;
        return carried;  // nothing can be read from it
    }
    for (const CarriedTable& table : kCarried) {
        const QString name = QString::fromLatin1(table.name);
        bool present = false;
        try {
            present = damaged.tableExists(name);
        } catch (const SqliteError&) {
            // the schema itself is damaged: nothing of this table is known
        }
        if (!present) {
            if (name == QLatin1String("_outbox"))
                carried.unreadWrites = -1;  // unknown: the queue could not even be found
            continue;
        }
        ReadRows read = readWhatCanBeRead(damaged, table);
        if (name == QLatin1String("_outbox")) {
            // A damaged page can also read as rows whose bytes are not what was written: a write
            // is carried only whole (an id, a kind and a payload that is a JSON object).
            QList<QList<SqlValue>> whole;
            for (const QList<SqlValue>& row : std::as_const(read.rows)) {
                if (looksWhole(row))
                    whole.append(row);
                else
                    ++read.unread;
            }
            read.rows = whole;
            carried.unreadWrites = read.unknownTail ? -1 : read.unread;
        }
        if (name == QLatin1String("_sync_meta")) {
            // The pull positions and the time of the last sync describe the damaged copy only.
            QList<QList<SqlValue>> kept;
            for (const QList<SqlValue>& row : std::as_const(read.rows)) {
                const QString key = textOf(row.value(0));
                if (!key.isEmpty() && !key.startsWith(QLatin1String("last_sync")))
                    kept.append(row);
            }
            read.rows = kept;
        }
        carried.rows.insert(name, read.rows);
    }
    return carried;
}

void writeCarried(LocalDb& db, const Carried& carried)
{
    SqliteDb& fresh = db._database();
    SqliteTransaction transaction(fresh);
    for (const CarriedTable& table : kCarried) {
        const QString name = QString::fromLatin1(table.name);
        const QString columns = QString::fromLatin1(table.columns);
        const int count = int(columns.split(QLatin1Char(',')).size());
        QStringList marks;
        for (int i = 0; i < count; ++i)
            marks << QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)").arg(name, columns, marks.join(QLatin1Char(',')));
        SqliteStatement insert = fresh.prepare(sql);
        for (const QList<SqlValue>& row : carried.rows.value(name)) {
            insert.reset();
            insert.clearBindings();
            insert.bindAll(row);
            insert.run();
        }
    }
    transaction.commit();
}

QString asideNameFor(const QString& path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = info.completeBaseName() + QStringLiteral(".damaged-") + stamp + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(info.dir().filePath(name)); ++n)
        name = info.completeBaseName() + QStringLiteral(".damaged-%1-%2.db").arg(stamp).arg(n);
    return info.dir().filePath(name);
}

// The damaged file and its log files under the new name; false when the file itself could not
// be moved (it stays where it was, and its log files too).
bool moveAside(const QString& path, const QString& aside)
{
    if (QFileInfo::exists(path) && !QFile::rename(path, aside))
        return false;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QString::fromLatin1(suffix);
        if (QFileInfo::exists(side) && !QFile::rename(side, aside + QString::fromLatin1(suffix)))
            QFile::remove(side);
    }
    return true;
}

bool samePath(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() ? ca == cb : QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

QCoro::Task<> recoverWhenFree()
{
    // A pull's apply on a worker thread holds the copy: wait for it to end, a little at a time.
    for (int attempt = 0; attempt < 600; ++attempt) {
        bool done = false;
        try {
            done = LocalDbRecovery::recover(LocalDb::instance());
        } catch (...) {
            FailureHook::report(QStringLiteral("localDb.recover"), std::current_exception());
            co_return;
        }
        if (done) {
            SyncEngine::invalidateMirror();
            co_return;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    }
}

}  // namespace

Observable<std::optional<LocalDbRecovery::Outcome>>& LocalDbRecovery::outcome()
{
    static Observable<std::optional<Outcome>> value;
    return value;
}

Tx LocalDbRecovery::title()
{
    return Tx("The copy on this computer was damaged", "ဤကွန်ပျူတာရှိ ဒေတာမိတ္တူ ပျက်စီးနေပါသည်");
}

Tx LocalDbRecovery::words(const Outcome& outcome)
{
    Tx text;
    if (outcome.asideFile.isEmpty()) {
        text = Tx("The copy of the shop kept on this computer is damaged, and it could not be set aside now. "
                  "The app will set it aside and build a new copy from the server when it next starts.",
                  "ဤကွန်ပျူတာတွင် သိမ်းထားသော ဆိုင်၏ ဒေတာမိတ္တူ ပျက်စီးနေပြီး ယခု ဘေးဖယ်၍ မရပါ။ "
                  "နောက်တစ်ကြိမ် app ဖွင့်သည့်အခါ ၎င်းကို ဘေးဖယ်ပြီး ဆာဗာမှ မိတ္တူအသစ် တည်ဆောက်ပါမည်။");
    } else {
        text = Tx("The copy of the shop kept on this computer was damaged. It was set aside as \"%1\", and a new "
                  "copy is being built from the server; until it is ready, the counter reads the server.",
                  "ဤကွန်ပျူတာတွင် သိမ်းထားသော ဆိုင်၏ ဒေတာမိတ္တူ ပျက်စီးနေပါသည်။ ၎င်းကို \"%1\" အဖြစ် ဘေးဖယ်ထားပြီး "
                  "ဆာဗာမှ မိတ္တူအသစ် တည်ဆောက်နေပါသည်။ အဆင်သင့်ဖြစ်သည်အထိ အရောင်းကောင်တာသည် ဆာဗာမှ ဖတ်ပါမည်။")
                   .arg(QFileInfo(outcome.asideFile).fileName());
    }
    if (outcome.keptWrites > 0) {
        const Tx kept = Tx::counted(outcome.keptWrites,
                                    Tx("1 write waiting to be sent was read from it and will be sent.",
                                       "ပို့ရန်စောင့်နေသော စာရင်း ၁ ခုကို ဖတ်ယူနိုင်ပြီး ဆာဗာသို့ ပို့ပါမည်။"),
                                    Tx("%1 writes waiting to be sent were read from it and will be sent.",
                                       "ပို့ရန်စောင့်နေသော စာရင်း %1 ခုကို ဖတ်ယူနိုင်ပြီး ဆာဗာသို့ ပို့ပါမည်။"));
        text = Tx(text.en + QLatin1Char(' ') + kept.en, text.my + QLatin1Char(' ') + kept.my);
    }
    if (outcome.unreadWrites != 0) {
        const Tx check("Check the sales, payments and stock changes made on this computer that were not sent yet, "
                       "and enter again any the server does not have.",
                       "မပို့ရသေးသော ဤကွန်ပျူတာမှ အရောင်း၊ ငွေပေးချေမှုနှင့် ကုန်ပစ္စည်းအပြောင်းအလဲများကို စစ်ဆေးပြီး "
                       "ဆာဗာတွင် မရှိသည်များကို ပြန်ထည့်ပါ။");
        const Tx lost = outcome.unreadWrites < 0
                            ? Tx("The writes waiting to be sent could not be read from it.",
                                 "ပို့ရန်စောင့်နေသော စာရင်းများကို ဖတ်၍မရပါ။")
                            : Tx::counted(outcome.unreadWrites,
                                          Tx("At most 1 write waiting to be sent could not be read from it.",
                                             "ပို့ရန်စောင့်နေသော စာရင်း အများဆုံး ၁ ခုကို ဖတ်၍မရပါ။"),
                                          Tx("At most %1 writes waiting to be sent could not be read from it.",
                                             "ပို့ရန်စောင့်နေသော စာရင်း အများဆုံး %1 ခုကို ဖတ်၍မရပါ။"));
        text = Tx(text.en + QLatin1Char(' ') + lost.en + QLatin1Char(' ') + check.en,
                  text.my + QLatin1Char(' ') + lost.my + QLatin1Char(' ') + check.my);
    }
    return text;
}

bool LocalDbRecovery::looksCutShort(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return false;  // a new file
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo(wal).size() > 0)
        return false;  // pages may still wait in the log; the page check and SQLite judge it
    if (!file.open(QIODevice::ReadOnly))
        return false;  // not ours to judge: the open reports it
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return true;
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint32(quint8(header[17]));
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 changeCounter = bigEndian32(header, 24);
    const quint32 pages = bigEndian32(header, 28);
    const quint32 validFor = bigEndian32(header, 92);
    if (pages == 0 || validFor != changeCounter)
        return false;  // the header's page count is not kept: SQLite goes by the file's size
    return qint64(pages) * qint64(pageSize) > file.size();
}

bool LocalDbRecovery::passesPageCheck(const QString& path)
{
    SqliteDamage::Quiet quiet;
    try {
        SqliteDb db;
        db.open(path);
        SqliteStatement check = db.prepare(QStringLiteral("PRAGMA quick_check"));
        if (!check.step())
            return false;
        return check.columnText(0) == QLatin1String("ok");
    } catch (const SqliteError& e) {
        return !SqliteDamage::isDamage(e.extendedCode());
    }
}

bool LocalDbRecovery::recover(LocalDb& db)
{
    if (recovering())
        return false;
    if (db.pullInUse())
        return false;
    struct Running {
        Running() { recovering() = true; }
        ~Running() { recovering() = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running;
    const QString path = db.path();
    const Carried carried = readFromDamaged(path);
    db.close();
    const QString aside = asideNameFor(path);
    Outcome result;
    if (moveAside(path, aside)) {
        QFile::remove(markerOf(path));
        result.asideFile = aside;
        db.init();
        writeCarried(db, carried);
    } else {
        // Windows keeps a file that is open elsewhere where it is: the next start sets it aside.
        QFile marker(markerOf(path));
        if (marker.open(QIODevice::WriteOnly))
            marker.write(aside.toUtf8());
        db.init();
    }
    result.keptWrites = int(carried.rows.value(QStringLiteral("_outbox")).size());
    result.unreadWrites = carried.unreadWrites;
    QSet<QString> tables;
    for (const SyncTable& table : kSyncTables)
        tables.insert(table.name);
    TableChanges::note(tables);
    outcome().set(result);
    FailureHook::report(QStringLiteral("localDb.damaged"),
                        std::make_exception_ptr(StateError(QStringLiteral("The local database was damaged and set aside"))));
    return true;
}

bool LocalDbRecovery::isRecovering() { return recovering(); }

bool LocalDbRecovery::needsRecoveryBeforeOpen(const QString& path)
{
    return QFileInfo::exists(path) && (QFileInfo::exists(markerOf(path)) || looksCutShort(path));
}

void LocalDbRecovery::install()
{
    SqliteDamage::setListener([](const QString& path) {
        LocalDb& local = LocalDb::instance();
        if (recovering() || !samePath(path, local.path()))
            return;
        checkInBackground();
    });
    // A few seconds after start: the start's own reads of the file come first.
    QTimer::singleShot(std::chrono::seconds(5), QCoreApplication::instance(), [] { checkInBackground(); });
}

QCoro::Task<> LocalDbRecovery::checkInBackground()
{
    if (checkRunning())
        co_return;
    checkRunning() = true;
    struct Done {
        ~Done() { checkRunning() = false; }
    } done;
    const QString path = LocalDb::instance().path();
    if (!QFileInfo::exists(path))
        co_return;
    bool sound = true;
    try {
        QCoro::Task<bool> check = BackgroundRun::of([path] { return passesPageCheck(path); });
        sound = co_await std::move(check);
    } catch (...) {
        FailureHook::report(QStringLiteral("localDb.pageCheck"), std::current_exception());
        co_return;
    }
    if (sound || LocalDb::instance().path() != path)
        co_return;
    QCoro::Task<> recover = recoverWhenFree();
    co_await std::move(recover);
}
