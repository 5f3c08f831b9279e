/*
 * Reads stored rows back from the local database, so a test can compare them with what it expects.
 */
#include "support/local_rows.h"

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sync_tables.h"

#include <QJsonDocument>

Rows localRowsOf(const QString& table)
{
    Rows out;
    // Only catalogue tables reach the SQL text.
    if (!findSyncTable(table))
        return out;
    // No ORDER BY, so a test must not rely on the order of the rows.
    SqliteStatement s = LocalDb::instance()._database().prepare(QStringLiteral("SELECT doc FROM ") + table);
    while (s.step())
        out << QJsonDocument::fromJson(s.columnUtf8(0)).object();
    return out;
}

Row localRowOf(const QString& table, const QString& key)
{
    return LocalDb::instance().readRow(table, key).value_or(Row{});
}
