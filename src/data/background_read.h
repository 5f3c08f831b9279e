#pragma once

#include "data/local_db.h"
#include "ground/background_run.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <type_traits>
#include <utility>

// Work that only reads the device's copy (whole lists, sums over the ledger, figures worked out
// from them), run on a worker thread while the UI thread goes on. On that thread
// LocalDb::instance() is a connection of the worker's own that may only read: the work sees what
// had been committed when its reads began and never waits for the counter's writes, nor they for
// it. A private in-memory database has no second connection: there the work runs at once on the
// caller's thread. A failure of the work (or of opening the connection) reaches the awaiter.
//
//     const Rows rows = co_await BackgroundRead::of([spec] { return runLocalQuery(spec); });
class BackgroundRead {
public:
    template <typename Work>
    static QCoro::Task<std::invoke_result_t<Work>> of(Work work)
    {
        const QString path = LocalDb::instance().path();
        if (!separateConnection(path))
            co_return work();
        auto onWorker = [path, work = std::move(work)]() mutable {
            const Scope scope(path);
            return work();
        };
        QCoro::Task<std::invoke_result_t<Work>> run = BackgroundRun::of(std::move(onWorker));
        co_return co_await std::move(run);
    }

    // Whether work on the database at path runs on a worker (not for a private in-memory one).
    static bool separateConnection(const QString& path);

    // While it lives, LocalDb::instance() on this thread is a read-only connection of its own
    // to the file at path.
    class Scope {
    public:
        explicit Scope(const QString& path);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<LocalDb> m_db;
    };
};
