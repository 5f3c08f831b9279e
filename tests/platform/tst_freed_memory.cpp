// A big value given up is destroyed on a thread of the pool, never on the caller's, and the value
// it held is destroyed exactly once.

#include "platform/freed_memory.h"
#include "support/test_support.h"

#include <QThread>

#include <atomic>

namespace {

struct Destroyed {
    std::atomic<int> times = 0;
    std::atomic<QThread*> on = nullptr;
};

// Records where it was destroyed; a moved-from one records nothing.
class Tracked {
public:
    explicit Tracked(Destroyed* into) : m_into(into) {}
    Tracked(Tracked&& other) noexcept : m_into(std::exchange(other.m_into, nullptr)) {}
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked()
    {
        if (!m_into)
            return;
        m_into->on = QThread::currentThread();
        ++m_into->times;
    }

private:
    Destroyed* m_into;
};

}  // namespace

class TstFreedMemory : public QObject {
    Q_OBJECT
private slots:
    void releasedValueIsDestroyedOffTheCallersThread()
    {
        Destroyed destroyed;
        {
            Tracked value(&destroyed);
            FreedMemory::release(std::move(value));
        }
        QTRY_COMPARE(destroyed.times.load(), 1);
        QVERIFY(destroyed.on.load() != QThread::currentThread());
        QTest::qWait(50);
        QCOMPARE(destroyed.times.load(), 1);
    }
};

TOLVANE_TEST_MAIN(TstFreedMemory)
#include "tst_freed_memory.moc"
