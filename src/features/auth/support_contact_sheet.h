#pragma once

#include <QFrame>
#include <QUrl>

#include <functional>

class ModalOverlay;

// The contact sheet of the sign-in page: a sheet from the bottom in the card colour with the
// pre-sign-in help ("Common questions") and the support contact on the messenger service.
// A tap on a row closes the sheet, then hands the choice to the caller.
class SupportContactSheet : public QFrame {
    Q_OBJECT
public:
    enum class Choice { Help, Messenger };

    // Opens over the window of context. onChoice runs once the sheet closed by a row's tap.
    static ModalOverlay* open(QWidget* context, std::function<void(Choice)> onChoice);

    // Opens the support messenger link of the build through the system's link opener. When it
    // cannot be opened the handle goes to the clipboard and, while context is still there, the
    // bar "Telegram username copied" shows for 2 seconds. Answers whether the link opened.
    static bool openMessenger(QWidget* context);

    // The system's link opener (QDesktopServices); tests put their own in its place. Answers
    // whether the link was opened. Null restores the system's.
    using LinkOpener = std::function<bool(const QUrl&)>;
    static void setLinkOpener(LinkOpener opener);

private:
    SupportContactSheet(ModalOverlay& overlay);
};
