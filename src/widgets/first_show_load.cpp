/*
 * An event filter on the page waits for its first Show event, then detaches itself and hands the
 * stored load to UiGuard::launch.
 */
#include "widgets/first_show_load.h"

#include "widgets/ui_guard.h"

#include <QEvent>
#include <QWidget>

FirstShowLoad::FirstShowLoad(QWidget* page, const Tx& failurePrefix, std::function<QCoro::Task<>()> load)
    : QObject(page), m_page(page), m_failurePrefix(failurePrefix), m_load(std::move(load))
{
    page->installEventFilter(this);
}

void FirstShowLoad::follow(QWidget* page, const Tx& failurePrefix, std::function<QCoro::Task<>()> load)
{
    // The page is the QObject parent, so it owns the watcher and deletes it.
    new FirstShowLoad(page, failurePrefix, std::move(load));
}

bool FirstShowLoad::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::Show && m_load) {
        m_page->removeEventFilter(this);
        const std::function<QCoro::Task<>()> load = std::move(m_load);
        // Moving from a std::function leaves its state unspecified, so it is emptied explicitly.
        m_load = nullptr;
        UiGuard::launch(m_page, m_failurePrefix.text(), load);
    }
    return QObject::eventFilter(watched, event);
}
