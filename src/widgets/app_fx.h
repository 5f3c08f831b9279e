#pragma once

#include "widgets/modal_overlay.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

// Dialogs and confirmations every screen opens the same way.
//
// showBlurredDialog: the panel that builder makes appears over a blurred, dimmed snapshot of the
// page, fading in and growing from 0.94 to 1 over 220 ms (ease-out-cubic). The panel closes itself
// with overlay.close(value); the result is that value, or an invalid QVariant when the dialog
// was closed without one (Esc, or a click outside while barrierDismissible).
//
//   const QVariant answer = co_await showBlurredDialog(this, [](ModalOverlay& o) { return makePanel(o); });
//   QPointer guard; if (!guard) co_return;   // the page may have closed meanwhile
QCoro::Task<QVariant> showBlurredDialog(QWidget* context, ModalOverlay::Builder builder, bool barrierDismissible = true);
// The same with a callback, called once with the result when the dialog closes.
ModalOverlay* openBlurredDialog(QWidget* context, const ModalOverlay::Builder& builder,
                                std::function<void(const QVariant&)> onClosed, bool barrierDismissible = true);

// A short self-closing confirmation with an animated check mark; the task ends when it closed
// (1.1 s after it opened). Clicks outside and Esc do not close it.
QCoro::Task<> showSuccessCheck(QWidget* context, const QString& message);
ModalOverlay* openSuccessCheck(QWidget* context, const QString& message, std::function<void()> onClosed = {});

// A medium haptic impact; desktops have no haptic device, so it does nothing.
void hapticMediumImpact();
