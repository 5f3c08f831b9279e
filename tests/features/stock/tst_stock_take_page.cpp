// The stock take against the stand-in backend: counts typed on the cards, the question before
// applying, one apply_stock_take_v1 with an ADJUSTMENT per changed item, and the question
// before leaving with counts (back, Esc and closing the window).

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_query.h"
#include "features/stock/stock_take_page.h"
#include "l10n/app_language.h"
#include "platform/backend/backend_client.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/timed_keys.h"
#include "widgets/busy_button.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

// Every case starts on a fresh shop in which init() puts four items holding 5, 10, 15 and 20
// pieces, so an expected difference is the typed count minus 5 × n. openPage() answers a page
// whose load has been waited for, and typeCount() enters a count through the card's own editor.
// The cases then read the page's totals, labels and bar, and for an apply also the calls the bed
// recorded and the balances the backend answers. The bed is started once and shared, so language,
// shop and connection are set again before each case.
class TestStockTakePage : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;

    // The item rows carry no quantity. What is on hand comes from one IN movement per item, so
    // both tables must be filled for a difference to mean anything.
    void seedServer()
    {
        QJsonArray items;
        QJsonArray movements;
        const char* names[] = {"Apple", "Banana", "Cherry", "Durian"};
        for (int n = 1; n <= 4; ++n) {
            // The barcode ends in the item's number: item 4 gets 885100014, the code that
            // aScanAtACountSearches scans.
            items.append(QJsonObject{{"id", bed.itemId(n)}, {"name_mm", names[n - 1]}, {"category", n <= 2 ? "Fruit" : "Other"},
                                     {"unit", "pcs"}, {"barcode", QStringLiteral("88510001%1").arg(n)}, {"is_deleted", false}});
            // 5 × n puts 5, 10, 15 and 20 on hand. The PURCHASE reason keeps these rows out of the
            // ADJUSTMENT count in appliesThreeCounts.
            movements.append(QJsonObject{{"item_id", bed.itemId(n)}, {"direction", "IN"}, {"qty", 5 * n}, {"reason", "PURCHASE"},
                                         {"moved_at", "2026-12-01T08:00:00+00:00"}});
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), movements);
    }

    // Shows the page and holds the caller until its rows are there, because rowOfKey() in the
    // cases needs a filled list.
    std::unique_ptr<StockTakePage> openPage(QSize size = QSize(420, 860))
    {
        auto page = PageDriving::shown(std::make_unique<StockTakePage>(), size);
        QSignalSpy loaded(page.get(), &StockTakePage::loadFinished);
        // The spy is made after the page is shown, so a load that has already ended would leave it
        // empty and wait() would run out its time; isLoading() is asked first. QVERIFY leaves by a
        // bare return, which a function with a result cannot do, hence the lambda. A failure there
        // is recorded, but the page is still returned.
        if (page->isLoading())
            [&] { QVERIFY(loaded.count() > 0 || loaded.wait(10000)); }();
        return page;
    }

    // Types a count on the card of item n through its editor.
    static void typeCount(StockTakePage& page, const QString& itemId, const QString& text)
    {
        const int row = page.model()->rowOfKey(itemId);
        // A failed check leaves this helper and not the test that called it: the case is marked
        // failed and goes on with its next line.
        QVERIFY(row >= 0);
        const QModelIndex index = page.model()->index(row);
        // visualRect() is in viewport coordinates, so the row has to be scrolled into view or the
        // click would land outside the viewport.
        page.list()->scrollTo(index);
        QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, page.list()->visualRect(index).center());
        // The cast gives null both when no editor is open and when the open one is not a line
        // edit, so the check below covers the two.
        auto* editor = qobject_cast<QLineEdit*>(page.list()->openEditor());
        QVERIFY(editor);
        // With the old text selected, the keys replace a count typed earlier instead of being
        // added to its end.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // An empty text sends no keys at all; Backspace on the selection is what clears the field.
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Asks the backend's balances call and not the page, so the cases compare what was stored with
    // what was typed.
    double serverStock(int n)
    {
        const QJsonValue answer = runTask(BackendClient::shared()->rpc(QStringLiteral("item_stock_balances_v1")));
        for (const QJsonValue& v : answer.toArray())
            if (v[QStringLiteral("item_id")].toString() == bed.itemId(n))
                return v[QStringLiteral("qty")].toDouble();
        // An item missing from the answer gives the same 0 as an item with nothing left.
        return 0;
    }

private slots:
    // Runs once for the class. The bed has to be up before init() can ask it for a shop.
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }
    // The order matters: the rows are inserted under bed.shopId(), so the new shop comes before
    // the seeding. Language and connection are put back because screenshots() may leave Myanmar
    // set and queuedOfflineMessage() ends offline.
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.freshShop();
        seedServer();
        OfflineWritesBed::goOnline();
    }

    // Three items: unchanged, up, to 0. One stock take, two adjustments, balances = counts.
    void appliesThreeCounts()
    {
        auto page = openPage();
        QCOMPARE(page->items().size(), 4);
        QCOMPARE(page->applyButton()->text(), QStringLiteral("COUNT AT LEAST ONE ITEM"));
        QVERIFY(!page->applyButton()->isEnabled());
        typeCount(*page, bed.itemId(1), QStringLiteral("5"));   // unchanged
        typeCount(*page, bed.itemId(2), QStringLiteral("13"));  // 10 -> 13
        typeCount(*page, bed.itemId(3), QStringLiteral("0"));   // 15 -> 0
        // Typing 5 over a stock of 5 counts the item without changing it, and 0 is a count like
        // another, not an empty field: three counted, two changed.
        QCOMPARE(page->countedTotal(), 3);
        QCOMPARE(page->changedTotal(), 2);
        QCOMPARE(page->counterLabel()->text(), QStringLiteral("3 of 4 counted"));
        QCOMPARE(page->applyButton()->text(), QStringLiteral("APPLY 3 COUNTS"));
        const int row = page->model()->rowOfKey(bed.itemId(3));
        // The tag is the count minus the stock: 0 - 15 = -15.
        QCOMPARE(page->model()->rowAt(row).tag, QStringLiteral("-15"));
        saveScreenshot(page.get(), QStringLiteral("stock_take_counts_en_light_phone"));

        page->applyButton()->click();
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        // The overlay is found as soon as it opens; the pause lets it settle before its text is
        // read and the picture taken.
        QTest::qWait(300);
        QCOMPARE(PageDriving::openOverlay(page.get())->panel()->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
                 QStringLiteral("2 items will be adjusted"));
        saveScreenshot(page.get(), QStringLiteral("stock_take_confirm_en_light_phone"));
        // Both spies stand before the click, so signals sent while the click is still being
        // handled are recorded too.
        QSignalSpy done(page.get(), &StockTakePage::submitFinished);
        QSignalSpy back(page.get(), &StockTakePage::backRequested);
        PageDriving::openOverlay(page.get())->panel()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        // wait() sees only signals sent after it starts, so the count is looked at first.
        QVERIFY(done.count() > 0 || done.wait(10000));
        QCOMPARE(back.count(), 1);
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Counted 3, adjusted 2."));
        QCOMPARE(bed.callsOf(QStringLiteral("apply_stock_take_v1")).size(), 1);
        // The unchanged count is sent along with the others: three lines go out, yet two
        // ADJUSTMENT movements come of them.
        const QJsonArray lines = bed.callsOf(QStringLiteral("apply_stock_take_v1"))[0][QStringLiteral("p_lines")].toArray();
        QCOMPARE(lines.size(), 3);
        int adjustments = 0;
        for (const QJsonValue& m : bed.serverRows(QStringLiteral("stock_movements")))
            adjustments += m[QStringLiteral("reason")].toString() == u"ADJUSTMENT";
        QCOMPARE(adjustments, 2);
        QCOMPARE(serverStock(1), 5.0);
        QCOMPARE(serverStock(2), 13.0);
        QCOMPARE(serverStock(3), 0.0);
        // Item 4 was not counted, so it keeps its 20; leaving an item out does not mean counting
        // it as 0.
        QCOMPARE(serverStock(4), 20.0);
    }

    // The counter, the "will change" line and the button follow each keystroke, while the
    // count's field still has the focus: the third count typed shows APPLY 3 COUNTS at once.
    void counterFollowsEveryKeystroke()
    {
        auto page = openPage();
        // Items are numbered from 1, so 0 makes the first step click a card.
        int typingOn = 0;
        const auto typeStaying = [&](int n, const QString& keys) {
            if (n != typingOn) {  // a click on the next card; the same card's field keeps the focus
                const QModelIndex index = page->model()->index(page->model()->rowOfKey(bed.itemId(n)));
                QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->visualRect(index).center());
                typingOn = n;
            }
            auto* editor = qobject_cast<QLineEdit*>(page->list()->openEditor());
            QVERIFY(editor);
            QTest::keyClicks(editor, keys);
        };
        struct Step {
            int item;
            const char* keys;
            const char* counter;
            const char* changed;  // empty: hidden
            const char* button;
        };
        // The two steps on item 2 build one number: "1" against 10 on hand is a change, and the
        // "0" after it makes 10, which is none. The counted total stays at 2 meanwhile, since it
        // is the same item.
        const Step steps[] = {
            {1, "5", "1 of 4 counted", "", "APPLY 1 COUNT"},
            {2, "1", "2 of 4 counted", "1 will change", "APPLY 2 COUNTS"},   // 10 on hand, 1 typed so far
            {2, "0", "2 of 4 counted", "", "APPLY 2 COUNTS"},                // 10: no change
            {3, "7", "3 of 4 counted", "1 will change", "APPLY 3 COUNTS"},
        };
        for (const Step& step : steps) {
            typeStaying(step.item, QLatin1String(step.keys));
            // A step must not cost the field its focus, or the next key of the same number would
            // have no editor to go to.
            QVERIFY(page->list()->openEditor() && page->list()->openEditor()->hasFocus());
            QCOMPARE(page->counterLabel()->text(), QLatin1String(step.counter));
            const QLabel* changed = page->findChild<QLabel*>(QStringLiteral("changed"));
            // A hidden label is read as an empty text, so whatever text it may still hold does not
            // matter.
            QCOMPARE(changed->isVisible() ? changed->text() : QString(), QLatin1String(step.changed));
            QCOMPARE(page->applyButton()->text(), QLatin1String(step.button));
        }
        // 7 typed against 15 on hand gives -8.
        QCOMPARE(page->model()->rowAt(page->model()->rowOfKey(bed.itemId(3))).tag, QStringLiteral("-8"));
        QTest::keyClick(page->list()->openEditor(), Qt::Key_Backspace);  // the third count cleared
        QCOMPARE(page->applyButton()->text(), QStringLiteral("APPLY 2 COUNTS"));
        // The cleared item leaves the order of counts as well as the total, and the two others
        // keep the order in which they were typed.
        QCOMPARE(page->counts().order(), (QStringList{bed.itemId(1), bed.itemId(2)}));
    }

    // A scanner's code typed at a count goes to the search, which then shows the scanned item:
    // the count keeps what it held and the code's Enter moves to no other row. Typed by a person
    // at 30 ms a key, the keys are the count's, and Enter moves on as it always did.
    void aScanAtACountSearches_data()
    {
        QTest::addColumn<bool>("scanned");
        QTest::newRow("a scan") << true;
        QTest::newRow("typed at 30 ms") << false;
    }
    void aScanAtACountSearches()
    {
        QFETCH(bool, scanned);
        auto page = openPage();
        const QModelIndex index = page->model()->index(page->model()->rowOfKey(bed.itemId(3)));
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->visualRect(index).center());
        auto* editor = qobject_cast<QLineEdit*>(page->list()->openEditor());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("12"));
        QCOMPARE(page->counts().count(bed.itemId(3)), 12.0);
        // The timed keys are given a text but no widget, so the focus has to be on the count's
        // editor before they start.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
        if (scanned)
            TimedKeys::scan(QStringLiteral("885100014"));  // Durian's code, scanned at Cherry's count
        else
            TimedKeys::type(QStringLiteral("345"), 30);
        QTest::qWait(100);
        saveScreenshot(page.get(), QStringLiteral("stock_take_scan_at_count_%1").arg(scanned ? u"scanned" : u"typed"));
        if (scanned) {
            // The 12 typed before the scan is untouched, and a total of 1 shows that no digit of
            // the code became a count on another card.
            QCOMPARE(page->counts().count(bed.itemId(3)), 12.0);
            QCOMPARE(page->countedTotal(), 1);
            QCOMPARE(page->searchInput()->text(), QStringLiteral("885100014"));
            QCOMPARE(page->filtered().size(), 1);
            QCOMPARE(page->filtered().at(0).value(QStringLiteral("id")).toString(), bed.itemId(4));
        } else {
            // Typed at a person's pace, "345" goes on after the "12" already in the field and
            // makes 12345.
            QCOMPARE(page->counts().count(bed.itemId(3)), 12345.0);
            QVERIFY(page->searchInput()->text().isEmpty());
        }
    }

    // Counts of more than nine digits cannot be typed; clearing a count removes it.
    void countsAreAtMostNineDigits()
    {
        auto page = openPage();
        // Twenty nines are typed and nine stay: the field drops the keys beyond its length.
        typeCount(*page, bed.itemId(1), QStringLiteral("99999999999999999999"));
        QCOMPARE(page->counts().count(bed.itemId(1)), 999999999.0);
        // Goes past the editor and its length limit straight to the page: ten digits are refused
        // as a whole, not cut to nine, so item 2 gets no count.
        page->onCountChanged(bed.itemId(2), QStringLiteral("1234567890"));
        QVERIFY(!page->counts().contains(bed.itemId(2)));
        // Leading zeros are read as part of a number, so "007" is the count 7.
        page->onCountChanged(bed.itemId(2), QStringLiteral("007"));
        QCOMPARE(page->counts().count(bed.itemId(2)), 7.0);
        // An empty text takes item 2 out again, which leaves the one count of item 1.
        page->onCountChanged(bed.itemId(2), QString());
        QCOMPARE(page->countedTotal(), 1);
        QCOMPARE(page->counts().order(), QStringList{bed.itemId(1)});
    }

    // Leaving with counts asks: back, Esc and closing the window; Cancel keeps every count.
    void leavingWithCountsAsks()
    {
        {
            // The page without counts lives in a block of its own, so it is gone before the page
            // with counts is opened.
            auto empty = openPage();
            QSignalSpy leftAtOnce(empty.get(), &StockTakePage::backRequested);
            empty->requestBack();  // no counts: closes at once
            QTRY_COMPARE(leftAtOnce.count(), 1);
        }
        auto page = openPage();
        QSignalSpy back(page.get(), &StockTakePage::backRequested);

        typeCount(*page, bed.itemId(2), QStringLiteral("4"));
        // The focus is taken off the cards first, so that Esc is pressed on the page itself and
        // not in a count's field.
        page->setFocus();
        QTest::keyClick(page.get(), Qt::Key_Escape);
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(300);
        auto* dialog = PageDriving::openOverlay(page.get())->panel();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(), QStringLiteral("Discard this count?"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral("1 item has been counted and will be lost."));
        saveScreenshot(page.get(), QStringLiteral("stock_take_leave_en_light_phone"));
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QTest::qWait(300);
        // Cancel must have neither effect: no request to go back, and the count still held.
        QCOMPARE(back.count(), 0);
        QCOMPARE(page->countedTotal(), 1);

        // Closing the window asks too; Discard closes it.
        QVERIFY(!page->close());
        // close() answered false above, which means the page refused the close event; the question
        // is what the user gets in its place.
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(300);
        PageDriving::openOverlay(page.get())->panel()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QTRY_VERIFY(!page->isVisible());
        // Discard empties the counts as well as closing.
        QCOMPARE(page->countedTotal(), 0);
    }

    void queuedOfflineMessage()
    {
        // The rows are pulled into the local copy while there is still a connection, since the
        // page opened after goOffline() has to list its items from there.
        bed.sync({QStringLiteral("items"), QStringLiteral("stock_movements")});
        OfflineWritesBed::goOffline();
        auto page = openPage();
        typeCount(*page, bed.itemId(1), QStringLiteral("5"));
        QSignalSpy done(page.get(), &StockTakePage::submitFinished);
        page->applyButton()->click();  // no change: no question
        QVERIFY(done.count() > 0 || done.wait(10000));
        QCOMPARE(PageDriving::barText(page.get()),
                 QStringLiteral("Counted 1, adjusted 0. It will reach the server when you are back online."));
        // No call has reached the backend: the stock take is waiting in the queue, which is what
        // the longer message tells the user.
        QCOMPARE(bed.callsOf(QStringLiteral("apply_stock_take_v1")).size(), 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("my_light_phone") << "my" << false << QSize(390, 860);
        QTest::newRow("en_dark_desktop") << "en" << true << QSize(1366, 768);
        QTest::newRow("my_dark_desktop") << "my" << true << QSize(1366, 768);
    }
    // Makes pictures for each language, theme and size. The checks in it are that the load ends,
    // the counts can be typed and the question opens.
    void screenshots()
    {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // Theme and language are set before the page is built, so that it is laid out with them
        // from the start.
        AppTheme::from(dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        PageDriving::setLanguage(lang);
        auto page = openPage(size);
        typeCount(*page, bed.itemId(2), QStringLiteral("13"));
        typeCount(*page, bed.itemId(3), QStringLiteral("0"));
        saveScreenshot(page.get(), QStringLiteral("stock_take_counts_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        page->applyButton()->click();
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(300);
        saveScreenshot(page.get(), QStringLiteral("stock_take_confirm_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        // The question is closed unanswered, so no stock take is applied.
        PageDriving::openOverlay(page.get())->close();
        QTest::qWait(300);
        // init() sets the language again but not the theme, so a dark row has to put the light
        // theme back itself.
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }
};

// The Q_OBJECT class is declared in a source file and not in a header, so its moc output is
// included below, after the class.
TOLVANE_TEST_MAIN(TestStockTakePage)
#include "tst_stock_take_page.moc"
