/*
 * Records a query by chained calls and runs it at most once, however many callers ask for its
 * result. The recording methods fill the QuerySpec in a shared State; the first co_await, rows(),
 * maybeSingle() or callback starts the run through _start(). _drive() then stores the rows or the
 * error and wakes everyone waiting, and later askers get the stored outcome. Once started, a query
 * refuses further recording. No lock guards the State, so a query must stay on one thread.
 */
#include "data/db_query.h"

#include "data/db.h"
#include "ground/failure_hook.h"
#include "ground/failures.h"

#include <utility>
#include <vector>

// started turns true before the run and settled after its outcome is stored; neither goes back.
// Coroutines queue in waiters and callbacks in listeners, and both lists are filled only between
// those two moments.
struct DbQuery::State {
    QuerySpec spec;
    bool preferLocal = false;
    bool started = false;
    bool settled = false;
    Rows rows;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void()>> listeners;
};

namespace {

// Drives the one run of a query and hands its result to everyone waiting for it.
QCoro::Task<> _drive(std::shared_ptr<DbQuery::State> s)
{
    try {
        s->rows = co_await Db::run(s->spec, s->preferLocal);
    } catch (...) {
        // Kept for the askers, because _start() drops the task and an exception left in it would
        // go unseen.
        s->error = std::current_exception();
    }
    // Set before anyone is woken: code that asks again while being resumed then gets the result
    // directly, instead of joining a list that has already been emptied.
    s->settled = true;
    const auto waiters = std::exchange(s->waiters, {});
    const auto listeners = std::exchange(s->listeners, {});
    // Coroutines go first, then callbacks, each in the order they came.
    for (const auto& waiter : waiters)
        waiter.resume();
    for (const auto& listener : listeners)
        listener();
}

void _start(const std::shared_ptr<DbQuery::State>& s)
{
    if (s->started)
        return;
    // Set before the run begins, so a request made from inside it cannot start a second one.
    s->started = true;
    _drive(s);  // runs eagerly until its first suspension; its frame keeps the state alive
}

// Calls a continuation now or when the run settles; a throwing continuation is reported.
void _whenSettled(const std::shared_ptr<DbQuery::State>& s, std::function<void()> action)
{
    // A callback that threw out of the loop in _drive() would keep the later ones from being
    // called.
    auto guarded = [action = std::move(action)] {
        try {
            action();
        } catch (...) {
            FailureHook::reportOrLog(QStringLiteral("db.continuation"), std::current_exception());
        }
    };
    _start(s);
    // On a settled query the callback runs inside this call, before then() or whenComplete()
    // returns.
    if (s->settled)
        guarded();
    else
        s->listeners.push_back(std::move(guarded));
}

}  // namespace

DbQuery::DbQuery(QuerySpec spec, bool preferLocal) : d(std::make_shared<State>())
{
    d->spec = std::move(spec);
    d->preferLocal = preferLocal;
}

const QuerySpec& DbQuery::spec() const { return d->spec; }
bool DbQuery::preferLocal() const { return d->preferLocal; }
bool DbQuery::hasRun() const { return d->started; }

// Each recording method calls this before it touches the spec, so a refused call leaves the query
// as it was.
void DbQuery::checkRecording(const char* name) const
{
    if (!d->started)
        return;
    throw StateError(QStringLiteral("DbQuery.") + QLatin1String(name) +
                     QStringLiteral("() was called on a query for \"") + d->spec.table +
                     QStringLiteral("\" that has already been executed. A recorded query resolves once - build a "
                                    "new Db.from(...) chain for each request (e.g. once per page in a paging "
                                    "loop) instead of reusing one."));
}

DbQuery& DbQuery::addFilter(const char* name, QueryFilter filter)
{
    checkRecording(name);
    // Filters add up and never replace each other: gte 10 followed by lt 20 on one column keeps
    // both.
    d->spec.filters.append(std::move(filter));
    return *this;
}

DbQuery& DbQuery::eq(const QString& column, const QJsonValue& value)
{
    return addFilter("eq", {FilterOp::eq, column, value, {}});
}

DbQuery& DbQuery::neq(const QString& column, const QJsonValue& value)
{
    return addFilter("neq", {FilterOp::neq, column, value, {}});
}

DbQuery& DbQuery::gt(const QString& column, const QJsonValue& value)
{
    return addFilter("gt", {FilterOp::gt, column, value, {}});
}

DbQuery& DbQuery::gte(const QString& column, const QJsonValue& value)
{
    return addFilter("gte", {FilterOp::gte, column, value, {}});
}

DbQuery& DbQuery::lt(const QString& column, const QJsonValue& value)
{
    return addFilter("lt", {FilterOp::lt, column, value, {}});
}

DbQuery& DbQuery::lte(const QString& column, const QJsonValue& value)
{
    return addFilter("lte", {FilterOp::lte, column, value, {}});
}

DbQuery& DbQuery::inFilter(const QString& column, const QJsonArray& values)
{
    return addFilter("inOp", {FilterOp::inOp, column, values, {}});
}

DbQuery& DbQuery::isFilter(const QString& column, const QJsonValue& value)
{
    return addFilter("isOp", {FilterOp::isOp, column, value, {}});
}

DbQuery& DbQuery::notFilter(const QString& column, const QString& operatorName, const QJsonValue& value)
{
    // The inner operator travels by name in the fourth field, which the other filters leave empty.
    return addFilter("not", {FilterOp::notOp, column, value, operatorName});
}

DbQuery& DbQuery::orFilter(const QString& filterText)
{
    // The whole condition is stored unparsed as the value, with no column.
    return addFilter("or", {FilterOp::orOp, QString(), filterText, {}});
}

DbQuery& DbQuery::order(const QString& column, bool ascending)
{
    checkRecording("order");
    // Sort keys pile up in call order, whereas a second limit() or range() replaces the first.
    d->spec.orders.append({column, ascending});
    return *this;
}

DbQuery& DbQuery::limit(int n)
{
    checkRecording("limit");
    d->spec.limit = n;
    return *this;
}

DbQuery& DbQuery::range(int from, int to)
{
    checkRecording("range");
    d->spec.rangeFrom = from;
    d->spec.rangeTo = to;
    return *this;
}

QCoro::Task<std::optional<Row>> DbQuery::maybeSingle()
{
    limit(1);  // throws here, before any task exists, on a query that has run
    // The query is passed as a parameter, not captured: parameters are kept in the coroutine's
    // frame, while the captures of this temporary lambda would be gone after the first suspension.
    return [](DbQuery query) -> QCoro::Task<std::optional<Row>> {
        const Rows rows = co_await query;
        // No row is an ordinary answer here, not a failure.
        if (rows.isEmpty())
            co_return std::nullopt;
        co_return rows.first();
    }(*this);
}

QCoro::Task<Rows> DbQuery::rows() const
{
    // Passed as a parameter for the same reason as in maybeSingle(); the task keeps the query
    // alive even if the caller drops its own.
    return [](DbQuery query) -> QCoro::Task<Rows> { co_return co_await query; }(*this);
}

void DbQuery::then(std::function<void(const Rows&)> onRows, std::function<void(const std::exception_ptr&)> onError) const
{
    // The callback may be stored in the State itself, so a strong pointer would make the State own
    // itself until the run settles. While callbacks run, _drive() or the calling query holds the
    // State, so the lock succeeds.
    std::weak_ptr<State> weak = d;
    _whenSettled(d, [weak, onRows = std::move(onRows), onError = std::move(onError)] {
        const auto s = weak.lock();
        if (!s)
            return;
        if (s->error) {
            if (onError)
                onError(s->error);
        } else if (onRows) {
            onRows(s->rows);
        }
    });
}

void DbQuery::catchError(std::function<void(const std::exception_ptr&)> onError) const
{
    then({}, std::move(onError));
}

void DbQuery::whenComplete(std::function<void()> action) const
{
    // Runs after success and failure alike and is not told which it was.
    _whenSettled(d, std::move(action));
}

DbQuery::Awaiter DbQuery::operator co_await() const { return Awaiter(d); }

bool DbQuery::Awaiter::await_ready() const noexcept { return m_state->settled; }

bool DbQuery::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    // The waiter is queued only after this returns unsettled. Queued earlier, it would be resumed
    // by _drive() during a run that ends at once, and then a second time by the false below.
    _start(m_state);
    if (m_state->settled)
        return false;  // the run finished without suspending: go on at once
    m_state->waiters.push_back(waiter);
    return true;
}

Rows DbQuery::Awaiter::await_resume() const
{
    // Each awaiter gets the same stored exception, or its own copy of the rows, so several can
    // await one query.
    if (m_state->error)
        std::rethrow_exception(m_state->error);
    return m_state->rows;
}
