#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Opens a web or mail link with the system's opener. When it cannot be opened (the opener says
// so, or fails), a text goes to the clipboard instead (the address itself unless another is
// given) and the page shows the message for 3 seconds. When the page is gone by then, nothing is
// copied or shown; when there is nothing to copy, nothing is copied and the message is not shown
// (it would claim a copy that never happened).
class OpenOrCopy {
public:
    static constexpr int kMessageMs = 3000;

    // Answers whether the link opened.
    static bool open(QWidget* page, const QUrl& url, const QString& message, const QString& copyText = {});

    // The system's link opener (QDesktopServices); tests put their own in its place. Answers
    // whether the link was opened. Null restores the system's.
    using Opener = std::function<bool(const QUrl&)>;
    static void setOpener(Opener opener);
};
