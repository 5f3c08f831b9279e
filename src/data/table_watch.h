#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

// Reloads a page when the device's copy of a table it shows changes (TableChanges): after the
// user's own writes, offline or online, and after a sync brought rows. Changes that come in a
// burst start one reload, delayMs after the last of them. While the page is hidden (another tab,
// a page pushed over it) nothing is read: the reload waits until the page shows again.
//
// reload starts the page's ordinary load, which keeps its own LoadGeneration, so when it
// overlaps a load of the page's own (a refresh, the reload after a write) only the newest sets
// the rows. reload must not throw (start the load through UiGuard::launch).
//
//     new TableWatch(this, {"customers", "credit_payments"}, [this] { startLoad(); });
class TableWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 250;

    // page (a widget, or any object: then it counts as always shown) owns the watch.
    TableWatch(QObject* page, const QStringList& tables, std::function<void()> reload, int delayMs = kDelayMs);

    // A change the page follows besides its tables (the sync engine's data-changed count, the
    // category list): handled like a change of one of them, folded into the same reload.
    void poke();

    // True when a change waits for the page to show again.
    bool isPending() const { return m_pending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChanged(const QSet<QString>& tables);
    bool pageShown() const;
    void fire();

    QObject* m_page;
    QSet<QString> m_tables;
    std::function<void()> m_reload;
    QTimer* m_timer;
    bool m_pending = false;
};
