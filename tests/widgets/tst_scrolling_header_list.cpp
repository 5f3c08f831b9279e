// A header over a card list that scrolls with it: one scroll position runs over both, whatever
// moves it (the wheel over the header or the cards, the outer bar, the list's own keys and
// scrollTo), and Tab into a header field that scrolled away brings the header back.

#include "support/test_support.h"

#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/scrolling_header_list.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

struct Bed {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* header = new QWidget;
    QLineEdit* search = new QLineEdit(header);
    QLineEdit* before = new QLineEdit;  // a field before the header in the tab order
    CardListView* list = new CardListView;
    CardListModel* model = new CardListModel(list);
    ScrollingHeaderList* scroller = nullptr;

    Bed()
    {
        auto* headerColumn = new QVBoxLayout(header);
        headerColumn->addWidget(search);
        header->setFixedHeight(200);
        QVector<CardRow> rows;
        for (int i = 0; i < 60; ++i) {
            CardRow row;
            row.title = QStringLiteral("Card %1").arg(i);
            row.lines = {QStringLiteral("a line")};
            rows << row;
        }
        model->setRows(rows);
        list->setModel(model);
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(before);
        scroller = new ScrollingHeaderList(header, list, list);
        column->addWidget(scroller, 1);
        window->resize(400, 600);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        QTest::qWait(50);
    }
    // Where the header's top stands in the scroller (0 shown whole, -200 gone).
    int headerTop() const { return header->mapTo(scroller, QPoint(0, 0)).y(); }
    void wheel(QWidget* over, int notches) const
    {
        const QPointF at(10, 10);
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, notches < 0 ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(over, &e);
        }
    }
};

}  // namespace

class TestScrollingHeaderList : public QObject {
    Q_OBJECT
private slots:
    void onePositionForHeaderAndCards_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("wheel over the cards") << "wheelCards";
        QTest::newRow("wheel over the header") << "wheelHeader";
        QTest::newRow("the outer bar") << "bar";
        QTest::newRow("the list's scrollTo") << "scrollTo";
    }
    void onePositionForHeaderAndCards()
    {
        QFETCH(QString, move);
        Bed bed;
        QScrollBar* bar = bed.scroller->scrollBar();
        QScrollBar* own = bed.list->verticalScrollBar();
        QCOMPARE(bar->maximum(), 200 + own->maximum());
        QCOMPARE(bed.headerTop(), 0);
        if (move == u"wheelCards")
            bed.wheel(bed.list->viewport(), -10);
        else if (move == u"wheelHeader")
            bed.wheel(bed.header, -10);
        else if (move == u"bar")
            bar->setValue(bar->value() + 700);
        else
            bed.list->scrollTo(bed.model->index(40));
        QTest::qWait(20);
        QCOMPARE(bed.headerTop(), -200);  // gone
        QVERIFY(own->value() > 0);
        QCOMPARE(bar->value(), 200 + own->value());
        if (move == u"scrollTo") {
            const QRect card = bed.list->visualRect(bed.model->index(40));
            QVERIFY(bed.list->viewport()->rect().contains(card));
        }

        // Part way back: the list reaches its top first, then the header comes down with it.
        bar->setValue(120);
        QCOMPARE(own->value(), 0);
        QCOMPARE(bed.headerTop(), -120);
        QCOMPARE(bed.list->mapTo(bed.scroller, QPoint(0, 0)).y(), 80);

        // Tab from the field before it into the header's search brings the header back.
        bed.before->setFocus();
        QTest::keyClick(bed.before, Qt::Key_Tab);
        QVERIFY(bed.search->hasFocus());
        QCOMPARE(bed.headerTop(), 0);
        QCOMPARE(bar->value(), 0);
    }

    // A card below the shown part while the header is partly shown is brought into view.
    void revealBringsACardUp()
    {
        Bed bed;
        const QModelIndex card = bed.model->index(7);
        const auto onScroller = [&] {
            const QRect r = bed.list->visualRect(card);
            return QRect(bed.list->viewport()->mapTo(bed.scroller, r.topLeft()), r.size());
        };
        QVERIFY(onScroller().bottom() >= bed.scroller->height());  // below the window for now
        bed.scroller->reveal(bed.list->visualRect(card));
        QVERIFY(bed.scroller->rect().contains(onScroller()));
        QVERIFY(bed.headerTop() < 0);
    }
};

TOLVANE_TEST_MAIN(TestScrollingHeaderList)
#include "tst_scrolling_header_list.moc"
