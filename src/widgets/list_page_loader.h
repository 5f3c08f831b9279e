#pragma once

#include "l10n/tx.h"

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>

class PageHeaderBar;
class QWidget;

// The loads of a list page. Any load may start while another still runs (a refresh, F5, a
// change of range or search, a write made elsewhere): each takes a new generation, and only the
// newest one that ends may set the rows, the figures or the loading state; an older one that
// ends late changes nothing, and neither does one whose page has gone.
//
// The page gives the read and what it shows. The read answers what the load brings as a step
// that applies it (or throws); the loader applies it only while the load is the newest, and then
// hands the end (with its failure, if the read or the apply failed) to the page, which shows its
// rows, its empty state or its failure. finished() follows every such end.
class ListPageLoader : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void()>;
    using Read = std::function<QCoro::Task<Apply>()>;
    // Before the read of a load that shows the placeholder.
    using Started = std::function<void()>;
    // After the newest load ended: the failure, or none.
    using Landed = std::function<void(const std::exception_ptr& failure)>;

    struct Steps {
        Read read;
        Landed landed;
        Started started;
        // Shown in front of a failure that leaves a load started by launch() or on the first show.
        Tx failurePrefix;
        // Whether launch() and the first show's load show the placeholder while they read. A page
        // that keeps its rows on screen during a reload says no: it shows the placeholder only
        // until its first load ends.
        bool placeholder = true;
    };

    ListPageLoader(QWidget* page, Steps steps);

    // One load: with placeholder, the loading state and the started step come first.
    QCoro::Task<> load(bool placeholder);
    QCoro::Task<> load() { return load(m_steps.placeholder); }
    // Starts load() from a slot, a key or a timer; its failure shows on the page.
    void launch();
    // A call of launch() to hand to a flow that may outlive the page: it does nothing once the
    // loader is gone.
    std::function<void()> launcher();
    // Starts the first load when the page is first shown.
    void loadOnFirstShow();
    // F5 on the page starts a load.
    void reloadOnF5();
    // So do the header's refresh button and F5.
    void reloadOnRefresh(PageHeaderBar* header);

    // True from the start until the first load ends, and during every load that shows the placeholder.
    bool isLoading() const { return m_loading; }
    // The generation of the newest load; a read of several steps may stop early once its own is
    // no longer the newest.
    quint64 generation() const { return m_generation; }
    bool isNewest(quint64 generation) const { return generation == m_generation; }
    // Makes every running load stale (a page closing).
    void invalidate() { ++m_generation; }

signals:
    void finished();

private:
    QWidget* m_page;
    Steps m_steps;
    bool m_loading = true;
    quint64 m_generation = 0;
};
