// The list-page kit: of loads that overlap, only the newest sets the rows and the loading state,
// in whichever order they end; a failed read shows the error page (never an empty list) and its
// retry reads again; a failing apply keeps the rows; a reload that keeps the rows shows no
// placeholder; a page closed during a read is left alone. A card list above the add button
// keeps its last card clear of it; a fitted one is as tall as its cards.

#include "support/test_support.h"

#include "ground/signal_wait.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_stack.h"
#include "widgets/card_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/list_page_frame.h"
#include "widgets/list_page_loader.h"
#include "widgets/load_error_panel.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <vector>

// Holds a read until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// What the test keeps of a page: the gates its reads wait on, the answer of each read, and what
// the page did (kept here, so it can be read after the page is gone).
struct Script {
    // The tests fill this by position, so the field order matters: {{}, true} is a read that
    // fails, and {names, false, true} is a read that succeeds with an apply that throws.
    struct Answer {
        QStringList names;
        bool readFails = false;
        bool applyFails = false;
    };
    // Held by pointer because a QObject can be neither copied nor moved. The gates belong to the
    // script, so one can still be opened after the page that waited on it is gone.
    std::vector<std::unique_ptr<Gate>> gates;
    // Indexed by read number, counted from 0 in the order the reads begin, not the order they end.
    QList<Answer> answers;
    // Reads begun so far, which is also the number the next read takes.
    int reads = 0;
    // Loads that ran the started step. A load(false) leaves this as it is.
    int starts = 0;
    // Loads that ran the landed step. A load overtaken by a newer one, or whose page is gone, does
    // not count here.
    int landings = 0;

    // Four gates allow four reads for each script; a test that needs more must raise this, since
    // the gates are indexed without a bounds check.
    Script()
    {
        for (int i = 0; i < 4; ++i)
            gates.push_back(std::make_unique<Gate>());
    }
    void open(int read) { gates[size_t(read)]->open(); }
};

// A list page made of the kit alone: an error page, one card list, and reads the script answers.
class KitPage : public QWidget {
public:
    // The script is kept by reference and has to outlive the page, so tests declare it first.
    explicit KitPage(Script& script) : m_script(script)
    {
        frame = new ListPageFrame({4, false, QMargins(16, 0, 16, 0), 8}, this);
        errors = frame->addErrorPage();
        model = new CardListModel(this);
        cards = frame->addCardList(QStringLiteral("kitList"), LineIcons::Icon::People, model);
        frame->place(frame->content());
        (new QVBoxLayout(this))->addWidget(frame);

        ListPageLoader::Steps steps;
        // A coroutine that runs at once as far as its wait, so a test can check the number of
        // reads right after launch(). What it needs after the wait is copied into locals first,
        // because the page may be deleted meanwhile.
        steps.read = [this]() -> QCoro::Task<ListPageLoader::Apply> {
            QPointer<KitPage> self(this);
            Script* script = &m_script;
            // Fixed before the wait, so this read keeps its own gate and answer even when a later
            // read begins or ends before it.
            const int n = script->reads++;
            co_await SignalWait(script->gates[size_t(n)].get(), &Gate::opened);
            // With the page gone, neither the page nor its members may be touched: an empty Apply
            // ends the read.
            if (!self)
                co_return ListPageLoader::Apply();
            // value() gives a default answer for a read the script does not list: no names and no
            // failure.
            const Script::Answer answer = script->answers.value(n);
            if (answer.readFails)
                throw std::runtime_error("read failed");
            // The read itself changes nothing on the page; the names go in when the loader runs
            // this. That is what lets the answer of an overtaken read be dropped. The throw comes
            // before the assignment, so a failing apply leaves the earlier names whole.
            ListPageLoader::Apply apply = [this, answer] {
                if (answer.applyFails)
                    throw std::runtime_error("apply failed");
                shown = answer.names;
            };
            co_return apply;
        };
        steps.started = [this] {
            ++m_script.starts;
            frame->showState(true);
        };
        // Runs for success and failure alike; the pointer is null when the load succeeded. The
        // rows are built again from the names in shown, so after a failure the model gets the rows
        // it had before.
        steps.landed = [this](const std::exception_ptr& failure) {
            ++m_script.landings;
            // The loader member is read when this runs, not when the lambda is made. It is
            // assigned further down, before anything can launch a load.
            frame->showState(loader->isLoading(), bool(failure));
            errors->setError(failure ? std::optional<Tx>(Tx::same("Load error")) : std::nullopt);
            QVector<CardRow> rows;
            for (const QString& name : std::as_const(shown)) {
                CardRow row;
                row.title = name;
                rows.append(row);
            }
            model->setRows(rows);
            // With no names the stack turns to its empty state. After a failed first load that
            // happens too, but behind the error page, so the user does not take a failure for an
            // empty list.
            cards->showList(!shown.isEmpty());
        };
        steps.failurePrefix = Tx::same("Load error: ");
        loader = new ListPageLoader(this, std::move(steps));
        // Retry is an ordinary launch, so it goes through the started step and shows the
        // placeholder again.
        connect(errors, &LoadErrorPanel::retryRequested, loader, [this] { loader->launch(); });
        // Puts the placeholder up before any load is launched, to match a loader that reports
        // loading until its first load ends.
        frame->showState(true);
    }

    QWidget* shownPage() const { return frame->currentWidget(); }
    bool showsContent() const { return shownPage() == frame->content(); }
    // The placeholder and the error page are told apart by their index in the frame, 0 and 1, so a
    // change in the order of the frame's pages breaks these checks.
    bool showsPlaceholder() const { return frame->currentIndex() == 0; }
    bool showsError() const { return frame->currentIndex() == 1; }

    ListPageFrame* frame;
    LoadErrorPanel* errors;
    CardListModel* model;
    CardListStack* cards;
    ListPageLoader* loader;
    // The names set by the last apply that succeeded.
    QStringList shown;

private:
    Script& m_script;
};

class TstListPageKit : public QObject {
    Q_OBJECT

private slots:
    void newestLoadAloneSetsTheRows_data()
    {
        QTest::addColumn<bool>("olderEndsFirst");
        QTest::newRow("older ends first") << true;
        QTest::newRow("older ends last") << false;
    }

    // Starts two loads and opens their gates in either order. Older first: read 0 comes back while
    // read 1 is the newest, so nothing lands until gate 1 opens. Older last: read 1 lands, and the
    // late read 0 must change nothing. Both ways end with one landing and two rows.
    void newestLoadAloneSetsTheRows()
    {
        QFETCH(bool, olderEndsFirst);
        Script script;
        script.answers = {{{QStringLiteral("Older")}}, {{QStringLiteral("Newer"), QStringLiteral("Newest")}}};
        KitPage page(script);
        QSignalSpy finished(page.loader, &ListPageLoader::finished);
        page.loader->launch();
        page.loader->launch();
        QCOMPARE(script.reads, 2);
        QVERIFY(page.showsPlaceholder());

        script.open(olderEndsFirst ? 0 : 1);
        // A fixed wait, because what is checked next is that nothing happened and there is no
        // signal to wait for.
        QTest::qWait(20);
        if (olderEndsFirst) {
            // The older answer came in and is dropped: still loading, nothing shown.
            QVERIFY(page.loader->isLoading());
            QVERIFY(page.showsPlaceholder());
            QCOMPARE(script.landings, 0);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, 2000));
            QVERIFY(page.showsContent());
        }
        script.open(olderEndsFirst ? 1 : 0);
        QTest::qWait(20);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() >= 1; }, 2000));
        // Gives a wrong second finished() time to arrive before the count is checked to be exactly
        // one.
        QTest::qWait(20);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(script.landings, 1);
        QVERIFY(!page.loader->isLoading());
        QCOMPARE(page.shown, (QStringList{QStringLiteral("Newer"), QStringLiteral("Newest")}));
        QCOMPARE(page.model->rowCount(), 2);
        QVERIFY(page.showsContent());
        QCOMPARE(page.cards->currentWidget(), static_cast<QWidget*>(page.cards->list()));
    }

    void failedReadShowsTheErrorAndRetryReadsAgain()
    {
        Script script;
        // Read 0 fails, read 1 brings two names, read 2 succeeds with none.
        script.answers = {{{}, true}, {{QStringLiteral("A"), QStringLiteral("B")}}, {{}}};
        KitPage page(script);
        page.resize(420, 640);
        QSignalSpy finished(page.loader, &ListPageLoader::finished);
        page.loader->launch();
        script.open(0);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, 2000));
        // A failed read is the error page, not an empty list.
        QVERIFY(page.showsError());
        // The page is not shown in this test, so isVisible() would be false whatever the panel
        // does; isHidden() still tells whether the panel itself was hidden.
        QVERIFY(!page.errors->isHidden());
        QCOMPARE(page.errors->label()->text(), QStringLiteral("Load error"));
        QVERIFY(!page.loader->isLoading());

        // click() calls its slots before it returns, so the new read and the loading state can be
        // checked without a wait.
        page.errors->retryButton()->click();
        QCOMPARE(script.reads, 2);
        QVERIFY(page.showsPlaceholder());
        QVERIFY(page.loader->isLoading());
        script.open(1);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 2; }, 2000));
        QVERIFY(page.showsContent());
        QCOMPARE(page.model->rowCount(), 2);
        QCOMPARE(page.cards->currentWidget(), static_cast<QWidget*>(page.cards->list()));

        // A read that brings nothing shows the empty state.
        page.loader->launch();
        script.open(2);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 3; }, 2000));
        QVERIFY(page.showsContent());
        QCOMPARE(page.cards->currentWidget(), static_cast<QWidget*>(page.cards->empty()));
        // The first launch, the retry and the last launch each ran the started step.
        QCOMPARE(script.starts, 3);
    }

    void failingApplyKeepsTheRows()
    {
        Script script;
        // Read 1 succeeds but its apply throws, so "Dropped" never reaches shown and the model is
        // filled from "Kept" again: one row, behind the error page.
        script.answers = {{{QStringLiteral("Kept")}}, {{QStringLiteral("Dropped")}, false, true}};
        KitPage page(script);
        QSignalSpy finished(page.loader, &ListPageLoader::finished);
        page.loader->launch();
        script.open(0);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, 2000));
        page.loader->launch();
        script.open(1);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 2; }, 2000));
        QVERIFY(page.showsError());
        QCOMPARE(page.shown, QStringList{QStringLiteral("Kept")});
        QCOMPARE(page.model->rowCount(), 1);
    }

    void reloadThatKeepsTheRowsShowsNoPlaceholder()
    {
        Script script;
        script.answers = {{{QStringLiteral("One")}}, {{QStringLiteral("One"), QStringLiteral("Two")}}};
        KitPage page(script);
        QSignalSpy finished(page.loader, &ListPageLoader::finished);
        // Until the first load ends the page is loading, whichever way it was started.
        QVERIFY(page.loader->isLoading());
        page.loader->launch();
        script.open(0);
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, 2000));
        QCOMPARE(script.starts, 1);

        // The argument false skips the started step, so the old row stays in view while read 1
        // waits. The task is kept so that the test can wait for its end.
        QCoro::Task<> reload = page.loader->load(false);
        QCOMPARE(script.reads, 2);
        QVERIFY(!page.loader->isLoading());
        QVERIFY(page.showsContent());
        QCOMPARE(page.model->rowCount(), 1);
        // Open the gate before waitFor(), which does not return until the load ends; nothing else
        // would open it.
        script.open(1);
        QCoro::waitFor(std::move(reload));
        QCOMPARE(script.starts, 1);
        QCOMPARE(page.model->rowCount(), 2);
    }

    void cardListsTakeTheirHeight_data()
    {
        QTest::addColumn<int>("fill");
        QTest::newRow("stretch") << int(ListPageFrame::Fill::stretch);
        QTest::newRow("above the add button") << int(ListPageFrame::Fill::aboveAddButton);
        QTest::newRow("fitted") << int(ListPageFrame::Fill::fitted);
    }

    // Lays out two cards, notes the list's height and the room under it, then adds a third card to
    // see whether the height follows the number of cards.
    void cardListsTakeTheirHeight()
    {
        QFETCH(int, fill);
        QWidget page;
        page.resize(420, 700);
        auto* frame = new ListPageFrame({4, false, QMargins(16, 0, 16, 0), 8}, &page);
        auto* model = new CardListModel(&page);
        CardListStack* cards = frame->addCardList(QStringLiteral("kitList"), LineIcons::Icon::People, model,
                                                  ListPageFrame::Fill(fill));
        if (ListPageFrame::Fill(fill) == ListPageFrame::Fill::fitted)
            frame->column()->addStretch(1);  // the rest of a scrolling column
        frame->place(frame->content());
        frame->showState(false);
        (new QVBoxLayout(&page))->addWidget(frame);
        const auto cardsOf = [](int n) {
            QVector<CardRow> rows;
            for (int i = 0; i < n; ++i) {
                CardRow row;
                row.title = QStringLiteral("Card %1").arg(i);
                rows.append(row);
            }
            return rows;
        };
        model->setRows(cardsOf(2));
        cards->showList(true);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::qWait(20);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a content
        // 600 high, cards from 0 with height 600 have bottom 599, and 600 - 599 - 1 = 0 is free.
        const int free = frame->content()->height() - cards->geometry().bottom() - 1;
        const int twoCards = cards->height();
        model->setRows(cardsOf(3));
        QTest::qWait(20);
        switch (ListPageFrame::Fill(fill)) {
        case ListPageFrame::Fill::stretch:
            QCOMPARE(free, 0);
            QCOMPARE(cards->height(), twoCards);
            break;
        case ListPageFrame::Fill::aboveAddButton:
            QVERIFY2(free >= 56, qPrintable(QString::number(free)));
            QCOMPARE(cards->height(), twoCards);
            break;
        case ListPageFrame::Fill::fitted:
            QVERIFY(free > 56);
            QVERIFY(cards->height() > twoCards);
            break;
        }
        // Reached when the checks above hold, since a failed one returns from the test.
        saveScreenshot(&page, QStringLiteral("list_page_kit_fill_%1").arg(fill));
    }

    // A page taller than a 1366x768 screen grows the window past it. The empty state behind a
    // list of cards must not hold the list's height up, and a shown empty state gives up its
    // padding before its words.
    void shortWindowKeepsListAndEmptyStateWhole()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* above = new QWidget(&page);
        above->setFixedHeight(500);
        column->addWidget(above);
        auto* model = new CardListModel(&page);
        CardListStack* cards = ListPageFrame::addCardList(column, QStringLiteral("kitList"), LineIcons::Icon::People, model);
        cards->empty()->setTitle(QStringLiteral("အရောင်း မတွေ့ပါ"));
        cards->empty()->setSubtitle(QStringLiteral("ရက်စွဲ သို့မဟုတ် ရှာဖွေမှုကို ပြောင်းကြည့်ပါ"));
        CardRow row;
        row.title = QStringLiteral("Card");
        model->setRows({row});
        cards->showList(true);
        const int listLeast = cards->list()->minimumSizeHint().height();
        // If the empty state needed no more height than the list, the next comparison would prove
        // nothing.
        QVERIFY(cards->empty()->minimumSizeHint().height() > listLeast);
        // The stack's least height comes from the page it shows, not from the taller one behind
        // it.
        QCOMPARE(cards->minimumSizeHint().height(), listLeast);

        cards->showList(false);
        EmptyState* empty = cards->empty();
        const int roomy = empty->sizeHint().height();
        QCOMPARE(cards->minimumSizeHint().height(), empty->minimumSizeHint().height());
        QVERIFY(roomy - empty->minimumSizeHint().height() >= 80);
        // The least height the page allows, so the empty state is squeezed as far as it goes.
        page.resize(420, page.minimumSizeHint().height());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::qWait(20);
        const auto labels = empty->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        for (QLabel* label : labels) {
            const QRect at = label->geometry();
            // Leaves 8 rows above a label and 7 below: in a height of 200, bottom() may be at most
            // 192, with rows 193 to 199 free.
            QVERIFY2(at.top() >= 8 && at.bottom() < empty->height() - 7 && at.height() >= label->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("%1 in %2").arg(at.bottom()).arg(empty->height())));
        }
        saveScreenshot(&page, QStringLiteral("list_page_kit_short_empty"));

        // With room, 48 px above the circle as before.
        page.resize(420, 500 + roomy + 40);
        QTest::qWait(20);
        QVERIFY(empty->height() >= roomy);
    }

    void pageClosedDuringReadIsLeftAlone()
    {
        Script script;
        script.answers = {{{QStringLiteral("Late")}}};
        auto page = std::make_unique<KitPage>(script);
        page->loader->launch();
        QCOMPARE(script.reads, 1);
        // Deletes the page while read 0 waits at its gate. Opening the gate afterwards must not
        // run the landed step, and the count can still be read because it lives in the script.
        page.reset();
        script.open(0);
        QTest::qWait(50);
        QCOMPARE(script.landings, 0);
    }
};

QTEST_MAIN(TstListPageKit)
#include "tst_list_page_kit.moc"
