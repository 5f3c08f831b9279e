#pragma once

#include <QString>

class SqliteDb;

// A transaction that rolls back unless commit() is called. Inside another transaction it
// becomes a savepoint, so operations that are one transaction on their own compose.
class SqliteTransaction {
public:
    enum class Mode { deferred, immediate, exclusive };

    explicit SqliteTransaction(SqliteDb& db, Mode mode = Mode::deferred);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();
    void rollback();  // idempotent; the destructor calls it when not committed
    bool isNested() const { return !m_savepoint.isEmpty(); }

private:
    SqliteDb& m_db;
    QString m_savepoint;  // empty for an outer transaction
    bool m_done = false;
};
