// Waiting for a modal overlay to close: the waiter gets the value it closed with, or none, and
// always goes on, also when the overlay's window goes away before the event loop turns again,
// when the overlay closed before the wait began, and when the application would never deliver
// the resumption.

#include "support/test_support.h"

#include "widgets/modal_overlay.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

struct OverlayWaitRun {
    bool ended = false;
    QVariant result;
};

QCoro::Task<> waitForOverlay(QPointer<ModalOverlay> overlay, std::shared_ptr<OverlayWaitRun> run)
{
    QCoro::Task<QVariant> closed = ModalOverlay::untilClosed(overlay);
    run->result = co_await std::move(closed);
    run->ended = true;
}

}  // namespace

class TstModalOverlay : public QObject {
    Q_OBJECT

private slots:
    void waitEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("closed with a value") << QStringLiteral("close 42") << QVariant(42);
        QTest::newRow("closed without one") << QStringLiteral("close") << QVariant();
        QTest::newRow("window gone while open") << QStringLiteral("window gone") << QVariant();
        QTest::newRow("closed with a value, window gone at once") << QStringLiteral("close 42, window gone") << QVariant(42);
        QTest::newRow("closed before the wait") << QStringLiteral("closed before") << QVariant(7);
        QTest::newRow("no overlay") << QStringLiteral("none") << QVariant();
        QTest::newRow("resumption never delivered") << QStringLiteral("window gone, loop never turns") << QVariant();
    }

    void waitEnds()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, result);
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QPointer<ModalOverlay> overlay;
        if (how != u"none")
            overlay = ModalOverlay::open(window.get(), {}, [](ModalOverlay&) { return new QLabel(QStringLiteral("panel")); });
        if (how == u"closed before")
            overlay->close(7);

        auto run = std::make_shared<OverlayWaitRun>();
        waitForOverlay(overlay, run);
        if (overlay && !overlay->isClosing()) {
            QTest::qWait(20);
            QVERIFY(!run->ended);  // waits while the overlay is open
        }

        if (how == u"close 42" || how == u"close 42, window gone")
            overlay->close(42);
        else if (how == u"close")
            overlay->close();
        if (how.endsWith(u"window gone"))
            window.reset();
        if (how == u"window gone, loop never turns") {
            window.reset();
            QCoreApplication::removePostedEvents(QCoreApplication::instance());
            QVERIFY(run->ended);
        }
        QTRY_VERIFY(run->ended);
        QCOMPARE(run->result, result);
    }
};

TOLVANE_TEST_MAIN(TstModalOverlay)
#include "tst_modal_overlay.moc"
