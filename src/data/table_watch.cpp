/*
 * A change to a watched table, or a direct poke(), sets a pending mark and restarts a single-shot
 * timer, so a burst ends in one reload. The mark outlives the timer: while the page is hidden it
 * stays set, and the page's Show event starts the delay afresh.
 */
#include "data/table_watch.h"

#include "data/table_changes.h"
#include "ground/failure_hook.h"

#include <QEvent>
#include <QTimer>
#include <QVariant>

TableWatch::TableWatch(QObject* page, const QStringList& tables, std::function<void()> reload, int delayMs)
    : QObject(page), m_page(page), m_tables(tables.cbegin(), tables.cend()), m_reload(std::move(reload)),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(delayMs);
    connect(m_timer, &QTimer::timeout, this, [this] { fire(); });
    connect(&TableChanges::instance(), &TableChanges::changed, this, [this](const QSet<QString>& t) { onChanged(t); });
    page->installEventFilter(this);
}

bool TableWatch::pageShown() const
{
    // A widget answers whether it and all its parents are shown; another object counts as shown.
    const QVariant visible = m_page->property("visible");
    return !visible.isValid() || visible.toBool();
}

void TableWatch::onChanged(const QSet<QString>& tables)
{
    if (tables.intersects(m_tables))
        poke();
}

void TableWatch::poke()
{
    m_pending = true;
    if (pageShown())
        m_timer->start();
}

void TableWatch::fire()
{
    if (!m_pending)
        return;
    if (!pageShown()) {
        m_timer->stop();
        return;  // the Show event starts it again
    }
    // Cleared before the reload runs, so a poke() made from inside m_reload counts as a new change
    // and is not wiped out.
    m_pending = false;
    if (!m_reload)
        return;
    try {
        m_reload();
    } catch (...) {
        FailureHook::reportOrLog(QStringLiteral("tableWatch.reload"), std::current_exception());
    }
}

bool TableWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only the timer starts here; fire() asks again whether the page is shown once the delay has
    // run.
    if (watched == m_page && event->type() == QEvent::Show && m_pending)
        m_timer->start();
    return QObject::eventFilter(watched, event);
}
