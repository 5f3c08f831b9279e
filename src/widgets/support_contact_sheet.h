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

    // Opens the support messenger link of the build (open-or-copy). When it cannot be opened the
    // handle goes to the clipboard (the link when the build names no handle) and, while context is
    // still there, the bar "Telegram username copied" (or "Telegram link copied") shows. Does
    // nothing when the build names no messenger link. Answers whether the link opened.
    static bool openMessenger(QWidget* context);
    // Whether the build names a messenger link; without one the sheet shows no messenger row.
    static bool messengerConfigured();

    // The link opener of open-or-copy (OpenOrCopy::setOpener).
    using LinkOpener = std::function<bool(const QUrl&)>;
    static void setLinkOpener(LinkOpener opener);

private:
    SupportContactSheet(ModalOverlay& overlay);
};
