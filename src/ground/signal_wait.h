#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// Awaits the next emission of a signal: `co_await SignalWait(sender, &Sender::signal)` gives the
// signal's arguments as a tuple, or nothing when the timeout passed first (or the sender was
// already gone). The wake-up is queued, so the coroutine never runs inside the emitter's code.
//
// Why not qCoro(sender, &Sender::signal): every emission posts its own queued call into the
// awaiting frame. When a signal fires twice before the first call is delivered (a reply that
// reads a chunk and then finishes, two deliveries ending in one pass, a timeout racing an
// emission), the later call still reaches the wait after it ended and resumes a coroutine frame
// that has moved on or been freed. Here every queued call shares one state with the wait: only
// the first wakes the coroutine, and a call that comes after the wait ended does nothing.
template <typename Sender, typename... Args>
class SignalWait {
public:
    using Values = std::tuple<std::remove_cvref_t<Args>...>;

    SignalWait(Sender* sender, void (Sender::*signal)(Args...),
               std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
        : m_sender(sender), m_signal(signal), m_timeout(timeout), m_state(std::make_shared<State>())
    {
    }
    // Copies share one wait: GCC 12 copies an awaiter into the coroutine frame and may destroy
    // either copy while the wait is on, so no copy's end may cancel it. Only the wake-up and
    // await_resume() end it.

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        std::shared_ptr<State> state = m_state;
        state->waiting = awaiting;
        state->connection = QObject::connect(
            m_sender.data(), m_signal, m_sender.data(),
            [state](Args... args) {
                if (!state->waiting)
                    return;
                state->values.emplace(args...);
                std::exchange(state->waiting, {}).resume();
            },
            Qt::QueuedConnection);
        if (m_timeout.count() >= 0) {
            state->timer = new QTimer;
            state->timer->setSingleShot(true);
            QObject::connect(state->timer, &QTimer::timeout, state->timer, [state] {
                if (state->waiting)
                    std::exchange(state->waiting, {}).resume();
            }, Qt::QueuedConnection);
            state->timer->start(m_timeout);
        }
    }

    std::optional<Values> await_resume()
    {
        // Calls still queued find the wait over and drop themselves.
        m_state->waiting = {};
        QObject::disconnect(m_state->connection);
        if (QTimer* timer = std::exchange(m_state->timer, nullptr)) {
            timer->stop();
            QObject::disconnect(timer, nullptr, nullptr, nullptr);
            // Not deleted here: the wait can end inside the timer's own signal.
            timer->deleteLater();
        }
        return std::exchange(m_state->values, std::nullopt);
    }

private:
    struct State {
        std::coroutine_handle<> waiting;  // empty once woken or abandoned
        std::optional<Values> values;
        QMetaObject::Connection connection;
        QTimer* timer = nullptr;
    };

    QPointer<Sender> m_sender;
    void (Sender::*m_signal)(Args...);
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<State> m_state;
};
