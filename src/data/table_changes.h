#pragma once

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
    static TableChanges& instance();

    // Notes that table changed; the announcement follows on the next turn of the event loop.
    static void note(const QString& table);
    static void note(const QSet<QString>& tables);

signals:
    void changed(const QSet<QString>& tables);

private:
    TableChanges() = default;
    void flush();

    QSet<QString> m_pending;
    bool m_scheduled = false;
};
