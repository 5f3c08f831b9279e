#pragma once

#include "data/query_spec.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// One recorded read. Recording calls chain and change this query; awaiting it (or attaching a
// continuation) starts its one run, and every awaiter, continuation and maybeSingle gets that
// same run's result: awaiting twice sends one request. A failed run stays failed.
//
// A DbQuery is a handle: copies share the recording and the run. Recording after the run has
// started throws StateError and leaves the settled result as it was.
//
//     const Rows rows = co_await Db::from("items").select("id,name").eq("is_deleted", false)
//                                .order("name", true).range(0, 999);
class DbQuery {
public:
    DbQuery(QuerySpec spec, bool preferLocal);

    const QuerySpec& spec() const;
    bool preferLocal() const;
    // True once the run has been started (recording is closed).
    bool hasRun() const;

    DbQuery& eq(const QString& column, const QJsonValue& value);
    DbQuery& neq(const QString& column, const QJsonValue& value);
    DbQuery& gt(const QString& column, const QJsonValue& value);
    DbQuery& gte(const QString& column, const QJsonValue& value);
    DbQuery& lt(const QString& column, const QJsonValue& value);
    DbQuery& lte(const QString& column, const QJsonValue& value);
    DbQuery& inFilter(const QString& column, const QJsonArray& values);
    // value: absent (null), true or false.
    DbQuery& isFilter(const QString& column, const QJsonValue& value = QJsonValue());
    // Negates operatorName ("eq", "in", "is", "like"...) on the column; a list value goes with "in".
    DbQuery& notFilter(const QString& column, const QString& operatorName, const QJsonValue& value);
    // The backend's or grammar without the parentheses: "is_deleted.is.null,is_deleted.eq.false".
    DbQuery& orFilter(const QString& filterText);
    // Without ascending the order is descending; absent values sort last in both directions.
    DbQuery& order(const QString& column, bool ascending = false);
    DbQuery& limit(int n);
    // A 0-based window of rows, both ends included; it takes precedence over limit.
    DbQuery& range(int from, int to);

    // Sets the limit to 1 (with the recording check, which throws at once on a query that has
    // run), runs the query and yields the first row, or nothing when there is none.
    QCoro::Task<std::optional<Row>> maybeSingle();

    // The run as a task, for awaiting several queries together.
    QCoro::Task<Rows> rows() const;

    // Continuations on the run (started here if need be). Called once the run settles, at once
    // when it already has; exceptions thrown by them are caught and reported, never propagated.
    void then(std::function<void(const Rows&)> onRows,
              std::function<void(const std::exception_ptr&)> onError = {}) const;
    void catchError(std::function<void(const std::exception_ptr&)> onError) const;
    void whenComplete(std::function<void()> action) const;

    struct State;
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept;
        bool await_suspend(std::coroutine_handle<> waiter);
        Rows await_resume() const;

    private:
        std::shared_ptr<State> m_state;
    };
    Awaiter operator co_await() const;

private:
    DbQuery& addFilter(const char* name, QueryFilter filter);
    void checkRecording(const char* name) const;

    std::shared_ptr<State> d;
};
