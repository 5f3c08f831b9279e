#pragma once

#include <QCoroTask>

#include <exception>
#include <utility>

// Two reads a page has started together, awaited in turn.
class JoinedReads {
public:
    JoinedReads() = delete;

    // Stores each read's result in its slot and the first failure in failure (left null when
    // both succeeded); a failed read leaves its slot as it was. The second read is awaited even
    // when the first failed, so neither is left running on its own.
    template <typename A, typename B>
    static QCoro::Task<> awaitBoth(QCoro::Task<A> first, QCoro::Task<B> second, A& firstResult, B& secondResult,
                                   std::exception_ptr& failure)
    {
        failure = nullptr;
        try {
            firstResult = co_await std::move(first);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            secondResult = co_await std::move(second);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
};
