/*
 * Sets the clipboard and starts a one-shot timer that clears it if the same text is still there.
 * The delay is read when copy() runs, so changing it does not affect timers already started.
 */
#include "shop/account/secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace {
int& clearDelay()
{
    static int ms = SecretClipboard::kClearAfterMs;
    return ms;
}
}  // namespace

void SecretClipboard::copy(const QString& secret)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(secret);
    if (secret.isEmpty())
        return;
    // qApp as the context ties the timer to the application, not to a page.
    QTimer::singleShot(clearDelay(), qApp, [secret] {
        QClipboard* board = QGuiApplication::clipboard();
        if (board && board->text() == secret)
            board->clear();
    });
}

void SecretClipboard::setClearAfterMs(int ms) { clearDelay() = ms > 0 ? ms : kClearAfterMs; }

int SecretClipboard::clearAfterMs() { return clearDelay(); }
