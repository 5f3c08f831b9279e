/*
 * Owns one SQLite connection and hands out statements on it. open must succeed before SQL can run:
 * requireOpen turns earlier use into a SqliteError. Statements come either fresh from prepare or
 * from a cache keyed by SQL text, and the parameterised exec and scalar use fresh ones. Failed
 * calls here go through SqliteDamage before they are thrown, and the statement class does the same
 * for its own.
 */
#include "data/sqlite_db.h"

#include "data/sqlite_damage.h"
#include "data/sqlite_error.h"

#include <sqlite3.h>

namespace {
constexpr int kStatementCacheLimit = 128;

// Doubles inner quotes so the name stays one identifier: my"t becomes "my""t".
QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
}  // namespace

SqliteDb::~SqliteDb() { close(); }

// An earlier connection is closed first. The members are set only after success, so a failed open
// leaves the object closed with an empty path.
void SqliteDb::open(const QString& path)
{
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it holds the detailed
        // message and must still be closed. Without a handle only the general text for the code is
        // available.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        SqliteDamage::noteFailure(db, rc);
        sqlite3_close_v2(db);
        throw SqliteError(message + QStringLiteral(" (opening the database)"), rc & 0xff, extended);
    }
    // From here on calls return extended codes, which is why the primary code is taken with rc &
    // 0xff when an error is thrown.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
    m_path = path;
}

void SqliteDb::setBusyTimeout(int ms)
{
    requireOpen();
    sqlite3_busy_timeout(m_db, ms);
}

// SQLite keeps one busy handler per connection, so a later setBusyTimeout replaces this one in
// turn. The context must stay valid while the handler is set.
void SqliteDb::setBusyHandler(int (*handler)(void*, int), void* context)
{
    requireOpen();
    sqlite3_busy_handler(m_db, handler, context);
}

void SqliteDb::close()
{
    m_cache.clear();  // statements must be finalised before the connection closes
    if (m_db) {
        // close_v2 accepts statements that callers still hold: the connection then lingers until
        // the last of them is finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path.clear();
}

void SqliteDb::requireOpen() const
{
    if (!m_db)
        throw SqliteError(QStringLiteral("The database is not open"), SQLITE_MISUSE, SQLITE_MISUSE);
}

void SqliteDb::exec(const QString& sql)
{
    requireOpen();
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        // The text was allocated by SQLite and must be released with its own function, after the
        // copy above.
        sqlite3_free(error);
        SqliteDamage::noteFailure(m_db, rc);
        throw SqliteError(message + QStringLiteral(" (") + sql + QLatin1Char(')'), rc & 0xff,
                          sqlite3_extended_errcode(m_db));
    }
}

qint64 SqliteDb::exec(const QString& sql, const QList<SqlValue>& params)
{
    SqliteStatement statement = prepare(sql);
    statement.bindAll(params);
    statement.run();
    return changes();
}

SqliteStatement SqliteDb::prepare(const QString& sql)
{
    requireOpen();
    return SqliteStatement(m_db, sql);
}

// The same object goes to each caller that asks for the same text, so a second request resets a
// statement the first caller may still be stepping through.
std::shared_ptr<SqliteStatement> SqliteDb::cached(const QString& sql)
{
    requireOpen();
    auto found = m_cache.constFind(sql);
    if (found != m_cache.constEnd()) {
        const std::shared_ptr<SqliteStatement>& statement = found.value();
        statement->reset();
        statement->clearBindings();
        return statement;
    }
    // The whole cache is dropped rather than its oldest entry: with 128 texts held, a new one
    // leaves a cache of one.
    if (m_cache.size() >= kStatementCacheLimit)
        m_cache.clear();  // statements still held by callers live on through their shared pointer
    auto statement = std::make_shared<SqliteStatement>(m_db, sql);
    m_cache.insert(sql, statement);
    return statement;
}

// A stored NULL and a missing row give the same result, so callers cannot tell them apart.
SqlValue SqliteDb::scalar(const QString& sql, const QList<SqlValue>& params)
{
    SqliteStatement statement = prepare(sql);
    statement.bindAll(params);
    return statement.step() ? statement.columnValue(0) : SqlValue{};
}

QStringList SqliteDb::tableColumns(const QString& table)
{
    SqliteStatement statement = prepare(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + QLatin1Char(')'));
    QStringList names;
    while (statement.step())
        names << statement.columnText(1);
    return names;
}

bool SqliteDb::tableExists(const QString& table)
{
    const SqlValue n = scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                              {table});
    return std::holds_alternative<qint64>(n) && std::get<qint64>(n) > 0;
}

int SqliteDb::userVersion()
{
    const SqlValue v = scalar(QStringLiteral("PRAGMA user_version"));
    return std::holds_alternative<qint64>(v) ? int(std::get<qint64>(v)) : 0;
}

void SqliteDb::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the value is an integer of ours.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

qint64 SqliteDb::changes() const { return m_db ? sqlite3_changes64(m_db) : 0; }

qint64 SqliteDb::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

// SQLite switches autocommit off inside BEGIN and also inside an outermost SAVEPOINT, so both
// count as a transaction.
bool SqliteDb::inTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }
