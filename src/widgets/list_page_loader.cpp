/*
 * Runs a page's asynchronous read, applies its result and reports the outcome, whether it was
 * started by first show, F5, the header or a stored callback. Each load takes a new generation
 * number, and only the newest may touch the page when its read returns. For a load that is still
 * current, the order is started (with a placeholder), read, apply, landed, finished.
 */
#include "widgets/list_page_loader.h"

#include "widgets/first_show_load.h"
#include "widgets/page_header_bar.h"
#include "widgets/ui_guard.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

ListPageLoader::ListPageLoader(QWidget* page, Steps steps) : QObject(page), m_page(page), m_steps(std::move(steps)) {}

QCoro::Task<> ListPageLoader::load(bool placeholder)
{
    QPointer<ListPageLoader> self(this);
    const quint64 generation = ++m_generation;
    if (placeholder) {
        m_loading = true;
        if (m_steps.started)
            m_steps.started();
    }
    Apply apply;
    std::exception_ptr failure;
    // The read stays in this frame while it runs: its captures outlive a loader gone meanwhile.
    const Read read = m_steps.read;
    try {
        // Inside the try, so a read that throws before its first wait is caught like one that
        // fails later.
        QCoro::Task<Apply> reading = read();
        apply = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The loader goes with its page: a page gone or a newer load leaves everything as it is.
    if (!self || !isNewest(generation))
        co_return;
    m_loading = false;
    // An empty apply counts as success with nothing to do. An error thrown while applying reaches
    // landed just as a failed read does.
    if (!failure && apply) {
        try {
            apply();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (m_steps.landed)
        m_steps.landed(failure);
    emit finished();
}

std::function<void()> ListPageLoader::launcher()
{
    // The returned function may be kept longer than the loader, and then does nothing.
    QPointer<ListPageLoader> self(this);
    return [self] {
        if (self)
            self->launch();
    };
}

void ListPageLoader::launch()
{
    UiGuard::launch(m_page, m_steps.failurePrefix.text(), [this] { return load(); });
}

void ListPageLoader::loadOnFirstShow()
{
    FirstShowLoad::follow(m_page, m_steps.failurePrefix, [this] { return load(); });
}

void ListPageLoader::reloadOnF5()
{
    connect(new QShortcut(QKeySequence(Qt::Key_F5), m_page), &QShortcut::activated, this, [this] { launch(); });
}

void ListPageLoader::reloadOnRefresh(PageHeaderBar* header)
{
    connect(header, &PageHeaderBar::refreshRequested, this, [this] { launch(); });
    // Already includes F5, so call one or the other: two shortcuts with the same key in a window
    // are ambiguous, and activated() would not fire.
    reloadOnF5();
}
