// A panel in a modal overlay asked for an answer: the answer it gives, no answer when it is
// cancelled, closed from outside (the barrier, Esc) or when there is no window to open in, and
// an asker that is still waiting while the panel is open.

#include "support/test_support.h"

#include "widgets/modal_overlay.h"
#include "widgets/overlay_answer.h"

#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The panel under test: "yes" answers the typed number, "no" cancels.
QWidget* overlayAnswerPanel(OverlayAnswer<int>::Answered answered, OverlayAnswer<int>::Cancelled cancelled)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("answerPanel"));
    auto* yes = new QPushButton(QStringLiteral("yes"), panel);
    yes->setObjectName(QStringLiteral("yes"));
    auto* no = new QPushButton(QStringLiteral("no"), panel);
    no->setObjectName(QStringLiteral("no"));
    no->move(0, 40);
    QObject::connect(yes, &QPushButton::clicked, panel, [answered] { answered(42); });
    QObject::connect(no, &QPushButton::clicked, panel, [cancelled] { cancelled(); });
    return panel;
}

struct OverlayAnswerRun {
    bool ended = false;
    std::optional<int> answer;
};

QCoro::Task<> overlayAnswerAsk(QWidget* context, std::shared_ptr<OverlayAnswerRun> run)
{
    // Named locals: no temporaries in the co_await expression.
    const ModalOverlay::Options options;
    QCoro::Task<std::optional<int>> ask = OverlayAnswer<int>::ask(context, options, overlayAnswerPanel);
    run->answer = co_await std::move(ask);
    run->ended = true;
}

}  // namespace

class TstOverlayAnswer : public QObject {
    Q_OBJECT

private slots:
    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answered");
        QTest::newRow("answer") << QStringLiteral("yes") << true;
        QTest::newRow("cancel") << QStringLiteral("no") << false;
        QTest::newRow("barrier") << QStringLiteral("barrier") << false;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
    }

    void endings()
    {
        QFETCH(QString, how);
        QFETCH(bool, answered);
        QWidget window;
        window.resize(420, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto run = std::make_shared<OverlayAnswerRun>();
        overlayAnswerAsk(&window, run);
        auto* overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QVERIFY(overlay->panel()->objectName() == QStringLiteral("answerPanel"));
        QTest::qWait(50);
        QVERIFY(!run->ended);  // waits while the panel is open

        if (how == u"barrier")
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
        else if (how == u"escape")
            QTest::keyClick(overlay, Qt::Key_Escape);
        else
            QTest::mouseClick(overlay->panel()->findChild<QPushButton*>(how), Qt::LeftButton);
        QTRY_VERIFY(run->ended);
        QCOMPARE(run->answer.has_value(), answered);
        if (answered)
            QCOMPARE(*run->answer, 42);
        QTRY_VERIFY(!window.findChild<ModalOverlay*>());
    }

    void noWindowNoAnswer()
    {
        auto run = std::make_shared<OverlayAnswerRun>();
        overlayAnswerAsk(nullptr, run);
        QTRY_VERIFY(run->ended);
        QVERIFY(!run->answer.has_value());
    }
};

TOLVANE_TEST_MAIN(TstOverlayAnswer)
#include "tst_overlay_answer.moc"
