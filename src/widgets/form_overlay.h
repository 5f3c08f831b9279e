#pragma once

#include "widgets/modal_overlay.h"

#include <QPointer>

#include <functional>
#include <memory>

// A form panel in a blurred modal overlay that stays open while its page writes what was typed.
// makePanel builds the panel from its two ways out: save hands the page's write the overlay and
// the panel (either may be gone by the time the write ends; the write closes the overlay once it
// succeeded), cancel closes the overlay. open answers the panel, or null when there is no window
// to open in.
template <typename Panel>
class FormOverlay {
public:
    using Save = std::function<void()>;
    using Cancel = std::function<void()>;
    using MakePanel = std::function<Panel*(Save save, Cancel cancel)>;
    using Write = std::function<void(QPointer<ModalOverlay> overlay, QPointer<Panel> panel)>;

    static Panel* open(QWidget* context, const MakePanel& makePanel, const Write& write)
    {
        auto holder = std::make_shared<QPointer<Panel>>();
        ModalOverlay::Options options;
        options.blur = true;
        options.scaleFrom = 0.94;
        options.barrierLabel = QStringLiteral("dialog");
        ModalOverlay* overlay = ModalOverlay::open(context, options, [&makePanel, write, holder](ModalOverlay& overlay) -> QWidget* {
            QPointer<ModalOverlay> guard(&overlay);
            Panel* panel = makePanel([write, guard, holder] { write(guard, *holder); },
                                     [guard] {
                                         if (guard)
                                             guard->close();
                                     });
            *holder = panel;
            return panel;
        });
        return overlay ? holder->data() : nullptr;
    }
};
