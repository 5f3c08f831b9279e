/*
 * Opens blurred dialogs and success confirmations through ModalOverlay::open, each kind with its
 * own options. The open functions return the overlay at once and report its end through finished;
 * the show functions are coroutines that wait in untilClosed. When no overlay comes back, no
 * callback is connected and the tasks end at once.
 */
#include "widgets/app_fx.h"

#include "widgets/success_check_dialog.h"

#include <QPointer>

namespace {

ModalOverlay::Options blurredOptions(bool barrierDismissible)
{
    ModalOverlay::Options options;
    options.presentation = ModalOverlay::Presentation::Dialog;
    options.barrierDismissible = barrierDismissible;
    // Esc follows the barrier: with false, neither it nor a click outside ends the dialog.
    options.escapeDismisses = barrierDismissible;
    options.blur = true;
    options.durationMs = 220;
    options.scaleFrom = 0.94;
    options.curve = QEasingCurve::OutCubic;
    options.fadeCurved = true;
    options.barrierLabel = QStringLiteral("dialog");
    return options;
}

ModalOverlay::Options successOptions()
{
    ModalOverlay::Options options;
    options.presentation = ModalOverlay::Presentation::Dialog;
    options.barrierDismissible = false;
    options.escapeDismisses = false;
    options.durationMs = 200;
    options.scaleFrom = 0.7;
    // OutBack overshoots, so the panel grows from 0.7 to slightly past 1 and then settles.
    options.curve = QEasingCurve::OutBack;
    options.fadeCurved = false;
    options.barrierLabel = QStringLiteral("success");
    return options;
}

} // namespace

ModalOverlay* openBlurredDialog(QWidget* context, const ModalOverlay::Builder& builder,
                                std::function<void(const QVariant&)> onClosed, bool barrierDismissible)
{
    ModalOverlay* overlay = ModalOverlay::open(context, blurredOptions(barrierDismissible), builder);
    // A null overlay means onClosed never runs, so callers that must go on have to test the
    // returned pointer.
    if (overlay && onClosed)
        QObject::connect(overlay, &ModalOverlay::finished, overlay, std::move(onClosed));
    return overlay;
}

QCoro::Task<QVariant> showBlurredDialog(QWidget* context, ModalOverlay::Builder builder, bool barrierDismissible)
{
    // Guarded, since the overlay can be deleted while the task is suspended.
    QPointer<ModalOverlay> overlay = ModalOverlay::open(context, blurredOptions(barrierDismissible), builder);
    if (!overlay)
        co_return QVariant();
    const QVariant result = co_await ModalOverlay::untilClosed(overlay);
    co_return result;
}

ModalOverlay* openSuccessCheck(QWidget* context, const QString& message, std::function<void()> onClosed)
{
    hapticMediumImpact();
    ModalOverlay* overlay = ModalOverlay::open(context, successOptions(), [message](ModalOverlay& o) -> QWidget* {
        auto* dialog = new SuccessCheckDialog(message);
        // With the overlay as context, the connection ends when it is destroyed, so the captured
        // reference cannot outlive it.
        QObject::connect(dialog, &SuccessCheckDialog::expired, &o, [&o] { o.close(); });
        return dialog;
    });
    // The lambda drops the result that finished carries.
    if (overlay && onClosed)
        QObject::connect(overlay, &ModalOverlay::finished, overlay, [onClosed = std::move(onClosed)] { onClosed(); });
    return overlay;
}

QCoro::Task<> showSuccessCheck(QWidget* context, const QString& message)
{
    QPointer<ModalOverlay> overlay = openSuccessCheck(context, message);
    if (!overlay)
        co_return;
    co_await ModalOverlay::untilClosed(overlay);
}

void hapticMediumImpact() {}
