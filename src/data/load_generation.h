#pragma once

#include <QtGlobal>

// The generation number of a page's loads. A page that may start a load while another still
// runs takes next() when it starts one, and lets that load set rows, figures or the busy state
// only while isCurrent() of its number holds: an older load that ends late changes nothing.
//
//     const quint64 g = m_loads.next();
//     const Rows rows = co_await ...;
//     if (!m_loads.isCurrent(g)) co_return;
class LoadGeneration {
public:
    // Starts a new generation and answers its number; every earlier number stops being current.
    quint64 next() { return ++m_current; }
    // True when g is the newest generation started.
    bool isCurrent(quint64 g) const { return g == m_current; }
    quint64 current() const { return m_current; }
    // Makes every started load stale (a page closing or resetting).
    void invalidate() { ++m_current; }

private:
    quint64 m_current = 0;
};
