/*
 * Tries to open a link and falls back to the clipboard with a short message, keeping watch on
 * whether the page still exists.
 */
#include "widgets/open_or_copy.h"

#include "widgets/transient_bar.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

OpenOrCopy::Opener& customOpener()
{
    // Created on first use, so an opener can be set at any point of start-up.
    static OpenOrCopy::Opener opener;
    return opener;
}

bool systemOpen(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace

void OpenOrCopy::setOpener(Opener opener) { customOpener() = std::move(opener); }

bool OpenOrCopy::open(QWidget* page, const QUrl& url, const QString& message, const QString& copyText)
{
    // The opener may run code that deletes the page; the QPointer then turns null. A null page
    // counts as gone.
    const QPointer<QWidget> guard(page);
    bool opened = false;
    try {
        opened = customOpener() ? customOpener()(url) : systemOpen(url);
    } catch (...) {
        opened = false;  // a failed request counts as not opened
    }
    if (opened || !guard)
        return opened;
    const QString text = copyText.isEmpty() ? url.toString() : copyText;
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    if (guard && !message.isEmpty())
        TransientBar::show(guard, message, TransientBar::Kind::Info, kMessageMs);
    return false;
}
