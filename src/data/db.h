#pragma once

#include "data/db_query_builder.h"
#include "data/query_spec.h"
#include "ground/failures.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// The one road by which screens and services read shop data. A query is recorded first and
// only routed when it is awaited:
// - to the local copy when the table is mirrored and the caller prefers local or the app is
//   offline (ConnectivityService::isOnline); the online state is not told anything;
// - otherwise to the backend's REST interface; its outcome is reported to ConnectivityService,
//   and a network failure on a mirrored table is answered from the local copy instead.
// A table without a local copy always goes to the backend. Writes never go through here.
class Db {
public:
    using LocalRunner = std::function<QCoro::Task<Rows>(const QuerySpec&)>;

    static DbQueryBuilder from(const QString& table, bool preferLocal = false);

    // True when the table is one of the mirrored tables of the local copy.
    static bool isMirrored(const QString& table);
    // True when a read of the table, awaited now, goes to the local copy first (mirrored, and
    // the caller prefers local or the app is offline).
    static bool readsLocally(const QString& table, bool preferLocal);
    // How many reads have been answered from the local copy after a network failure of the
    // backend, since start: a reader that compares it before and after its reads learns whether
    // any of them came from the copy.
    static quint64 localFallbacks();
    // The backend resource reads of the table go to: the readable views of items and
    // stock_movements, the table itself otherwise.
    static QString serverReadName(const QString& table);

    // The local query engine (localQueryRunner, installed at start-up). Until one is installed
    // every local run fails with OfflineUnavailable for the query's table, and that failure
    // reaches the caller like any failure of a local run.
    static void setLocalRunner(LocalRunner runner);
    static bool hasLocalRunner();
    // The local query engine installed now (empty without one): work that reads off the UI
    // thread takes it there and runs its queries with runLocalAtOnce.
    static LocalRunner localRunner();
    // The query run by that engine on the calling thread, to its end: fails with
    // OfflineUnavailable without an engine, and with StateError when its run would wait for an
    // event loop (the app's engine never does).
    static Rows runLocalAtOnce(const LocalRunner& runner, const QuerySpec& spec);

    // Runs a recorded query (the execution behind DbQuery). Public for the local sales view
    // and for tests.
    static QCoro::Task<Rows> run(QuerySpec spec, bool preferLocal);

    // The rows of a backend answer read from `resource`: the answer must be a JSON array of
    // objects. Anything else (an object, null, a number, a list of numbers) is not taken as
    // an empty or a shorter list: it throws, naming the resource. Every read that turns an
    // answer into rows, inside the facade or not, goes through here.
    static Rows rowsOf(const QJsonValue& answer, const QString& resource);
    // The failure rowsOf throws, for readers that walk an answer's text themselves.
    static AppFailure notRows(const QString& resource);
    static QCoro::Task<Rows> runLocal(QuerySpec spec);
    static QCoro::Task<Rows> runRemote(QuerySpec spec);
};
