#pragma once

#include "widgets/modal_overlay.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Opens the barcode entry dialog over the window of context. The result is the trimmed code,
// or nothing when the dialog was cancelled (Cancel, Esc, a click outside).
QCoro::Task<std::optional<QString>> showBarcodeScannerSheet(QWidget* context);
// The same with a callback, called once when the dialog closes.
ModalOverlay* openBarcodeScannerSheet(QWidget* context, std::function<void(const std::optional<QString>&)> onClosed);
