#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// Tells the screens which mirrored tables the device's copy has just changed: the local step of
// an offline write (queued or confirmed), an identifier remap, and an applied pull. Changes noted
// in one turn of the event loop are announced together, once, on the next turn (after the
// transaction that made them has ended), so a write that touches three tables wakes a listener
// once.
//
// A listener keeps to the tables it shows:
//
//     connect(&TableChanges::instance(), &TableChanges::changed, this, [this](const QSet<QString>& t) {
//         if (t.contains(QStringLiteral("customers"))) ...;
//     });
//
// Everything runs on the UI thread. Without an application object nothing is announced.
class TableChanges : public QObject {
    Q_OBJECT
public:
    // The rows one announcement covers: by table, the keys of the rows written or deleted where
    // the change knew them, and the tables that changed in ways not told row by row (a whole
    // table refreshed, rows deleted by a condition). A table may stand in both.
    // Rows deleted by key are among the keys; what they referred to is gone with them, so the
    // values of their foreign-key columns are read before the delete and kept beside them.
    struct ChangedRows {
        QHash<QString, QSet<QString>> keys;
        QSet<QString> whole;
        QHash<QString, QSet<QString>> dropped;                   // by table, the keys of deleted rows
        QHash<QString, QHash<QString, QSet<QString>>> droppedRefs;  // by table, column to the values they held

        // Whether the table changed, and whether only the keyed rows of it did.
        bool touches(const QString& table) const { return whole.contains(table) || keys.contains(table); }
        bool onlyKeyed(const QString& table) const { return !whole.contains(table); }
        QSet<QString> keysOf(const QString& table) const { return keys.value(table); }
        QSet<QString> droppedOf(const QString& table) const { return dropped.value(table); }
        // The values the deleted rows of table held in column (the items of dropped movements).
        QSet<QString> droppedRefsOf(const QString& table, const QString& column) const
        {
            return droppedRefs.value(table).value(column);
        }
    };

    static TableChanges& instance();

    // Notes that table changed; the announcement follows on the next turn of the event loop.
    static void note(const QString& table);
    static void note(const QSet<QString>& tables);
    // Notes that these rows of table changed (written or deleted), by their keys.
    static void noteRows(const QString& table, const QSet<QString>& keys);
    // Notes that these rows of table were deleted, with the values their foreign-key columns held
    // (column to values), read before the delete.
    static void noteDropped(const QString& table, const QSet<QString>& keys, const QHash<QString, QSet<QString>>& refs);

signals:
    // The rows first, then the tables: a listener that keeps rows of its own is up to date
    // before the pages that read from it hear of the change.
    void rowsChanged(const TableChanges::ChangedRows& rows);
    void changed(const QSet<QString>& tables);

private:
    TableChanges() = default;
    static void schedule();
    void flush();

    ChangedRows m_pending;
    bool m_scheduled = false;
};
