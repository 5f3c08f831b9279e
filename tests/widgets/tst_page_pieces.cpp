// The small pieces pages are built from: the floating add button keeps to the page's corner as
// the page and its text change and, when round, answers the New key; the first load starts on
// the first show alone; the quick ranges end today and name their buttons.

#include "support/test_support.h"

#include "widgets/first_show_load.h"
#include "widgets/floating_add_button.h"
#include "widgets/quick_range_row.h"

#include <QPushButton>
#include <QSignalSpy>

#include <memory>

// Puts the add button and the first-show loader on a bare QWidget page, shows it, and reads back
// positions, stacking, clicks and the number of loads; the quick ranges need no shown window. The
// page sits in a unique_ptr and owns its children, so raw pointers such as add hold as long as the
// page does. Geometry is read again straight after a resize or a new label, with no wait between,
// so the button must have moved by the time that call returns.
class TstPagePieces : public QObject {
    Q_OBJECT

private slots:
    void roundButtonKeepsToTheCornerAndAnswersNew()
    {
        auto page = std::make_unique<QWidget>();
        page->resize(480, 720);
        auto* add = new FloatingAddButton(FloatingAddButton::Shape::round, LineIcons::Icon::Add, page.get());
        auto* later = new QWidget(page.get());  // made after the button: the button still stands above it
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QCOMPARE(add->size(), QSize(56, 56));
        // QRect's right and bottom name the last pixel inside, hence the -1: with 20 px margins on
        // a 480 by 720 page the corner is (459, 699).
        QCOMPARE(add->geometry().bottomRight(), QPoint(480 - 20 - 1, 720 - 20 - 1));
        page->resize(1366, 768);
        QCOMPARE(add->geometry().bottomRight(), QPoint(1366 - 20 - 1, 768 - 20 - 1));
        // Qt keeps child widgets in stacking order, the topmost last, so the higher index is the
        // one on top.
        const QWidgetList order = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(order.indexOf(add) > order.indexOf(later));
        QSignalSpy clicks(add, &QPushButton::clicked);
        // Qt matches a window's shortcuts while that window is active, so the page is activated
        // before the key goes out.
        page->activateWindow();
        QTest::keySequence(page.get(), QKeySequence::New);
        QCOMPARE(clicks.size(), 1);
    }

    void pillFitsItsTextAndStaysPlaced()
    {
        auto page = std::make_unique<QWidget>();
        page->resize(420, 860);
        auto* add = new FloatingAddButton(FloatingAddButton::Shape::pill, LineIcons::Icon::Add, page.get());
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        add->setLabel(QStringLiteral("Add"));
        const int shortWidth = add->width();
        add->setLabel(QStringLiteral("Add a much longer thing"));
        QVERIFY(add->width() > shortWidth);
        QCOMPARE(add->size(), add->sizeHint());
        // The right edge stays at 399 while the text grows, so the pill widens to the left. Its
        // bottom margin is 16 px, not the round button's 20.
        QCOMPARE(add->geometry().right(), 420 - 20 - 1);
        QCOMPARE(add->geometry().bottom(), 860 - 16 - 1);
        page->resize(1366, 768);
        QCOMPARE(add->geometry().right(), 1366 - 20 - 1);
        QCOMPARE(add->geometry().bottom(), 768 - 16 - 1);
        // The New key is the round button's alone.
        QSignalSpy clicks(add, &QPushButton::clicked);
        QTest::keySequence(page.get(), QKeySequence::New);
        QCOMPARE(clicks.size(), 0);
    }

    void firstLoadStartsOnTheFirstShowOnly()
    {
        auto page = std::make_unique<QWidget>();
        int loads = 0;
        // A QCoro task runs at once up to its first suspension, so the count rises within the call
        // that starts the load.
        FirstShowLoad::follow(page.get(), Tx::same("Load error: "), [&loads]() -> QCoro::Task<> {
            ++loads;
            co_return;
        });
        // Lets queued events run, so a load posted before the show would be counted here.
        QTest::qWait(20);
        QCOMPARE(loads, 0);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QCOMPARE(loads, 1);
        page->hide();
        page->show();
        QTest::qWait(20);
        QCOMPARE(loads, 1);
    }

    void quickRangesEndToday()
    {
        const QDate today = QDate::currentDate();
        QCOMPARE(QuickRangeRow::rangeOf(QuickRangeRow::Span::today)->first, today);
        QCOMPARE(QuickRangeRow::rangeOf(QuickRangeRow::Span::today)->last, today);
        // Today is one of the seven days: on the 17th the range starts on the 11th.
        QCOMPARE(QuickRangeRow::rangeOf(QuickRangeRow::Span::last7Days)->first, today.addDays(-6));
        const std::optional<DateRange> month = QuickRangeRow::rangeOf(QuickRangeRow::Span::thisMonth);
        QVERIFY(month && month->contains(today));
        QVERIFY(!QuickRangeRow::rangeOf(QuickRangeRow::Span::allTime));

        QuickRangeRow row({QuickRangeRow::Span::last7Days, QuickRangeRow::Span::allTime});
        QCOMPARE(row.buttons().size(), 2);
        QCOMPARE(row.buttons().at(0)->objectName(), QStringLiteral("last7Days"));
        QSignalSpy chosen(&row, &QuickRangeRow::chosen);
        row.buttons().at(1)->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<QuickRangeRow::Span>(), QuickRangeRow::Span::allTime);
    }
};

TOLVANE_TEST_MAIN(TstPagePieces)
#include "tst_page_pieces.moc"
