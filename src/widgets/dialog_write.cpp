/*
 * Runs a dialog's write as a coroutine that nobody waits for, then settles the outcome. start()
 * clears old failure bars and hands guarded pointers to dialogWriteRun(), which shows an escaped
 * exception on the page and then closes the overlay or lets the dialog be edited again.
 */
#include "widgets/dialog_write.h"

#include "widgets/modal_overlay.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"

#include <QMetaObject>

#include <exception>
#include <utility>

namespace {

QCoro::Task<> dialogWriteRun(QPointer<QObject> dialog, QPointer<ModalOverlay> overlay, QPointer<QWidget> page,
                             QString failurePrefix, std::function<QCoro::Task<bool>()> write)
{
    bool close = false;
    // Kept for after the try block: close is still false then, so a failed write ends at
    // restoreEditing.
    std::exception_ptr error;
    try {
        close = co_await write();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        UiGuard::showFailure(page, failurePrefix, error);
    if (close) {
        if (overlay && !overlay->isClosing())
            overlay->close(true);
        co_return;
    }
    if (dialog && overlay && !overlay->isClosing())
        QMetaObject::invokeMethod(dialog.data(), "restoreEditing");
}

}  // namespace

void DialogWrite::start(QObject* dialog, ModalOverlay* overlay, QWidget* page, QString failurePrefix,
                        std::function<QCoro::Task<bool>()> write)
{
    TransientBar::dismissFailures(page);
    // The returned task is dropped and the coroutine goes on alone; write and its captures live on
    // as its by-value parameter.
    dialogWriteRun(QPointer<QObject>(dialog), QPointer<ModalOverlay>(overlay), QPointer<QWidget>(page),
                   std::move(failurePrefix), std::move(write));
}
