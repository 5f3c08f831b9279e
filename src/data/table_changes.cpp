/*
 * Gathers notes of changed tables and rows into one pending batch and announces them together from
 * the event loop. Each note merges into the batch and calls schedule, which queues at most one
 * flush at a time.
 */
#include "data/table_changes.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

TableChanges& TableChanges::instance()
{
    static TableChanges* changes = new TableChanges;  // lives for the run, like the app's other notifiers
    return *changes;
}

void TableChanges::note(const QString& table)
{
    note(QSet<QString>{table});
}

void TableChanges::note(const QSet<QString>& tables)
{
    // Without an application object the note is dropped, not kept for later.
    if (tables.isEmpty() || !QCoreApplication::instance())
        return;
    instance().m_pending.whole.unite(tables);
    schedule();
}

void TableChanges::noteRows(const QString& table, const QSet<QString>& keys)
{
    if (keys.isEmpty() || !QCoreApplication::instance())
        return;
    instance().m_pending.keys[table].unite(keys);
    schedule();
}

void TableChanges::noteDropped(const QString& table, const QSet<QString>& keys, const QHash<QString, QSet<QString>>& refs)
{
    if (keys.isEmpty() || !QCoreApplication::instance())
        return;
    ChangedRows& pending = instance().m_pending;
    // Dropped keys also count as changed keys, and flush relies on this: it collects table names
    // from whole and keys only.
    pending.keys[table].unite(keys);
    pending.dropped[table].unite(keys);
    QHash<QString, QSet<QString>>& held = pending.droppedRefs[table];
    for (auto it = refs.cbegin(); it != refs.cend(); ++it)
        held[it.key()].unite(it.value());
    schedule();
}

void TableChanges::schedule()
{
    TableChanges& self = instance();
    if (self.m_scheduled)
        return;
    self.m_scheduled = true;
    // Queued, so notes made before control returns to the event loop share one flush.
    QMetaObject::invokeMethod(&self, [&self] { self.flush(); }, Qt::QueuedConnection);
}

void TableChanges::flush()
{
    // The flag and the batch are reset before the signals go out, so a note made by a slot starts
    // a new batch with its own flush.
    m_scheduled = false;
    ChangedRows rows = std::exchange(m_pending, ChangedRows{});
    QSet<QString> tables = rows.whole;
    for (auto it = rows.keys.cbegin(); it != rows.keys.cend(); ++it)
        tables.insert(it.key());
    if (tables.isEmpty())
        return;
    emit rowsChanged(rows);
    emit changed(tables);
}
