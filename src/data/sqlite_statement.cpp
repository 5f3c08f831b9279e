/*
 * Wraps one prepared statement from compiling through binding and stepping to reading columns.
 * Text and blobs are bound without a copy: m_bound shares their bytes, and SQLite is given a
 * pointer into them. Columns are read after step returns true and before the next step or reset.
 * Failed prepares, binds and steps end in throwSqlite, which notes damage and throws with the SQL
 * text as context.
 */
#include "data/sqlite_statement.h"

#include "data/sqlite_damage.h"
#include "data/sqlite_error.h"

#include <sqlite3.h>

#include <utility>

namespace {
[[noreturn]] void throwSqlite(sqlite3* db, int rc, const QString& context)
{
    // The message and the extended code belong to the connection's latest call, so they are read
    // before anything else uses it.
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    SqliteDamage::noteFailure(db, extended);
    throw SqliteError(context.isEmpty() ? message : message + QStringLiteral(" (") + context + QLatin1Char(')'),
                      rc & 0xff, extended);
}
}  // namespace

// Compiles the first statement of the text. The destructor does not run when a constructor throws,
// so the failure path finalises here.
SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                                      nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throwSqlite(db, rc, sql);
    }
    // SQLite reports success with no statement for text that is empty or holds only a comment.
    if (!m_stmt)
        throw SqliteError(QStringLiteral("No SQL statement in: ") + sql, SQLITE_MISUSE, SQLITE_MISUSE);
    // One extra slot lets the 1-based parameter number serve as the index: two parameters give
    // three slots, and slot 0 stays unused.
    m_bound.resize(size_t(sqlite3_bind_parameter_count(m_stmt)) + 1);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

// The source is left with a null statement, which sqlite3_finalize accepts as a no-op. Moving the
// vector does not move the bytes its arrays point to, so pointers already bound stay valid.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_bound(std::move(other.m_bound))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_bound = std::move(other.m_bound);
    }
    return *this;
}

void SqliteStatement::fail(int rc) const { throwSqlite(m_db, rc, sql()); }

// Returns the stored array, whose bytes live until the slot is rebound or cleared, or null when
// the index has no slot.
const QByteArray* SqliteStatement::keep(int index, const QByteArray& bytes)
{
    if (index <= 0 || size_t(index) >= m_bound.size())
        return nullptr;  // out of range: SQLite reports the error on binding
    m_bound[size_t(index)] = bytes;
    return &m_bound[size_t(index)];
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    if (const int rc = sqlite3_bind_null(m_stmt, index); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value)
{
    if (const int rc = sqlite3_bind_double(m_stmt, index, value); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) { return bindUtf8Text(index, value.toUtf8()); }

SqliteStatement& SqliteStatement::bindUtf8Text(int index, const QByteArray& utf8)
{
    // The kept copy shares the bytes with the caller's array and keeps them alive for SQLite.
    const QByteArray* owned = keep(index, utf8);
    const QByteArray& bytes = owned ? *owned : utf8;
    // SQLITE_STATIC tells SQLite not to copy, which holds only because m_bound owns the bytes.
    // Without a slot, SQLITE_TRANSIENT is passed instead. An empty string binds as empty text, not
    // as NULL, since constData does not return null.
    const int rc = sqlite3_bind_text64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                       owned ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

// Uses the same ownership scheme as bindUtf8Text; a zero-length array is bound as an empty blob,
// not as NULL.
SqliteStatement& SqliteStatement::bindBlob(int index, const QByteArray& blob)
{
    const QByteArray* owned = keep(index, blob);
    const QByteArray& bytes = owned ? *owned : blob;
    const int rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                       owned ? SQLITE_STATIC : SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const SqlValue& value)
{
    // The case numbers are the positions of the types in SqlValue, so reordering that variant
    // means changing them too. Position 0, the empty state, falls to the default and binds NULL.
    switch (value.index()) {
    case 1:
        return bind(index, std::get<qint64>(value));
    case 2:
        return bind(index, std::get<double>(value));
    case 3:
        return bind(index, std::get<QString>(value));
    case 4:
        return bindBlob(index, std::get<QByteArray>(value));
    default:
        return bindNull(index);
    }
}

// values[0] goes to parameter 1. Too many values fail with SQLite's range error; with too few, the
// remaining parameters keep what they had, which is NULL on a fresh statement.
SqliteStatement& SqliteStatement::bindAll(const QList<SqlValue>& values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

SqliteStatement& SqliteStatement::bindPointer(int index, void* pointer, const char* type)
{
    // The null destructor means SQLite does not free the object.
    if (const int rc = sqlite3_bind_pointer(m_stmt, index, pointer, type, nullptr); rc != SQLITE_OK)
        fail(rc);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Leave the statement reusable after a failed step (a constraint, a busy file...).
    sqlite3_reset(m_stmt);
    // sqlite3_reset repeats the failed step's error on the connection, so the message read by fail
    // still describes that step.
    fail(rc);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

// The result is ignored because it only repeats an error that the last step already reported.
void SqliteStatement::reset() { sqlite3_reset(m_stmt); }

// SQLite drops its pointers first and only then are the bytes released; the reverse order would
// leave it pointing at freed memory. The slots themselves stay, ready for the next bind.
void SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
    for (QByteArray& bytes : m_bound)
        bytes.clear();
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_stmt); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

// SQLite converts other types on reading: NULL gives 0, so test isNull first where the difference
// matters.
qint64 SqliteStatement::columnInt64(int column) const { return sqlite3_column_int64(m_stmt, column); }

double SqliteStatement::columnDouble(int column) const { return sqlite3_column_double(m_stmt, column); }

// The text is fetched before its length, because fetching may convert the value and the length
// must be that of the converted bytes. Passing the length also keeps any embedded zero characters.
QString SqliteStatement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

// SQLite returns a null pointer for an empty blob as well as for NULL, so both give an empty array
// here; columnValue tells them apart by type.
QByteArray SqliteStatement::columnBlob(int column) const
{
    const void* data = sqlite3_column_blob(m_stmt, column);
    return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

QByteArray SqliteStatement::columnUtf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? QByteArray(text, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

QByteArrayView SqliteStatement::columnUtf8View(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

// The type is read before any getter runs, since a converting read can change what
// sqlite3_column_type reports.
SqlValue SqliteStatement::columnValue(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return columnInt64(column);
    case SQLITE_FLOAT:
        return columnDouble(column);
    case SQLITE_TEXT:
        return columnText(column);
    case SQLITE_BLOB:
        return columnBlob(column);
    default:
        return std::monostate{};
    }
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

// Gives the text as prepared, with its placeholders, so bound values do not enter error messages
// through it.
QString SqliteStatement::sql() const { return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString(); }
