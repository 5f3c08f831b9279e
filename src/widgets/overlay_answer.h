#pragma once

#include "widgets/modal_overlay.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// A panel in a modal overlay that ends with an answer or with none. makePanel builds the panel
// from its two ways out: answered(value) closes the overlay with that answer, cancelled() closes
// it without one (as the barrier and Esc do where the options allow). ask ends when the overlay
// has closed; it answers nothing when there is no window to open in.
template <typename Answer>
class OverlayAnswer {
public:
    using Answered = std::function<void(const Answer&)>;
    using Cancelled = std::function<void()>;
    using MakePanel = std::function<QWidget*(Answered answered, Cancelled cancelled)>;

    static QCoro::Task<std::optional<Answer>> ask(QWidget* context, ModalOverlay::Options options, MakePanel makePanel)
    {
        auto answer = std::make_shared<std::optional<Answer>>();
        QPointer<ModalOverlay> overlay = ModalOverlay::open(context, options, [&makePanel, answer](ModalOverlay& overlay) {
            QPointer<ModalOverlay> guard(&overlay);
            return makePanel(
                [answer, guard](const Answer& a) {
                    *answer = a;
                    if (guard)
                        guard->close(true);
                },
                [guard] {
                    if (guard)
                        guard->close();
                });
        });
        if (!overlay)
            co_return std::nullopt;
        co_await ModalOverlay::untilClosed(overlay);
        const std::optional<Answer> result = *answer;
        co_return result;
    }
};
