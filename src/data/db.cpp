/*
 * Carries out recorded queries against the local copy or the backend. run() picks the side;
 * runRemote() turns the answer into rows with rowsOf() and reports the outcome, and run() then
 * decides from the failure whether runLocal() may answer instead. The installed runner and the
 * fallback counter are shared by the whole process without a lock. runLocalAtOnce() serves callers
 * that cannot await, and takes the runner as an argument so that it does not touch that shared
 * slot.
 */
#include "data/db.h"

#include "data/connectivity_service.h"
#include "data/offline_unavailable.h"
#include "data/remote_query.h"
#include "data/sync_tables.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <exception>
#include <optional>
#include <utility>

namespace {

Db::LocalRunner& _localRunner()
{
    static Db::LocalRunner runner;
    return runner;
}

}  // namespace

AppFailure Db::notRows(const QString& resource)
{
    return AppFailure(QStringLiteral("The server answered a read of \"%1\" with something other than rows").arg(resource));
}

Rows Db::rowsOf(const QJsonValue& answer, const QString& resource)
{
    // All or nothing: [] gives no rows, while [{}, 5] throws at the 5 and drops the row already
    // read.
    if (!answer.isArray())
        throw notRows(resource);
    const QJsonArray array = answer.toArray();
    Rows rows;
    rows.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            throw notRows(resource);
        rows.append(item.toObject());
    }
    return rows;
}

DbQueryBuilder Db::from(const QString& table, bool preferLocal) { return DbQueryBuilder(table, preferLocal); }

namespace {
quint64& dbLocalFallbackCount()
{
    static quint64 count = 0;
    return count;
}
}  // namespace

quint64 Db::localFallbacks() { return dbLocalFallbackCount(); }

bool Db::isMirrored(const QString& table) { return kSyncTablesByName.contains(table); }

bool Db::readsLocally(const QString& table, bool preferLocal)
{
    return isMirrored(table) && (preferLocal || !ConnectivityService::isOnline());
}

QString Db::serverReadName(const QString& table)
{
    // Only the name in the request changes. The spec keeps the table's own name, which the mirror
    // check and the local run go by.
    if (table == QLatin1String("items"))
        return QStringLiteral("items_readable");
    if (table == QLatin1String("stock_movements"))
        return QStringLiteral("stock_movements_readable");
    return table;
}

void Db::setLocalRunner(LocalRunner runner) { _localRunner() = std::move(runner); }
bool Db::hasLocalRunner() { return static_cast<bool>(_localRunner()); }

Db::LocalRunner Db::localRunner() { return _localRunner(); }

namespace {

// Awaits one local run and keeps its outcome; ends at once when the run does.
QCoro::Task<> dbTakeRun(const Db::LocalRunner* runner, const QuerySpec* spec, std::optional<Rows>* rows,
                        std::exception_ptr* failure)
{
    // Nobody awaits this task, so the failure is handed out through the pointer instead of being
    // left inside it.
    try {
        QCoro::Task<Rows> run = (*runner)(*spec);
        *rows = co_await std::move(run);
    } catch (...) {
        *failure = std::current_exception();
    }
}

}  // namespace

Rows Db::runLocalAtOnce(const LocalRunner& runner, const QuerySpec& spec)
{
    if (!runner)
        throw OfflineUnavailable(spec.table);
    std::optional<Rows> rows;
    std::exception_ptr failure;
    // A QCoro task starts running at the call, so a run that never suspends has filled rows or
    // failure by the next line. The runner must end that way, because the frame points at these
    // locals.
    QCoro::Task<> run = dbTakeRun(&runner, &spec, &rows, &failure);
    if (failure)
        std::rethrow_exception(failure);
    // Neither a result nor a failure means that the run suspended.
    if (!rows)
        throw StateError(QStringLiteral("A read of the local copy did not end at once: ") + spec.table);
    return std::move(*rows);
}

QCoro::Task<Rows> Db::runLocal(QuerySpec spec)
{
    const LocalRunner runner = _localRunner();  // a copy: the frame keeps it while it runs
    if (!runner)
        throw OfflineUnavailable(spec.table);
    // The runner takes the spec by reference; it is a parameter here, so it lives in this frame
    // until the run ends.
    co_return co_await runner(spec);
}

QCoro::Task<Rows> Db::runRemote(QuerySpec spec)
{
    // Both checks fail before anything is sent, so they are not told to the online state.
    const RemoteQuery::Params params = RemoteQuery::params(spec);
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("The backend client is not set up"));
    const QString resource = serverReadName(spec.table);

    std::exception_ptr failure;
    try {
        const QJsonValue answer = co_await client->restGet(resource, params);
        // Converted before success is reported, so an answer of the wrong shape takes the failure
        // path below.
        Rows rows = rowsOf(answer, resource);
        ConnectivityService::reportSuccess();
        co_return rows;
    } catch (...) {
        failure = std::current_exception();
    }
    ConnectivityService::reportFailure(failure);
    std::rethrow_exception(failure);
}

QCoro::Task<Rows> Db::run(QuerySpec spec, bool preferLocal)
{
    const bool mirrored = isMirrored(spec.table);
    if (readsLocally(spec.table, preferLocal))
        co_return co_await runLocal(std::move(spec));

    // The failure is carried out of the handler because C++ allows no co_await inside a catch
    // block. Say a mirrored table is read online and the request times out: runRemote() marks the
    // server down, this read is answered locally below, and later reads go straight to the local
    // copy until the app is online again.
    std::exception_ptr failure;
    try {
        // Passes a copy, since the fallback still needs the spec.
        co_return co_await runRemote(spec);
    } catch (...) {
        failure = std::current_exception();
    }
    // runRemote has told the online state already; a network failure on a mirrored table is
    // answered from the local copy, anything else reaches the caller as it came.
    if (mirrored && ConnectivityService::isNetworkError(failure)) {
        ++dbLocalFallbackCount();
        co_return co_await runLocal(std::move(spec));
    }
    std::rethrow_exception(failure);
}
