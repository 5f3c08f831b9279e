// Waiting for a modal overlay to close: the waiter gets the value it closed with, or none, and
// always goes on, also when the overlay's window goes away before the event loop turns again,
// when the overlay closed before the wait began, and when the application would never deliver
// the resumption.

#include "support/test_support.h"

#include "widgets/button_enter_key.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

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

QCoro::Task<> askQuestion(QWidget* context, ConfirmDialog::Question question, std::shared_ptr<OverlayWaitRun> run)
{
    QCoro::Task<bool> asking = ConfirmDialog::ask(context, question);
    run->result = co_await std::move(asking);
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

    // Enter on a panel just opened: the keyboard starts where the panel's first offer is, so
    // Enter never presses a side button that happens to come first.
    void enterAtOpenPressesThePanelsOffer_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("notice: side button first, default second") << QStringLiteral("notice") << QVariant(QStringLiteral("ok"));
        QTest::newRow("question that keeps things") << QStringLiteral("question") << QVariant(true);
        QTest::newRow("question that deletes") << QStringLiteral("delete") << QVariant(false);
        QTest::newRow("form: the field first") << QStringLiteral("form") << QVariant(QStringLiteral("typed"));
    }
    void enterAtOpenPressesThePanelsOffer()
    {
        QFETCH(QString, panel);
        QFETCH(QVariant, result);
        ButtonEnterKey::install();
        auto window = std::make_unique<QWidget>();
        window->resize(500, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto run = std::make_shared<OverlayWaitRun>();
        if (panel == u"question" || panel == u"delete") {
            ConfirmDialog::Question question{Tx{"Close the drawer?", "ငွေတိုက် ပိတ်မလား?"}, Tx{"x", "x"}, Tx{"Close", "ပိတ်မည်"}};
            question.destructive = panel == u"delete";
            askQuestion(window.get(), question, run);
        } else {
            QPointer<ModalOverlay> overlay = ModalOverlay::open(window.get(), {}, [panel](ModalOverlay& o) -> QWidget* {
                auto* frame = new QFrame;
                auto* layout = new QVBoxLayout(frame);
                if (panel == u"form") {
                    auto* field = new QLineEdit(frame);
                    layout->addWidget(field);
                    QObject::connect(field, &QLineEdit::returnPressed, &o, [&o] { o.close(QStringLiteral("typed")); });
                }
                auto* side = new QPushButton(QStringLiteral("Read"), frame);
                side->setAutoDefault(false);
                auto* offer = new QPushButton(QStringLiteral("Got it"), frame);
                offer->setDefault(true);
                layout->addWidget(side);
                layout->addWidget(offer);
                QObject::connect(side, &QPushButton::clicked, &o, [&o] { o.close(QStringLiteral("read")); });
                QObject::connect(offer, &QPushButton::clicked, &o, [&o] { o.close(QStringLiteral("ok")); });
                return frame;
            });
            waitForOverlay(overlay, run);
        }
        const auto inOverlay = [&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus != window.get() && window->isAncestorOf(focus) && qobject_cast<ModalOverlay*>(focus) == nullptr;
        };
        QTRY_VERIFY(inOverlay());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(run->ended);
        QCOMPARE(run->result, result);
    }

    // A click that comes while an answered dialog goes away reaches what it lands on: the first
    // click on a button of the page behind is not spent on the overlay on its way out.
    void clickWhileClosingReachesThePage()
    {
        auto window = std::make_unique<QWidget>();
        window->resize(500, 400);
        auto* behind = new QPushButton(QStringLiteral("Sign out"), window.get());
        behind->setGeometry(400, 10, 90, 30);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        int clicks = 0;
        connect(behind, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        ModalOverlay::Options slow;
        slow.durationMs = 3000;  // still on its way out when the click comes, however busy the machine
        QPointer<ModalOverlay> overlay = ModalOverlay::open(window.get(), slow, [](ModalOverlay&) -> QWidget* {
            return new QLabel(QStringLiteral("Sale complete"));
        });
        QVERIFY(overlay);
        overlay->close(false);
        QVERIFY(overlay && overlay->isVisible());
        // Through the window, as the system delivers it, to whatever stands at that point.
        const QPoint at = behind->mapTo(window.get(), behind->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(clicks, 1);
        QVERIFY(overlay);  // the overlay was still there
    }
};

TOLVANE_TEST_MAIN(TstModalOverlay)
#include "tst_modal_overlay.moc"
