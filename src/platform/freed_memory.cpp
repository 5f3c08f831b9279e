#include "platform/freed_memory.h"

#include "ground/background_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>

// Under AddressSanitizer the sanitizer's allocator hands out every block and glibc's is never used,
// so there is nothing of glibc's to trim. There malloc_trim is the first call that sets glibc's
// allocator up, which glibc does without a lock and ties to the calling thread: with worker threads
// trimming at once, glibc aborted a test process as its threads ended.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_ASAN 1
#endif

#if defined(__GLIBC__) && !defined(TOLVANE_ASAN)
#define TOLVANE_TRIMS_GLIBC 1
#include <malloc.h>
#endif

namespace {

std::atomic<int> freedMemoryHandBacks = 0;

// One hand-back on a worker; asks made while one waits for its worker are that one.
void freedMemoryHandBack()
{
    static std::atomic_bool queued = false;
    if (queued.exchange(true))
        return;
    ++freedMemoryHandBacks;
    BackgroundRun::pool().start([] {
        queued = false;
#if defined(TOLVANE_TRIMS_GLIBC)
        malloc_trim(0);
#endif
    });
}

// The asks and holds, kept on the UI thread; asks from other threads are passed to it.
class FreedMemoryPace {
public:
    static FreedMemoryPace& on()
    {
        static FreedMemoryPace* pace = new FreedMemoryPace;  // lives for the run
        return *pace;
    }

    void ask()
    {
        const qint64 now = m_clock.elapsed();
        if (!m_pending)
            m_firstAsk = now;
        m_pending = true;
        m_lastAsk = now;
        schedule();
    }

    void hold()
    {
        ++m_holds;
        m_timer.stop();
    }

    void letGo()
    {
        if (--m_holds > 0 || !m_pending)
            return;
        // The sale or pull that held it back is followed by its screens' reloads: they get their
        // quiet too. The asks count as made now: counted from the first ask, made perhaps a
        // minute ago as a big shop's first pull began, the longest wait would be over, and the
        // hand-back would hold the allocator's locks under those reloads.
        m_firstAsk = m_lastAsk = m_clock.elapsed();
        schedule();
    }

    bool isPending() const { return m_pending; }

    void setPauses(int quietMs, int gapMs, int longestWaitMs, int inputQuietMs)
    {
        m_quietMs = quietMs;
        m_gapMs = gapMs;
        m_longestWaitMs = longestWaitMs;
        m_inputQuietMs = inputQuietMs;
        if (m_pending)
            schedule();
    }

    // A key, a click or a turn of the wheel: the due hand-back waits for the quiet after it (the
    // timer, when it fires early, sets itself again).
    void noteInput()
    {
        m_sawInput = true;
        m_lastInput = m_clock.elapsed();
    }

private:
    // Watches the app's input for the pace; passes every event on.
    class InputWatch : public QObject {
    public:
        explicit InputWatch(FreedMemoryPace& pace) : m_pace(pace) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
                m_pace.noteInput();
                break;
            default:
                break;
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        FreedMemoryPace& m_pace;
    };

    FreedMemoryPace() : m_inputWatch(*this)
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { due(); });
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(&m_inputWatch);
    }

    qint64 dueAt() const
    {
        const qint64 quiet = std::min(m_lastAsk + m_quietMs, m_firstAsk + m_longestWaitMs);
        const qint64 calm = m_sawInput ? std::max(quiet, m_lastInput + m_inputQuietMs) : quiet;
        return m_handedBack ? std::max(calm, m_lastHandBack + m_gapMs) : calm;
    }

    void schedule()
    {
        if (!m_pending || m_holds > 0 || !QCoreApplication::instance())
            return;
        m_timer.start(int(std::max<qint64>(0, dueAt() - m_clock.elapsed())));
    }

    void due()
    {
        if (!m_pending || m_holds > 0)
            return;
        const qint64 now = m_clock.elapsed();
        if (now < dueAt()) {
            schedule();
            return;
        }
        m_pending = false;
        m_handedBack = true;
        m_lastHandBack = now;
        freedMemoryHandBack();
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_quietMs = FreedMemory::kQuietMs;
    int m_gapMs = FreedMemory::kGapMs;
    int m_longestWaitMs = FreedMemory::kLongestWaitMs;
    int m_inputQuietMs = FreedMemory::kInputQuietMs;
    InputWatch m_inputWatch;
    bool m_sawInput = false;
    qint64 m_lastInput = 0;
    bool m_pending = false;
    qint64 m_firstAsk = 0;
    qint64 m_lastAsk = 0;
    bool m_handedBack = false;
    qint64 m_lastHandBack = 0;
    int m_holds = 0;
};

bool freedMemoryOnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

void FreedMemory::returnToSystem()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        freedMemoryHandBack();  // no event loop to gather the asks on
        return;
    }
    if (freedMemoryOnUiThread()) {
        FreedMemoryPace::on().ask();
        return;
    }
    QMetaObject::invokeMethod(app, [] { FreedMemoryPace::on().ask(); }, Qt::QueuedConnection);
}

FreedMemory::Hold::Hold() : m_held(freedMemoryOnUiThread())
{
    if (m_held)
        FreedMemoryPace::on().hold();
}

FreedMemory::Hold::~Hold()
{
    if (m_held)
        FreedMemoryPace::on().letGo();
}

int FreedMemory::handBacks() { return freedMemoryHandBacks.load(); }

bool FreedMemory::pending() { return freedMemoryOnUiThread() && FreedMemoryPace::on().isPending(); }

void FreedMemory::setPauses(int quietMs, int gapMs, int longestWaitMs, int inputQuietMs)
{
    FreedMemoryPace::on().setPauses(quietMs, gapMs, longestWaitMs, inputQuietMs);
}
