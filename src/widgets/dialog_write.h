#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class ModalOverlay;
class QObject;
class QWidget;

// The write a busy dialog started, detached from the dialog: it runs to its end even when the
// dialog was closed meanwhile (a click outside), and touches the dialog only while it is open.
// Starting it takes away a failure bar still shown from an earlier try (the amount or the form
// has passed its checks since), so a success leaves no stale error behind.
// When write answers true the overlay closes (if still open); when it answers false, or fails,
// the dialog's slot "restoreEditing()" runs. A failure that escapes write shows in the page's
// transient bar after failurePrefix.
class DialogWrite {
public:
    static void start(QObject* dialog, ModalOverlay* overlay, QWidget* page, QString failurePrefix,
                      std::function<QCoro::Task<bool>()> write);
};
