#pragma once

#include "data/db.h"
#include "data/query_spec.h"
#include "data/sqlite_statement.h"
#include "ground/row.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class LocalDb;
class SqliteDb;

// The local query engine: answers a recorded query from the mirror with the meaning the
// backend gives it, so screens work unchanged without a network.
//
// Filters, orders and the row window go into SQL on the table's promoted columns; whatever SQL
// cannot take (a filter on another field, an order on another field, and then the window) runs
// in memory on the decoded rows. Both paths follow SQL's rules for absent values: a comparison
// with an absent side is unknown, "not" of unknown stays unknown, and only rows whose filters
// hold are kept. Orders put absent values last in both directions.
//
// Only names from the table catalogue reach SQL; every value is bound.

// How one query runs: the SQL on the promoted columns, its arguments, and the field steps that
// the promoted columns cannot take.
//
// Without field steps, sql runs as it stands. With them (a filter on a field that is not
// promoted, or an order on one), fieldSql runs instead: sql's clauses, then the field filters,
// every order and the window, evaluated inside SQLite by the engine's own row functions on each
// row's document (its rules for comparing and matching values, absent values last in both
// directions, ties in table order). Only the rows of the answer are decoded.
struct LocalQueryPlan {
    QString sql;                       // SELECT doc FROM <table> [WHERE ...] [ORDER BY ...] [LIMIT ? OFFSET ?]
    QList<SqlValue> args;              // in order, the window's bounds last
    QList<QueryFilter> memoryFilters;  // field filters, in recorded order
    bool sqlOrdering = true;           // orders and window run on the promoted columns
    QString fieldSql;                  // empty without field steps
    QString fieldDocSql;               // when fieldSql answers row numbers: reads each one's doc
    QList<SqlValue> fieldArgs;         // in order; the field program's place holds NULL
    int programParameter = 0;          // the parameter that carries the field program
    bool windowCut = false;            // the field program may leave out rows below the window
};

// The plan for a query on a mirrored table; fails with OfflineUnavailable for any other table,
// and with ArgumentError for a value that a promoted column cannot hold or an or text with an
// "in" term.
LocalQueryPlan planLocalQuery(const QuerySpec& spec);

// The rows that answer the query; fails with OfflineUnavailable for a table without a local
// copy. Embedded tables without a local copy, or without a foreign key to them, are left out.
Rows runLocalQuery(const QuerySpec& spec);
Rows runLocalQuery(const QuerySpec& spec, LocalDb& db);

// The runner the query facade uses for local runs (Db::setLocalRunner).
Db::LocalRunner localQueryRunner();

// The filters of an or text ("is_deleted.is.null,is_deleted.eq.false"): terms split at ",",
// each "column.operator.value" with the value's own dots kept; "null" reads as absent, "true"
// and "false" as flags. Terms with fewer than three parts are skipped.
QList<QueryFilter> parseOrString(const QString& text);

// True when the row passes the filter (unknown counts as not passing).
bool matchesFilter(const Row& row, const QueryFilter& filter);

// Negative, zero or positive as a sorts before, with or after b; nothing when either is absent.
// Numbers compare as numbers, ISO-8601 times as instants, numeric texts as numbers, other
// values by their text.
std::optional<int> compareValues(const QJsonValue& a, const QJsonValue& b);

// The backend's LIKE: "%" (or "*") any run of characters, "_" any one, a backslash takes the
// next character literally, everything else itself; the whole text must match.
bool likeMatches(const QString& text, const QString& pattern, bool caseInsensitive);

// Gives the connection the SQL function the engine uses for like and ilike on promoted columns.
// LocalDb calls it on every connection it opens.
void installLocalQueryFunctions(SqliteDb& db);
