/*
 * Shows the barcode dialog in a modal overlay and turns the overlay's result into an optional
 * code. Both public functions open it through openWedge and convert with toCode; one reports
 * through a callback, the other suspends its coroutine until the overlay closes.
 */
#include "widgets/barcode_scanner_sheet.h"

#include "widgets/barcode_wedge_dialog.h"

#include <QPointer>

namespace {

ModalOverlay* openWedge(QWidget* context)
{
    ModalOverlay::Options options;
    options.presentation = ModalOverlay::Presentation::Dialog;
    options.barrierDismissible = true;
    options.escapeDismisses = true;
    options.durationMs = 150;
    options.scaleFrom = 1.0;
    options.curve = QEasingCurve::OutCubic;
    options.barrierLabel = QStringLiteral("dialog");
    return ModalOverlay::open(context, options, [](ModalOverlay& overlay) -> QWidget* {
        auto* dialog = new BarcodeWedgeDialog;
        // The overlay is the context object, so the connection ends with it and the captured
        // reference is not used after that.
        QObject::connect(dialog, &BarcodeWedgeDialog::submitted, &overlay, [&overlay](const QString& code) { overlay.close(code); });
        QObject::connect(dialog, &BarcodeWedgeDialog::cancelled, &overlay, [&overlay] { overlay.close(); });
        return dialog;
    });
}

// Validity, not emptiness, separates a code from a cancelled dialog.
std::optional<QString> toCode(const QVariant& result)
{
    if (!result.isValid())
        return std::nullopt;
    return result.toString();
}

} // namespace

ModalOverlay* openBarcodeScannerSheet(QWidget* context, std::function<void(const std::optional<QString>&)> onClosed)
{
    // When no overlay opens, onClosed is not called and the caller gets null.
    ModalOverlay* overlay = openWedge(context);
    if (overlay && onClosed)
        QObject::connect(overlay, &ModalOverlay::finished, overlay,
                         [onClosed = std::move(onClosed)](const QVariant& result) { onClosed(toCode(result)); });
    return overlay;
}

QCoro::Task<std::optional<QString>> showBarcodeScannerSheet(QWidget* context)
{
    QPointer<ModalOverlay> overlay = openWedge(context);
    // Ends at once with the same empty result as a cancel.
    if (!overlay)
        co_return std::nullopt;
    const QVariant result = co_await ModalOverlay::untilClosed(overlay);
    co_return toCode(result);
}
