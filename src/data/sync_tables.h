#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The type of a promoted column: a field copied out of a mirrored row's JSON document into a
// column of its own so that SQL can filter, sort and index on it.
enum class ColType {
    text,       // TEXT: the value's text
    number,     // REAL: a floating-point number
    boolean,    // INTEGER: 1 or 0
    timestamp,  // INTEGER: milliseconds since the epoch, UTC
};

// The SQLite column type of a promoted column ("TEXT", "REAL", "INTEGER").
QString sqliteTypeOf(ColType type);

struct SyncColumn {
    QString name;
    ColType type;
};

// One mirrored table: the same name locally and on the backend. The key is always a promoted
// text column; foreign-key columns are promoted text columns; there are no composite keys.
struct SyncTable {
    QString name;
    QString pk;
    QList<SyncColumn> columns;                          // promoted columns, in order
    QList<std::pair<QString, QString>> foreignKeys;     // column -> mirrored table, in order
    bool fullRefresh = false;                           // every pull replaces the whole table

    QStringList columnNames() const;
    std::optional<ColType> typeOf(QStringView column) const;
    bool isPromoted(QStringView column) const { return typeOf(column).has_value(); }
    // The mirrored table a foreign-key column refers to, or an empty string.
    QString foreignTableOf(QStringView column) const;
};

// The sixteen mirrored tables, in the order of creation, upgrade, emptying and pulls.
extern const QList<SyncTable> kSyncTables;

// Every mirrored table by name; a table has a local copy exactly when it is in this map.
extern const QHash<QString, const SyncTable*> kSyncTablesByName;

// The catalogue entry of a table, or nullptr when the table has no local copy.
const SyncTable* findSyncTable(QStringView name);
