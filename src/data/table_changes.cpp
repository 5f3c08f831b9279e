#include "data/table_changes.h"

#include <QCoreApplication>
#include <QMetaObject>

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
    if (tables.isEmpty() || !QCoreApplication::instance())
        return;
    TableChanges& self = instance();
    self.m_pending.unite(tables);
    if (self.m_scheduled)
        return;
    self.m_scheduled = true;
    QMetaObject::invokeMethod(&self, [&self] { self.flush(); }, Qt::QueuedConnection);
}

void TableChanges::flush()
{
    m_scheduled = false;
    if (m_pending.isEmpty())
        return;
    const QSet<QString> tables = m_pending;
    m_pending.clear();
    emit changed(tables);
}
