// A big value given up is destroyed on a thread of the pool, never on the caller's, and the value
// it held is destroyed exactly once; the asks to hand freed memory back are gathered, and wait
// while a sale or a pull holds them back and while the cashier types or clicks.

#include "platform/freed_memory.h"
#include "support/test_support.h"

#include <QLineEdit>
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

    // Every ask made within the quiet pause is one hand-back, and the next waits out the gap: a
    // big heap's hand-back holds the allocator's locks, so it is not made once per reload.
    void asksAreGathered()
    {
        FreedMemory::setPauses(40, 1000);
        QTRY_VERIFY(!FreedMemory::pending());
        const int before = FreedMemory::handBacks();
        for (int i = 0; i < 5; ++i) {
            FreedMemory::returnToSystem();
            QTest::qWait(10);
        }
        QTRY_COMPARE(FreedMemory::handBacks(), before + 1);
        FreedMemory::returnToSystem();
        QTest::qWait(100);  // within the gap after the first one
        QCOMPARE(FreedMemory::handBacks(), before + 1);
        QTRY_COMPARE(FreedMemory::handBacks(), before + 2);
    }

    // Nothing is handed back while a hold lives (a sale or a pull under way); what was asked
    // meanwhile is handed back once, after the last hold ends.
    void nothingWhileHeld()
    {
        FreedMemory::setPauses(20, 20);
        QTRY_VERIFY(!FreedMemory::pending());
        const int before = FreedMemory::handBacks();
        {
            FreedMemory::Hold sale;
            {
                FreedMemory::Hold pull;
                FreedMemory::returnToSystem();
                FreedMemory::returnToSystem();
                QTest::qWait(100);
            }
            FreedMemory::returnToSystem();
            QTest::qWait(100);
            QCOMPARE(FreedMemory::handBacks(), before);
        }
        QTRY_COMPARE(FreedMemory::handBacks(), before + 1);
        QTest::qWait(100);
        QCOMPARE(FreedMemory::handBacks(), before + 1);
    }

    // Asks held back by a hold that lasted past the longest wait (a big shop's first pull) are
    // handed back after the quiet that follows it, not at once as it ends, while the screens
    // reload what it brought; the longest wait counts from its end.
    void heldPastTheLongestWaitStillWaitsForQuiet()
    {
        FreedMemory::setPauses(300, 20, 400);
        QTRY_VERIFY(!FreedMemory::pending());
        const int before = FreedMemory::handBacks();
        {
            FreedMemory::Hold pull;
            FreedMemory::returnToSystem();
            QTest::qWait(600);  // past the longest wait
        }
        QTest::qWait(150);  // the screens' reloads
        QCOMPARE(FreedMemory::handBacks(), before);
        QTRY_COMPARE(FreedMemory::handBacks(), before + 1);
        FreedMemory::setPauses(FreedMemory::kQuietMs, FreedMemory::kGapMs);
    }

    // Keys and clicks put a due hand-back off, past the longest wait too, until none has come for
    // the input's quiet: one made while the cashier scans holds up the next scan.
    void inputPutsItOff()
    {
        FreedMemory::setPauses(20, 20, 200, 300);
        QTRY_VERIFY(!FreedMemory::pending());
        const int before = FreedMemory::handBacks();
        QLineEdit box;
        box.show();
        FreedMemory::returnToSystem();
        for (int i = 0; i < 8; ++i) {
            if (i % 2)
                QTest::mouseClick(&box, Qt::LeftButton);
            else
                QTest::keyClick(&box, Qt::Key_1);
            QTest::qWait(100);  // 800 ms in all, past the longest wait
        }
        QCOMPARE(FreedMemory::handBacks(), before);
        QTest::qWait(150);  // within the input's quiet
        QCOMPARE(FreedMemory::handBacks(), before);
        QTRY_COMPARE(FreedMemory::handBacks(), before + 1);
        FreedMemory::setPauses(FreedMemory::kQuietMs, FreedMemory::kGapMs);
    }
};

TOLVANE_TEST_MAIN(TstFreedMemory)
#include "tst_freed_memory.moc"
