/*
 * Runs a scope as a transaction that rolls back unless commit is called. Inside an open
 * transaction it becomes a savepoint, since SQLite does not nest BEGIN; its changes last only if
 * the outer one commits.
 */
#include "data/sqlite_transaction.h"

#include "data/sqlite_db.h"

namespace {
int g_savepointCounter = 0;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db, Mode mode) : m_db(db)
{
    // The requested mode has no effect when nested: the outer transaction's locking stands.
    if (db.inTransaction()) {
        m_savepoint = QStringLiteral("sp_%1").arg(++g_savepointCounter);
        db.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
        return;
    }
    switch (mode) {
    case Mode::deferred:
        db.exec(QStringLiteral("BEGIN DEFERRED"));
        break;
    case Mode::immediate:
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        break;
    case Mode::exclusive:
        db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        break;
    }
}

SqliteTransaction::~SqliteTransaction() { rollback(); }

void SqliteTransaction::commit()
{
    if (m_done)
        return;
    m_db.exec(isNested() ? QStringLiteral("RELEASE ") + m_savepoint : QStringLiteral("COMMIT"));
    // Set only after success, so when COMMIT throws, the destructor still rolls back.
    m_done = true;
}

void SqliteTransaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    // Never throws: it also runs from the destructor while a failure unwinds.
    try {
        if (isNested()) {
            m_db.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
            // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE removes it.
            m_db.exec(QStringLiteral("RELEASE ") + m_savepoint);
        } else if (m_db.inTransaction()) {
            // Checked first because SQLite ends the transaction itself after some errors, such as
            // a full disk.
            m_db.exec(QStringLiteral("ROLLBACK"));
        }
    } catch (...) {
    }
}
