#pragma once

#include "data/sqlite_statement.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;

// One SQLite connection, closed when destroyed. Every failure is thrown as SqliteError with
// SQLite's own message. Values only ever reach SQL as bound parameters.
class SqliteDb {
public:
    SqliteDb() = default;
    explicit SqliteDb(const QString& path) { open(path); }
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating when missing) the file at path; ":memory:" gives a private in-memory database.
    void open(const QString& path);
    void close();
    // How long a statement waits for another connection's write to end before it fails with
    // "database is locked" (5 s unless set).
    void setBusyTimeout(int ms);
    // Replaces the busy timeout: handler(context, tries) is called while another connection
    // holds the lock, and answers nonzero to try again.
    void setBusyHandler(int (*handler)(void*, int), void* context);
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }

    // Runs one or more statements without parameters.
    void exec(const QString& sql);
    // Runs one statement with its parameters to the end; yields the number of rows changed.
    qint64 exec(const QString& sql, const QList<SqlValue>& params);

    SqliteStatement prepare(const QString& sql);
    // A prepared statement kept for reuse under its SQL text, reset and with its parameters
    // cleared. Meant for hot paths whose SQL is built from fixed names; do not run two uses of
    // the same text at once.
    std::shared_ptr<SqliteStatement> cached(const QString& sql);
    void clearStatementCache() { m_cache.clear(); }

    // First column of the first row, or NULL when there is no row.
    SqlValue scalar(const QString& sql, const QList<SqlValue>& params = {});
    // The column names of a table ("PRAGMA table_info"); empty when the table does not exist.
    // The name is put into the SQL as an identifier, so pass only names the program owns.
    QStringList tableColumns(const QString& table);
    bool tableExists(const QString& table);

    int userVersion();
    void setUserVersion(int version);

    qint64 changes() const;
    qint64 lastInsertRowId() const;
    bool inTransaction() const;

    sqlite3* handle() const { return m_db; }

private:
    void requireOpen() const;

    sqlite3* m_db = nullptr;
    QString m_path;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_cache;
};
