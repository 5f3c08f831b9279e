#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Work that touches no widget and no shared state (sorting a copy of rows, building an index of
// them) run on the app's work pool and awaited from the UI thread, which goes on meanwhile.
// The work holds its inputs by value; a failure of it reaches the awaiter.
//
//     const Rows sorted = co_await BackgroundRun::of([rows] { return sortedByName(rows); });
class BackgroundRun {
public:
    // The pool every piece of the app's own background work runs on. Not Qt's global pool: Qt's
    // painting splits a big fill, a blur or an image conversion over that one and waits on the
    // UI thread for the parts, which waited in turn behind whatever of the app's work stood in
    // the queue before them (a big shop's sort, read or freeing of some hundred milliseconds).
    // Its tasks are waited for when the application object goes, as the global pool's are.
    static QThreadPool& pool();

    template <typename Work>
    static QCoro::Task<std::invoke_result_t<Work>> of(Work work)
    {
        using Result = std::invoke_result_t<Work>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        pool().start([promise, work = std::move(work)]() mutable {
            try {
                promise->addResult(work());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        co_return co_await future;
    }
};
