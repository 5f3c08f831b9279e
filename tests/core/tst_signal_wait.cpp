// Waiting for a signal from a coroutine: the first emission wakes the wait, later ones that
// were already queued when it woke are dropped, and a timeout ends it with nothing.
#include "ground/signal_wait.h"

#include <QCoroTask>
#include <QTest>

namespace {

class Chimes : public QObject {
    Q_OBJECT
signals:
    void ping();
    void pong();
    void delivered(const QString& id, bool accepted);
};

}  // namespace

class TestSignalWait : public QObject {
    Q_OBJECT

    static QCoro::Task<> pingThenPong(Chimes* chimes, int* stage)
    {
        co_await SignalWait(chimes, &Chimes::ping);
        *stage = 1;
        co_await SignalWait(chimes, &Chimes::pong);
        *stage = 2;
    }

private slots:
    // Two emissions queued before the first wake-up: the second must neither wake the wait that
    // follows nor touch the one that ended.
    void laterEmissionsDoNotReachTheNextWait()
    {
        Chimes chimes;
        int stage = 0;
        QCoro::Task<> task = pingThenPong(&chimes, &stage);
        emit chimes.ping();
        emit chimes.ping();
        emit chimes.ping();
        QTest::qWait(20);
        QCOMPARE(stage, 1);
        emit chimes.pong();
        QTRY_COMPARE(stage, 2);
        QCoro::waitFor(task);
    }

    // The coroutine that waited is over and its frame gone before the queued extras arrive.
    void emissionsAfterTheWaiterEndedAreDropped()
    {
        Chimes chimes;
        int woken = 0;
        for (int round = 0; round < 50; ++round) {
            {
                auto once = [](Chimes* c, int* count) -> QCoro::Task<> {
                    co_await SignalWait(c, &Chimes::ping);
                    ++*count;
                };
                QCoro::Task<> task = once(&chimes, &woken);
                emit chimes.ping();
                emit chimes.ping();
                QCoro::waitFor(task);
            }
            QCoreApplication::processEvents();
        }
        QCOMPARE(woken, 50);
    }

    void givesTheArgumentsOrNothingAfterTheTimeout()
    {
        Chimes chimes;
        auto waitDelivered = [](Chimes* c, std::chrono::milliseconds timeout) -> QCoro::Task<std::optional<std::tuple<QString, bool>>> {
            co_return co_await SignalWait(c, &Chimes::delivered, timeout);
        };
        QCoro::Task<std::optional<std::tuple<QString, bool>>> task = waitDelivered(&chimes, std::chrono::milliseconds(5000));
        emit chimes.delivered(QStringLiteral("e1"), true);
        const auto got = QCoro::waitFor(task);
        QVERIFY(got.has_value());
        QCOMPARE(std::get<0>(*got), QStringLiteral("e1"));
        QCOMPARE(std::get<1>(*got), true);

        QCoro::Task<std::optional<std::tuple<QString, bool>>> silent = waitDelivered(&chimes, std::chrono::milliseconds(20));
        QVERIFY(!QCoro::waitFor(silent).has_value());
        // An emission after the timeout ended the wait reaches nobody.
        emit chimes.delivered(QStringLiteral("late"), false);
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "tst_signal_wait.moc"
