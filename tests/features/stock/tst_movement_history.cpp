// The movement history against the stand-in backend (row cap 1000, ties in random order): a
// ledger read in batches while rows land, range choices that overlap, the detail by role, and
// reversals of a sale and a purchase, refused ones and offline ones included.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/failure_words.h"
#include "data/local_query.h"
#include "features/stock/movement_detail_dialog.h"
#include "features/stock/movement_history_model.h"
#include "features/stock/movement_history_page.h"
#include "features/stock/movement_history_reader.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "l10n/app_language.h"
#include "l10n/myanmar_breaks.h"
#include "platform/backend/backend_client.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/row_heights.h"
#include "widgets/card_list_view.h"
#include "widgets/count_up_text.h"
#include "widgets/modal_overlay.h"
#include "widgets/searchable_select_field.h"
#include "widgets/wrap_label.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <numeric>

namespace {

// Counts back from the present in UTC with milliseconds; 0 means now, and a larger argument means
// an older row. Each call reads the clock again, so two calls with the same argument may still
// differ by milliseconds.
QString movementTime(qint64 secondsAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

}  // namespace

// Most tests write movements straight into the backend, open the page on them and then compare
// three views: what the page holds, what its cards and dialogs show, and what the server stores.
// Reversals go through reverse(), which acts as a member would. The bed lasts for the whole run
// and init() gives each test a fresh shop. Its cap of 1000 rows an answer is what forces long
// ledgers to be read in batches.
class TestMovementHistory : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(1000)};

    // n movements of item 1, in checkouts of 7 lines that share one time, the newest first.
    QJsonArray ledger(int n, qint64 startSecondsAgo = 100)
    {
        // Every third row, starting with the first, is a purchase, so 14 rows hold 5 of them (0,
        // 3, 6, 9 and 12). Quantities go round from 1 to 4. The division i / 7 drops the
        // remainder: rows 0 to 6 get the starting age and rows 7 to 13 are one second older. Every
        // row carries a profit of 10, purchases included, which makes the expected total simply 10
        // × n.
        QJsonArray rows;
        for (int i = 0; i < n; ++i)
            rows.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", i % 3 ? "OUT" : "IN"}, {"qty", 1 + i % 4},
                                    {"reason", i % 3 ? "SALE" : "PURCHASE"}, {"line_total", 100}, {"profit_amount", 10},
                                    {"moved_at", movementTime(startSecondsAgo + i / 7)}});
        return rows;
    }

    // Names two items for the movements to show. The search test relies on item 1 having the sub
    // category "Soda", and the height test on its name being in Latin letters.
    void putItem()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "Cola"}, {"category", "Drinks"},
                                                        {"sub_category", "Soda"}, {"sale_price", 100}},
                                            QJsonObject{{"id", bed.itemId(2)}, {"name_mm", "Rice"}, {"category", "Food"},
                                                        {"sale_price", 1800}}});
    }

    // Counts every request so far whose path begins with the table's address. Callers take the
    // difference between two calls, so earlier requests do not matter.
    int movementReads()
    {
        int n = 0;
        for (const auto& r : bed.backend().requests())
            n += r.path.startsWith(QStringLiteral("/rest/v1/stock_movements"));
        return n;
    }

    // A customer owing debt, a purchase of 10 of item 1 for purchaseTotal, then a credit sale of
    // qty at price to that customer; answers the customer's id and the sale line's id.
    std::pair<QString, QString> seedCreditSale(double debt, double purchaseTotal, int qty, double price)
    {
        // The debt is written as given and not worked out from the sale, so the caller passes
        // figures that agree: 500 with 5 at 100, or 6000 with 2 at 3000. After a reversal or
        // return the debt can then be checked to the unit.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"),
                                 QJsonArray{QJsonObject{{"name", "Daw Mya"}, {"debt", debt}}});
        // Row 0 is the customer just inserted only because the shop is fresh.
        const QString customer = RowValue::text(bed.serverRows(QStringLiteral("customers"))[0][QStringLiteral("id")]);
        // The purchase is older than the sale, so the stock is there before it is sold; 10 − qty
        // pieces remain.
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 10}, {"reason", "PURCHASE"},
                                   {"line_total", purchaseTotal}, {"moved_at", movementTime(300)}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"qty", qty}, {"reason", "SALE"},
                                   {"unit_price", price}, {"line_total", qty * price}, {"payment_type", "CREDIT"},
                                   {"customer_id", customer.toLongLong()}, {"moved_at", movementTime(200)}}});
        // There is one sale in the shop, so the last match is the only one. With none, the id
        // would stay empty.
        QString sale;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
            if (v[QStringLiteral("reason")].toString() == QLatin1String("SALE"))
                sale = RowValue::text(v[QStringLiteral("id")]);
        return {customer, sale};
    }

    // Answers a page that has finished its first load, by default an admin's on a phone. The spy
    // is attached after the page is shown, so the load must still be running then. The check sits
    // in a lambda because QVERIFY returns without a value; when it fails, the page is still
    // returned.
    std::unique_ptr<MovementHistoryPage> openPage(bool admin = true, QSize size = QSize(420, 860))
    {
        auto page = PageDriving::shown(std::make_unique<MovementHistoryPage>(admin), size);
        QSignalSpy loaded(page.get(), &MovementHistoryPage::loadFinished);
        // A ledger past the row cap takes long to read under the sanitizers on a busy machine;
        // the wait ends as soon as the load does.
        [&] { QVERIFY(loaded.count() > 0 || loaded.wait(120000)); }();
        return page;
    }

    // Looks at what the server stores, not at the page's copy. An unknown id gives an empty
    // object, whose missing fields read as 0 or false, so the id should come from a row known to
    // exist.
    QJsonObject serverRow(const QString& table, const QString& id)
    {
        for (const QJsonValue& v : bed.serverRows(table))
            if (RowValue::text(v[QStringLiteral("id")]) == id)
                return v.toObject();
        return {};
    }

    // Reverses the row through the page: confirm, wait for the end.
    void reverse(MovementHistoryPage& page, const Row& row, const QString& screenshot = {})
    {
        // Attached before the button is pressed so that no signal is missed. reverseFinished comes
        // for a refused reversal as well, so this helper says only that the attempt ended; callers
        // look at the bar, the overlay or the server for the outcome.
        QSignalSpy done(&page, &MovementHistoryPage::reverseFinished);
        UiGuardlessLaunch(page, row);
        QTRY_VERIFY(PageDriving::openOverlay(&page));
        // Gives the confirmation time to settle before it is photographed and its button is
        // clicked.
        QTest::qWait(250);
        if (!screenshot.isEmpty())
            saveScreenshot(&page, screenshot);
        PageDriving::openOverlay(&page)->panel()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        // The reversal may already have ended inside click(), hence the count before the wait. A
        // failure here leaves only this helper, and the calling test goes on.
        QVERIFY(done.count() > 0 || done.wait(10000));
    }
    // Finds the card by the row's id, the only field it reads, and sends the list's own button
    // signal for it. The page receives the same index and button name as from a real press, with
    // no need to work out where the button is painted. The card has to be in the model, so a
    // filtered-out row fails the test.
    static void UiGuardlessLaunch(MovementHistoryPage& page, const Row& row)
    {
        // The card's Reverse button, as a member presses it.
        for (int i = 0; i < page.model()->rowCount(); ++i) {
            if (page.model()->entryAt(i).id != RowValue::text(row.value(QStringLiteral("id"))))
                continue;
            const QModelIndex index = page.model()->index(i);
            // Brings the card into view first, as it would be for a member pressing its button.
            page.list()->scrollTo(index);
            emit page.list()->buttonClicked(index, QStringLiteral("reverse"));
            // Leaves after the one card; otherwise the loop would run out and reach the QFAIL
            // below.
            return;
        }
        QFAIL("no card for the row");
    }

    // Answers a copy, which stays as it was read even when the page loads again; the lost-answer
    // test depends on that. An id the page does not hold gives an empty row.
    Row pageRow(MovementHistoryPage& page, const QString& id)
    {
        for (const Row& r : page.rows())
            if (RowValue::text(r.value(QStringLiteral("id"))) == id)
                return r;
        return {};
    }

private slots:
    // Runs once. If the bed does not start, Qt Test runs none of the test functions. The theme is
    // set only here, so a test that changes it has to put it back.
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }
    // Runs before every test function and data row. putItem() writes into the shop that
    // freshShop() has just made. Going online each time matters because reversesSaleAndPurchase()
    // ends offline.
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.freshShop();
        putItem();
        OfflineWritesBed::goOnline();
    }

    // 2,500 rows in three batches, checkouts of 7 lines across each batch edge, ties in random
    // order, and rows landing between the batches (new ones and a late-synced old one): each row
    // is read once and the totals add up.
    void readsEachRowOnceWhileRowsLand()
    {
        // Row 2499 is 100 + 357 seconds old, so the ledger spans roughly the time from 457 to 100
        // seconds ago.
        const QJsonArray rows = ledger(2500);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        // A baseline, since the log may already hold requests made before this read.
        const int before = movementReads();
        // Calls the reader without a page. No range is given, so the whole ledger is asked for.
        MovementHistoryReader::Result plain = runTask(MovementHistoryReader::read(std::nullopt));
        // With at most 1000 rows an answer, 2500 rows come as 1000, 1000 and 500. The short third
        // answer ends the reading; a fourth request would be one too many.
        QCOMPARE(movementReads() - before, 3);
        QCOMPARE(plain.entries.size(), 2500);
        QVERIFY(!plain.truncated);
        // A set drops repeats. 2500 entries with 2500 different ids mean that no row was read
        // twice at a batch edge, and so none was missed.
        QSet<QString> ids;
        for (const MovementEntry& e : plain.entries)
            ids.insert(e.id);
        QCOMPARE(ids.size(), 2500);

        // The second batch waits while a sale lands now and a late-synced row lands in the past.
        DevBackend::Fault slow;
        // Lets the first request pass and holds back the second.
        slow.skip = 1;
        slow.delayMs = 400;
        bed.backend().injectFault(QStringLiteral("/rest/v1/stock_movements"), slow);
        // The timer fires in the event loop that keeps running during the read below. Its 100 ms
        // fall well inside the 400 ms for which the second batch is held.
        QTimer::singleShot(100, this, [this] {
            // One row is newer than the whole ledger. The other is 150 seconds old, beside ledger
            // rows 350 to 356, in the stretch the first batch covers. A read that skipped a fixed
            // number of rows would be pushed along by both and would repeat rows at the batch
            // edge.
            bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                     QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"qty", 1},
                                                            {"reason", "SALE"}, {"moved_at", movementTime(0)}},
                                                QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 5},
                                                            {"reason", "PURCHASE"}, {"moved_at", movementTime(100 + 50)}}});
        });
        const MovementHistoryReader::Result live = runTask(MovementHistoryReader::read(std::nullopt));
        QSet<QString> liveIds;
        for (const MovementEntry& e : live.entries)
            liveIds.insert(e.id);
        QCOMPARE(liveIds.size(), live.entries.size());  // no row twice
        QVERIFY(liveIds.contains(ids));                 // none of the old rows lost
        // Only an upper limit: whether either landed row is seen depends on the moment it lands,
        // and both answers are right.
        QVERIFY(live.entries.size() <= 2502);
        const QVector<MovementEntry>& entries = live.entries;
        // The totals take the entries and the indices to count; 0 to n − 1 stands for a page
        // without a filter.
        QVector<int> all(entries.size());
        std::iota(all.begin(), all.end(), 0);
        const MovementTotals totals = MovementFilter::totals(entries, all);
        // Adds the quantities up a second time in the plainest way, to hold against the totals.
        // The conditional picks which of the two sums is increased. They are whole numbers, so
        // comparing doubles exactly is sound.
        double in = 0, out = 0;
        for (const MovementEntry& e : entries)
            (e.isIn() ? in : out) += e.qty;
        QCOMPARE(totals.inQty, in);
        QCOMPARE(totals.outQty, out);
        QCOMPARE(totals.profit, 10.0 * 2500);  // the landed rows carry no profit
    }

    // Two quick range choices: the list shows the later one, though the first ends last.
    void laterRangeChoiceWins()
    {
        // Twenty recent rows and one from 2021. The old row lies outside the 365 days the page
        // opens with, so 20 or 21 rows tells which range is on screen.
        QJsonArray rows = ledger(20);
        rows.append(QJsonObject{{"item_id", bed.itemId(2)}, {"direction", "IN"}, {"qty", 3}, {"reason", "PURCHASE"},
                                {"moved_at", "2021-06-01T08:00:00Z"}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        auto page = openPage();
        QCOMPARE(page->rows().size(), 20);  // the last 365 days
        DevBackend::Fault slow;
        slow.delayMs = 500;
        // Set only after the first load has ended, so the delay meets the next read, that of
        // setToday().
        bed.backend().injectFault(QStringLiteral("/rest/v1/stock_movements"), slow);
        QSignalSpy loaded(page.get(), &MovementHistoryPage::loadFinished);
        page->setToday();    // slow
        page->setAllTime();  // fast
        // Waits for the choice that counts to finish; the slow answer may still be on its way.
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 1 && !page->isLoading(), 5000);
        // Longer than the 500 ms delay, so by now the slow answer has come in and had its chance
        // to replace the list.
        QTest::qWait(700);
        // An empty range means all time. Range, rows and caption are checked together, because a
        // late answer could overwrite one and leave the others.
        QVERIFY(!page->range());
        QCOMPARE(page->rows().size(), 21);
        QCOMPARE(page->rangeText(), QStringLiteral("All Time"));
    }

    // The held entry gives back the very row: the detail, the exports and a reversal read it.
    void entryGivesBackItsRow_data()
    {
        QTest::addColumn<QJsonObject>("row");
        // The sub category is present but null, which must come back as null and not as missing.
        const QJsonObject item{{"name_mm", "ကော်ဖီ"}, {"category", "Drinks"}, {"sub_category", QJsonValue::Null}};
        // The values are ones a careless conversion would change: a numeric id, a fraction as
        // quantity, 0.1 + 0.2, which is not exactly 0.3 as a double, a quote and a line break in
        // the note, and a time with its own offset, which has to stay as written and not be turned
        // into UTC.
        QTest::newRow("every column") << QJsonObject{
            {"id", 4711}, {"item_id", "i-1"}, {"direction", "OUT"}, {"qty", 2.5}, {"reason", "SALE"},
            {"unit_price", 1250.5}, {"cost_price", 900}, {"line_total", 3126.25}, {"profit_amount", 0.1 + 0.2},
            {"payment_type", "CREDIT"}, {"purchase_payment_type", QJsonValue::Null}, {"customer_id", "c-1"},
            {"supplier_id", QJsonValue::Null}, {"note", "ဈေးလျှော့ \"A\"\nline two"}, {"is_reversed", true},
            {"reversed_of", QJsonValue::Null}, {"reversed_at", "2026-03-01T10:00:00.000Z"},
            {"reversed_reason", "mistake"}, {"moved_at", "2026-02-28T23:59:59.999+06:30"}, {"items", item}};
        // Here the empty columns are absent altogether and have to stay absent. The quantity is
        // 2^53 − 1, the top of the range in which a double holds every whole number exactly.
        QTest::newRow("local copy, nulls left out") << QJsonObject{
            {"id", "m-2"}, {"direction", "IN"}, {"qty", 9007199254740991.0}, {"reason", "PURCHASE"},
            {"is_reversed", false}, {"moved_at", "2026-01-01T00:00:00Z"}, {"items", QJsonObject{}}};
        // A null item as against the empty object of the row above; the two must not be merged
        // into one.
        QTest::newRow("no item") << QJsonObject{{"id", "m-3"}, {"items", QJsonValue::Null}, {"qty", -3}};
    }

    void entryGivesBackItsRow()
    {
        QFETCH(QJsonObject, row);
        // The whole objects are compared, so a null column that is dropped, or an absent one that
        // comes back as null, fails as surely as a changed value.
        QCOMPARE(MovementFilter::entryOf(row).row(), row);
    }

    void filtersAndTotals()
    {
        // Of 14 rows, numbers 0, 3, 6, 9 and 12 are purchases; that is the 5 expected below.
        QJsonArray rows = ledger(14);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        auto page = openPage();
        QCOMPARE(page->filteredRows().size(), 14);
        // Compared without waiting: the direction filter takes effect within the call.
        page->setDirection(QStringLiteral("IN"));
        QCOMPARE(page->filteredRows().size(), 5);
        page->setDirection(QStringLiteral("ALL"));
        // The stored reason is in capitals, so the search does not mind letter case.
        PageDriving::typeInto(page->searchInput(), QStringLiteral("purchase"));
        QCOMPARE(page->filteredRows().size(), 5);
        // The sub category of item 1, to which all 14 rows belong.
        PageDriving::typeInto(page->searchInput(), QStringLiteral("soda"));
        QCOMPARE(page->filteredRows().size(), 14);
        PageDriving::typeInto(page->searchInput(), QStringLiteral("OUT"));  // the direction is not searched
        QCOMPARE(page->filteredRows().size(), 0);
    }

    // Profits of 0.4 each: the card adds them first and rounds once, as the PDF does.
    void profitTotalRoundsOnce()
    {
        // Three times 0.4 is 1.2, shown as 1. Rounding each profit first would add up three zeros.
        QJsonArray rows;
        for (int i = 0; i < 3; ++i)
            rows.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"qty", 1}, {"reason", "SALE"},
                                    {"line_total", 100}, {"profit_amount", 0.4}, {"moved_at", movementTime(100 + i)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        auto page = openPage();
        QCOMPARE(page->filteredRows().size(), 3);
        // Of the figures that count up, the profit is picked out as the one shown as money.
        CountUpText* profit = nullptr;
        for (CountUpText* value : page->findChildren<CountUpText*>())
            if (value->isMoney())
                profit = value;
        QVERIFY(profit);
        // The text runs through passing values while it counts, so it is read only once it has
        // stopped.
        QTRY_VERIFY(!profit->isRunning());
        QCOMPARE(profit->text(), F::mmk(1));
    }

    // A credit sale and a credit purchase taken back: opposite rows, REVERSED marks, stock and
    // debts as before. A purchase whose stock was sold is refused with the explanation; offline
    // the general message follows a reload from the device's copy.
    void reversesSaleAndPurchase()
    {
        // The debts agree with the credit rows below: 1000 for 2 sold at 500, and 2000 for 10
        // bought at 200. A reversal that takes back the full amount leaves exactly 0.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"),
                                 QJsonArray{QJsonObject{{"name", "Daw Mya"}, {"debt", 1000}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", "Aung Supplies"}, {"debt", 2000}}});
        const QJsonValue customer = bed.serverRows(QStringLiteral("customers"))[0][QStringLiteral("id")];
        const QJsonValue supplier = bed.serverRows(QStringLiteral("suppliers"))[0][QStringLiteral("id")];
        // Item 1 gets 10 in and 2 out on credit, item 2 gets 5 in and 3 out for cash. Item 2 is
        // left with 2 pieces, so taking its purchase of 5 back would bring it to −3, which is what
        // the refusal needs.
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 10}, {"reason", "PURCHASE"},
                                   {"cost_price", 200}, {"line_total", 2000}, {"purchase_payment_type", "CREDIT"},
                                   {"supplier_id", supplier}, {"moved_at", movementTime(300)}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"qty", 2}, {"reason", "SALE"},
                                   {"unit_price", 500}, {"line_total", 1000}, {"profit_amount", 600}, {"payment_type", "CREDIT"},
                                   {"customer_id", customer}, {"moved_at", movementTime(200)}},
                       QJsonObject{{"item_id", bed.itemId(2)}, {"direction", "IN"}, {"qty", 5}, {"reason", "PURCHASE"},
                                   {"line_total", 500}, {"purchase_payment_type", "CASH"}, {"moved_at", movementTime(150)}},
                       QJsonObject{{"item_id", bed.itemId(2)}, {"direction", "OUT"}, {"qty", 3}, {"reason", "SALE"},
                                   {"line_total", 5400}, {"payment_type", "CASH"}, {"moved_at", movementTime(100)}}});
        auto page = openPage();
        QCOMPARE(page->rows().size(), 4);
        // Item and reason together name one row each among the four seeded ones. The ids are
        // looked up before the first reversal, while no opposite rows are in the list.
        const auto idOf = [&](int item, const char* reason) {
            for (const Row& r : page->rows())
                if (r.value(QStringLiteral("item_id")).toString() == bed.itemId(item) &&
                    r.value(QStringLiteral("reason")).toString() == QLatin1String(reason))
                    return RowValue::text(r.value(QStringLiteral("id")));
            return QString();
        };
        const QString sale = idOf(1, "SALE");
        const QString purchase = idOf(1, "PURCHASE");
        const QString soldPurchase = idOf(2, "PURCHASE");

        // The sale has to go first. Its 2 pieces bring item 1 back to 10, and only then can the
        // purchase of 10 be taken out; in the other order 8 would be left to cover 10.
        reverse(*page, pageRow(*page, sale), QStringLiteral("movement_reverse_confirm_en_light_phone"));
        QCOMPARE(PageDriving::barText(page.get()), QStringLiteral("Movement reversed"));
        // The four seeded rows and the opposite row of the reversal, so the page has read its list
        // again.
        QCOMPARE(page->rows().size(), 5);
        QVERIFY(F::isTrue(pageRow(*page, sale).value(QStringLiteral("is_reversed"))));
        // Read from the server, where the credit of 1000 has been taken off the customer's debt.
        QCOMPARE(serverRow(QStringLiteral("customers"), RowValue::text(customer))[QStringLiteral("debt")].toDouble(), 0.0);
        bool oppositeFound = false;
        for (int i = 0; i < page->model()->rowCount(); ++i) {
            const MovementEntry& e = page->model()->entryAt(i);
            const QModelIndex index = page->model()->index(i);
            // Undoing a sale brings stock back, so its opposite is an IN row. It offers no button,
            // as a reversal cannot itself be reversed from the list.
            if (e.opposite) {
                oppositeFound = true;
                QCOMPARE(e.direction, QStringLiteral("IN"));
                QVERIFY(!index.data(CardRoles::ButtonsRole).isValid());
            }
            // The original stays in the list, marked and muted, and loses its button so that it
            // cannot be taken back twice.
            if (e.id == sale) {
                QCOMPARE(index.data(CardRoles::TrailingRole).toString(), QStringLiteral("REVERSED"));
                QVERIFY(index.data(CardRoles::MutedRole).toBool());
                QVERIFY(!index.data(CardRoles::ButtonsRole).isValid());
            }
        }
        QVERIFY(oppositeFound);
        // Totals count the reversed row and its opposite alike: the sale's profit nets to 0.
        QCOMPARE(page->totals().profit, 0.0);

        reverse(*page, pageRow(*page, purchase));
        QCOMPARE(serverRow(QStringLiteral("suppliers"), RowValue::text(supplier))[QStringLiteral("debt")].toDouble(), 0.0);
        // For item 1 the rows now add up to nothing: 10 in, 2 out, 2 back in, 10 back out.
        const QJsonValue stock = runTask(BackendClient::shared()->rpc(QStringLiteral("item_stock_balances_v1")));
        for (const QJsonValue& v : stock.toArray())
            if (v[QStringLiteral("item_id")].toString() == bed.itemId(1))
                QCOMPARE(v[QStringLiteral("qty")].toDouble(), 0.0);
        saveScreenshot(page.get(), QStringLiteral("movement_history_reversed_en_light_phone"));

        // Stock since sold: the explanation.
        reverse(*page, pageRow(*page, soldPurchase));
        // The confirmation was an overlay too, so the object name checked below is what proves
        // that this one is the refusal.
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(250);
        auto* failed = PageDriving::openOverlay(page.get())->panel();
        QCOMPARE(failed->objectName(), QStringLiteral("reverseFailed"));
        QVERIFY(failed->findChild<QLabel*>(QStringLiteral("failedMessage"))->text().startsWith(
            QStringLiteral("ဒီ movement ကို ပြန်ဖျက်လို့ မရပါ")));
        saveScreenshot(page.get(), QStringLiteral("movement_reverse_failed_en_light_phone"));
        failed->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QTest::qWait(300);
        // A refused row has to be released, or the same Reverse could not be pressed again in the
        // offline part that follows.
        QVERIFY(page->reversingIds().isEmpty());

        // Offline: the general message, after a reload from the device's copy.
        bed.sync({QStringLiteral("stock_movements"), QStringLiteral("items")});
        // Comes after the sync, since the device's copy is all the page can read once it is
        // offline.
        OfflineWritesBed::goOffline();
        // Created after all the earlier loads, so anything it counts is the reload that the failed
        // reversal sets off.
        QSignalSpy loaded(page.get(), &MovementHistoryPage::loadFinished);
        reverse(*page, pageRow(*page, soldPurchase));
        QVERIFY(loaded.count() >= 1);
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(250);
        // Only the opening words are compared, because the cause of the failure follows after the
        // line break.
        QVERIFY(PageDriving::openOverlay(page.get())->panel()->findChild<QLabel*>(QStringLiteral("failedMessage"))->text().startsWith(
            QStringLiteral("Reverse လုပ်လို့ မရပါ:\n")));
        QCOMPARE(page->rows().size(), 6);  // the device's copy after the sync: 4 rows and 2 opposite rows
        PageDriving::openOverlay(page.get())->close();
        QTest::qWait(300);
    }

    // A credit sale of 5 (debt 500) with 2 returned for 200: no Reverse button, a detail that says
    // why, and a backend that refuses the whole line, so stock and debt stay as the return left
    // them. A return made after the list was read meets the same refusal when Reverse is pressed.
    void returnedSaleIsNotReversed_data()
    {
        // The two runs differ in who notices the return: the page, which has it in its list from
        // the start, or the backend, when Reverse is pressed on a list read earlier.
        QTest::addColumn<bool>("returnedAfterLoad");
        QTest::newRow("returned before the list was read") << false;
        QTest::newRow("returned after the list was read") << true;
    }
    void returnedSaleIsNotReversed()
    {
        QFETCH(bool, returnedAfterLoad);
        // A debt of 500 and a sale of 5 at 100. The purchase total of 1000 plays no part in the
        // checks.
        const std::pair<QString, QString> seeded = seedCreditSale(500, 1000, 5, 100);
        const QString customer = seeded.first;
        const QString sale = seeded.second;
        // Goes through the backend's own return function, so the return row, the stock and the
        // debt change as in a real return: 2 pieces back and 500 − 200 = 300 owed.
        const auto returnTwo = [&] {
            runTask(BackendClient::shared()->rpc(
                QStringLiteral("process_return_v1"),
                QJsonObject{{"p_sale_movement_id", sale}, {"p_qty", 2}, {"p_refund_amount", 200}, {"p_note", ""}}));
        };
        // Asks the server for the balance. An item missing from the answer gives −1, which cannot
        // be mistaken for a true 0.
        const auto stockOnHand = [&] {
            const QJsonValue stock = runTask(BackendClient::shared()->rpc(QStringLiteral("item_stock_balances_v1")));
            for (const QJsonValue& v : stock.toArray())
                if (v[QStringLiteral("item_id")].toString() == bed.itemId(1))
                    return v[QStringLiteral("qty")].toDouble();
            return -1.0;
        };
        // The role holds a valid value only on cards that offer buttons. A row that is not in the
        // list also answers false.
        const auto reverseButtonOf = [](MovementHistoryPage& page, const QString& id) {
            for (int i = 0; i < page.model()->rowCount(); ++i)
                if (page.model()->entryAt(i).id == id)
                    return page.model()->index(i).data(CardRoles::ButtonsRole).isValid();
            return false;
        };

        if (!returnedAfterLoad)
            returnTwo();
        auto page = openPage();
        if (returnedAfterLoad) {
            // Proves that the button was there before the return, so its absence later is the
            // return's doing.
            QVERIFY(reverseButtonOf(*page, sale));
            returnTwo();
            reverse(*page, pageRow(*page, sale));
            QTRY_VERIFY(PageDriving::openOverlay(page.get()));
            QTest::qWait(250);
            auto* failed = PageDriving::openOverlay(page.get())->panel();
            QCOMPARE(failed->objectName(), QStringLiteral("reverseFailed"));
            // The refusal gives its reason in the same words as the dialog's own function for a
            // returned sale.
            QCOMPARE(failed->findChild<QLabel*>(QStringLiteral("failedMessage"))->text(),
                     MovementDetailDialog::returnedSaleNote());
            saveScreenshot(page.get(), QStringLiteral("movement_reverse_returned_sale_en_light_phone"));
            PageDriving::openOverlay(page.get())->close();
            QTest::qWait(300);
        }
        // Holds for both runs: where the return came late, the refused attempt has made the page
        // read the list again.
        QVERIFY(!reverseButtonOf(*page, sale));
        QCOMPARE(page->returnedQty(pageRow(*page, sale)), 2.0);

        // Pressing Reverse anyway asks nothing and changes nothing.
        runTask(page->reverseMovement(pageRow(*page, sale)));
        // runTask() has run the attempt to its end by now, so no overlay means that nothing was
        // asked.
        QVERIFY(!PageDriving::openOverlay(page.get()));

        page->showMovementDetail(pageRow(*page, sale));
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(300);
        auto* detail = PageDriving::openOverlay(page.get())->panel();
        // Found by object name, so the check does not depend on the note's wording.
        QVERIFY(detail->findChild<QLabel*>(QStringLiteral("returnedSaleNote")));
        QStringList labels;
        for (auto* l : detail->findChildren<QLabel*>(QStringLiteral("detailLabel")))
            labels << l->text();
        QVERIFY(labels.contains(QStringLiteral("Returned")));
        if (!returnedAfterLoad)
            saveScreenshot(page.get(), QStringLiteral("movement_detail_returned_sale_en_light_phone"));
        PageDriving::openOverlay(page.get())->close();
        QTest::qWait(300);

        // The backend refuses the line whole, whoever asks.
        const std::exception_ptr refused = failureOf(
            [&] { runTask(BackendClient::shared()->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", sale}})); });
        // failureOf() hands back the exception the call threw; a null pointer would mean the
        // backend let the reversal through.
        QVERIFY(refused);
        QVERIFY(failureText(refused).contains(QStringLiteral("HAS_RETURNS")));
        QVERIFY(!F::isTrue(serverRow(QStringLiteral("stock_movements"), sale)[QStringLiteral("is_reversed")]));
        // Still 500 − 200. If the refusal had come after part of the reversal was done, this or
        // the stock below would have moved.
        QCOMPARE(serverRow(QStringLiteral("customers"), customer)[QStringLiteral("debt")].toDouble(), 300.0);
        QCOMPARE(stockOnHand(), 7.0);  // 10 in, 5 sold, 2 back
    }

    // A credit sale of 2 for 6,000 with 1 returned for 3,000 (debt 6,000 down to 3,000): the
    // return's stock row offers no Reverse and its detail says why; a screen that still asks is
    // refused by the backend, worded in both languages, and the stock, the return and the debt
    // stay as the return left them.
    void returnRowIsNotReversed()
    {
        // One of the 2 pieces goes back for 3000, so half of the debt of 6000 remains.
        const std::pair<QString, QString> seeded = seedCreditSale(6000, 10000, 2, 3000);
        const QString customer = seeded.first;
        const QString sale = seeded.second;
        runTask(BackendClient::shared()->rpc(
            QStringLiteral("process_return_v1"),
            QJsonObject{{"p_sale_movement_id", sale}, {"p_qty", 1}, {"p_refund_amount", 3000}, {"p_note", ""}}));
        // The return function writes the stock row itself, so its id has to be looked up; this
        // shop has only one row with the reason RETURN.
        QString back;
        for (const QJsonValue& v : bed.serverRows(QStringLiteral("stock_movements")))
            if (v[QStringLiteral("reason")].toString() == QLatin1String("RETURN"))
                back = RowValue::text(v[QStringLiteral("id")]);
        // With an empty id the lookups below would find no row, and some of the negative checks
        // could pass for that reason alone.
        QVERIFY(!back.isEmpty());
        const auto stockOnHand = [&] {
            const QJsonValue stock = runTask(BackendClient::shared()->rpc(QStringLiteral("item_stock_balances_v1")));
            for (const QJsonValue& v : stock.toArray())
                if (v[QStringLiteral("item_id")].toString() == bed.itemId(1))
                    return v[QStringLiteral("qty")].toDouble();
            return -1.0;
        };

        auto page = openPage();
        // The purchase, the sale and the return.
        QCOMPARE(page->rows().size(), 3);
        // Starts at −1 so that a missing card is noticed. An index outside the model has no
        // buttons either, and would satisfy the check below without testing anything.
        int card = -1;
        for (int i = 0; i < page->model()->rowCount(); ++i)
            if (page->model()->entryAt(i).id == back)
                card = i;
        QVERIFY(card >= 0);
        QVERIFY(!page->model()->index(card).data(CardRoles::ButtonsRole).isValid());

        // Pressing Reverse anyway asks nothing and changes nothing.
        runTask(page->reverseMovement(pageRow(*page, back)));
        QVERIFY(!PageDriving::openOverlay(page.get()));

        page->showMovementDetail(pageRow(*page, back));
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(300);
        auto* note = PageDriving::openOverlay(page.get())->panel()->findChild<QLabel*>(QStringLiteral("returnRowNote"));
        QVERIFY(note);
        // The label is compared with the function that words it, so a change of wording needs no
        // change here.
        QCOMPARE(note->text(), MovementDetailDialog::returnRowNote());
        saveScreenshot(page.get(), QStringLiteral("movement_detail_return_row_en_light_phone"));
        PageDriving::openOverlay(page.get())->close();
        QTest::qWait(300);

        // A screen that took the row for another movement meets the backend's refusal, in the
        // member's language.
        QStringList worded;
        // Run once in each language on the same page. A refusal leaves the row as it was, so the
        // second round starts from the same state as the first.
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("my")}) {
            PageDriving::setLanguage(lang);
            Row mistaken = pageRow(*page, back);
            // The page judges by the row it is handed: with RETURN it asked nothing just above,
            // with PURCHASE it goes on to ask and send. The id is unchanged, so the backend still
            // recognises the return row.
            mistaken.insert(QStringLiteral("reason"), QStringLiteral("PURCHASE"));
            QSignalSpy done(page.get(), &MovementHistoryPage::reverseFinished);
            // The reversal pauses at its confirmation. The task is kept in a variable so that the
            // test can press the button meanwhile; running it through runTask() here would wait
            // for a press that never comes.
            QCoro::Task<> asking = page->reverseMovement(mistaken);
            QTRY_VERIFY(PageDriving::openOverlay(page.get()));
            QTest::qWait(250);
            PageDriving::openOverlay(page.get())->panel()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
            QVERIFY(done.count() > 0 || done.wait(10000));
            // Lets the task finish before it goes out of scope, and lets an error inside it show
            // up in the test.
            runTask(std::move(asking));
            // A new overlay, the refusal, which takes the place of the confirmation.
            QTRY_VERIFY(PageDriving::openOverlay(page.get()));
            QTest::qWait(250);
            auto* failed = PageDriving::openOverlay(page.get())->panel();
            QCOMPARE(failed->objectName(), QStringLiteral("reverseFailed"));
            worded << failed->findChild<QLabel*>(QStringLiteral("failedMessage"))->text();
            QCOMPARE(worded.last(), MovementDetailDialog::returnRowNote());
            saveScreenshot(page.get(), QStringLiteral("movement_reverse_return_row_%1_light_phone").arg(lang));
            PageDriving::openOverlay(page.get())->close();
            QTest::qWait(300);
        }
        // The checks of stored data below do not depend on the language; it is put back here
        // because the loop ended in Myanmar.
        PageDriving::setLanguage(QStringLiteral("en"));
        // Each text matched the function's answer in its own round. That the two differ shows the
        // message really follows the language.
        QVERIFY(worded.size() == 2 && worded[0] != worded[1]);

        // The backend refuses it whoever asks.
        const std::exception_ptr refused = failureOf(
            [&] { runTask(BackendClient::shared()->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", back}})); });
        QVERIFY(refused);
        QVERIFY(failureText(refused).contains(QStringLiteral("RETURN_ROW")));
        QVERIFY(!F::isTrue(serverRow(QStringLiteral("stock_movements"), back)[QStringLiteral("is_reversed")]));
        // A reversal would have added an opposite row and made it 4. Together with the single
        // return below, this shows that the refusal wrote nothing.
        QCOMPARE(bed.serverRows(QStringLiteral("stock_movements")).size(), 3);
        QCOMPARE(bed.serverRows(QStringLiteral("sales_returns")).size(), 1);
        // 6000 less the refund of 3000.
        QCOMPARE(serverRow(QStringLiteral("customers"), customer)[QStringLiteral("debt")].toDouble(), 3000.0);
        QCOMPARE(stockOnHand(), 9.0);  // 10 in, 2 sold, 1 back
    }

    // A reversal whose answer is lost after the server made it is told as possibly saved, not as
    // one to try again; Reverse pressed again on the line as it was read before first reads the
    // server, which holds it reversed: nothing is asked and nothing more is sent.
    void lostAnswerOfAReversal()
    {
        const QString sale = seedCreditSale(6000, 10000, 2, 3000).second;
        auto page = openPage();
        // Kept from before the reversal, when the line was not yet marked as reversed. Using this
        // old copy later is the point of the test.
        const Row stale = pageRow(*page, sale);
        QVERIFY(!stale.isEmpty());
        DevBackend::Fault lost;
        // With both flags set the server carries the reversal out and the connection breaks before
        // the answer, so the caller sees a failure although the work is done.
        lost.dropConnection = true;
        lost.applyBeforeDrop = true;
        bed.backend().injectFault(QStringLiteral("/rest/v1/rpc/reverse_movement_v1"), lost);
        reverse(*page, stale);
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(250);
        auto* failed = PageDriving::openOverlay(page.get())->panel();
        QCOMPARE(failed->objectName(), QStringLiteral("reverseFailed"));
        // The full text is compared, because the ending matters: it has to be the wording for a
        // lost answer and not some other cause.
        QCOMPARE(failed->findChild<QLabel*>(QStringLiteral("failedMessage"))->text(),
                 QStringLiteral("Reverse လုပ်လို့ မရပါ:\n") + FailureWords::answerLost().en);
        saveScreenshot(page.get(), QStringLiteral("movement_reverse_answer_lost_en_light_phone"));
        PageDriving::openOverlay(page.get())->close();
        QTest::qWait(300);
        // The server did reverse the line, although the page has just reported a failure.
        QVERIFY(F::isTrue(serverRow(QStringLiteral("stock_movements"), sale)[QStringLiteral("is_reversed")]));

        // Puts the app back online after the broken connection, so that the next attempt can read
        // the server.
        OfflineWritesBed::goOnline();
        runTask(page->reverseMovement(stale));
        // Although the copy handed over says the line is not reversed, no confirmation opens: the
        // server's state decides.
        QVERIFY(!PageDriving::openOverlay(page.get()));
        // The one call is the first attempt's. A second would mean that the stale row had been
        // trusted and the reversal sent again.
        QCOMPARE(bed.callsOf(QStringLiteral("reverse_movement_v1")).size(), 1);
        // The page's own row is now up to date, while `stale` is not.
        QVERIFY(F::isTrue(pageRow(*page, sale).value(QStringLiteral("is_reversed"))));
    }

    // The lines are first compared on a row made by hand, where each column is known, by calling
    // linesOf() without a dialog. After that the real dialog is opened for each role on seeded
    // rows, for the screenshots.
    void detailByRole()
    {
        Row row{{"id", "m1"}, {"direction", "OUT"}, {"qty", 2}, {"reason", "SALE"}, {"unit_price", 500}, {"cost_price", 200},
                {"line_total", 1000}, {"profit_amount", 600}, {"payment_type", "CREDIT"}, {"customer_id", 4},
                {"moved_at", "2026-12-01T08:00:00Z"}, {"is_reversed", true}, {"reversed_at", "2026-12-02T08:00:00Z"},
                {"items", QJsonObject{{"name_mm", "Cola"}, {"category", "Drinks"}}}};
        // The party's label and name are handed in ready-made; linesOf() does not get them from
        // customer_id.
        const auto party = qMakePair(QStringLiteral("Customer"), QStringLiteral("Daw Mya"));
        QStringList admin, staff;
        for (const auto& l : MovementDetailDialog::linesOf(row, true, party))
            admin << l.first;
        for (const auto& l : MovementDetailDialog::linesOf(row, false, party))
            staff << l.first;
        // Twelve labels for an admin and ten for staff: Cost Price and Profit drop out. The sale's
        // own Unit Price and Amount stay, and the others keep their order.
        QCOMPARE(admin, (QStringList{"Category", "Direction", "Reason", "Qty", "Unit Price", "Cost Price", "Amount", "Profit",
                                     "Payment", "Customer", "Date", "Reversed At"}));
        QCOMPARE(staff, (QStringList{"Category", "Direction", "Reason", "Qty", "Unit Price", "Amount", "Payment", "Customer",
                                     "Date", "Reversed At"}));
        QCOMPARE(MovementDetailDialog::linesOf(row, true, party)[1].second, QStringLiteral("OUT"));
        QCOMPARE(MovementDetailDialog::linesOf(row, true, party)[2].second, QStringLiteral("ရောင်းချမှု"));
        // The item has no sub category, and the dash holds its place.
        QCOMPARE(MovementDetailDialog::linesOf(row, true, party)[0].second, QStringLiteral("Drinks / -"));

        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), ledger(3));
        for (const bool isAdmin : {true, false}) {
            auto page = openPage(isAdmin);
            page->showMovementDetail(page->rows().first());
            QTRY_VERIFY(PageDriving::openOverlay(page.get()));
            QTest::qWait(300);
            saveScreenshot(page.get(), QStringLiteral("movement_detail_%1_en_light_phone").arg(isAdmin ? "admin" : "staff"));
            PageDriving::openOverlay(page.get())->close();
            QTest::qWait(300);
        }
    }

    // A long Myanmar value of the detail wraps between syllables, never inside one (ရ|ည်).
    void detailWrapsMyanmarBetweenSyllables()
    {
        const QString tea = QString::fromUtf8("လက်ဖက်ရည်");
        // Eight copies joined without a space, so the only places to break the line are between
        // syllables.
        const QString category = QStringList(8, tea).join(QString());
        QJsonArray rows = ledger(1);
        // Uses the id of the item putItem() has already made, so the long category belongs to the
        // item the movement names.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 {QJsonObject{{"id", bed.itemId(1)}, {"category", category}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        PageDriving::setLanguage(QStringLiteral("my"));
        auto page = openPage(true, QSize(420, 860));
        QTRY_COMPARE(page->rows().size(), 1);
        page->showMovementDetail(page->rows().first());
        ModalOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = PageDriving::openOverlay(page.get())) != nullptr);
        WrapLabel* value = nullptr;
        // Polled until the label is laid out. Before that its width says nothing about how the
        // text will wrap.
        QTRY_VERIFY([&] {
            for (WrapLabel* l : overlay->findChildren<WrapLabel*>(QStringLiteral("detailValue")))
                if (l->text().contains(tea) && l->isVisible() && l->width() > 50)
                    value = l;
            return value != nullptr;
        }());
        QVERIFY(value->fillsOwnLines());
        // The width left for the text itself, within the label's margins; with another width
        // linesAt() would give breaks that are not on the screen.
        const int width = value->contentsRect().width();
        const QStringList lines = value->linesAt(width);
        // With a single line there would be no break to test and the loop below would do nothing.
        QVERIFY2(lines.size() > 1, qPrintable(lines.join(u'|')));
        // Each line after the first starts a syllable of the text (or follows a space).
        const QString text = value->text();
        // The place in the text where the line just handled ends, which is where the next begins.
        // If the first line is 20 characters long and starts at 0, `at` becomes 20. Searching on
        // from there keeps the repeated word from being found in an earlier place.
        qsizetype at = 0;
        // Stops before the last line, which has no break after it.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            at = text.indexOf(lines.at(i), at) + lines.at(i).size();
            // Spaces at a break belong to neither line and are stepped over to reach the next
            // line's first letter.
            while (at < text.size() && text.at(at) == u' ')
                ++at;
            // The syllable rule applies only with Myanmar letters on both sides. A break beside
            // the slash or a space is allowed and is left out.
            const bool betweenMyanmar = at > 0 && at < text.size() && MyanmarBreaks::isMyanmarLetter(text.at(at - 1)) &&
                                        MyanmarBreaks::isMyanmarLetter(text.at(at));
            QVERIFY2(!betweenMyanmar || MyanmarBreaks::startsSyllable(text, at), qPrintable(lines.join(u'|')));
        }
        saveScreenshot(page.get(), QStringLiteral("movement_detail_my_wrapped"));
        overlay->close();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // In Myanmar, the card of an item named in Latin letters is as tall as its own lines, shorter
    // than the card of an item named in Myanmar: no gap under its last line.
    void cardsTakeTheirOwnHeight()
    {
        // Item 3 has its name and category in Myanmar; item 1 from putItem() has both in Latin
        // letters.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(3)}, {"name_mm", QString::fromUtf8("ဆန်")},
                                                        {"category", QString::fromUtf8("စားစရာ")}, {"sale_price", 1800}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 10}, {"reason", "PURCHASE"},
                                                        {"line_total", 1000}, {"moved_at", movementTime(300)}},
                                            QJsonObject{{"item_id", bed.itemId(3)}, {"direction", "IN"}, {"qty", 10}, {"reason", "PURCHASE"},
                                                        {"line_total", 18000}, {"moved_at", movementTime(200)}}});
        PageDriving::setLanguage(QStringLiteral("my"));
        auto page = openPage(true, QSize(1366, 768));
        CardListView* list = page->list();
        QCOMPARE(page->model()->rowCount(), 2);
        int latin = -1;
        int myanmar = -1;
        // The conditional chooses which variable gets the row number, so the order of the two
        // cards does not matter. If both rows went to the same variable, the other would stay at
        // −1 and the next check would catch it.
        for (int r = 0; r < 2; ++r)
            (page->model()->index(r).data().toString() == QLatin1String("Cola") ? latin : myanmar) = r;
        QVERIFY(latin >= 0 && myanmar >= 0);
        // Needed for the rest to mean anything: with equal heights, a list that gave every card
        // the tallest height would pass.
        QVERIFY(RowHeights::own(list, latin) < RowHeights::own(list, myanmar));
        RowHeights::settle(list, latin);
        // Each card on screen has to have the height its own lines ask for; the shorter one must
        // not be stretched to match its neighbour.
        QCOMPARE(RowHeights::shown(list, latin), RowHeights::own(list, latin));
        QCOMPARE(RowHeights::shown(list, myanmar), RowHeights::own(list, myanmar));
        saveScreenshot(page.get(), QStringLiteral("movement_cards_own_height_my"));
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // The category filters read "all" in the language in force, and follow a switch of it.
    void categoryFiltersInLanguage()
    {
        auto page = openPage();
        // Collects the values of every such field on the page. The checks ask only whether a text
        // is among them, so the order of the fields is free.
        const auto fieldValues = [&page] {
            QStringList values;
            for (SearchableSelectField* field : page->findChildren<SearchableSelectField*>())
                values << field->value();
            return values;
        };
        QVERIFY(fieldValues().contains(QStringLiteral("All Categories")));
        QVERIFY(fieldValues().contains(QStringLiteral("All Sub Categories")));
        // The page stays open during the switch, so the fields have to change their words in
        // place; setting them once when the page is built would not be enough.
        PageDriving::setLanguage(QStringLiteral("my"));
        QVERIFY2(fieldValues().contains(QString::fromUtf8("အမျိုးအစားအားလုံး")), qPrintable(fieldValues().join(u'|')));
        QVERIFY2(fieldValues().contains(QString::fromUtf8("အမျိုးအစားခွဲအားလုံး")), qPrintable(fieldValues().join(u'|')));
        PageDriving::setLanguage(QStringLiteral("en"));
        // Switching back works as well, and leaves the page in the language the test began with.
        QVERIFY(fieldValues().contains(QStringLiteral("All Categories")));
    }

    // The banner over a range past the row cap, in both languages and themes, on a phone and a
    // desktop: one ledger for all four looks.
    void screenshotsWithBanner()
    {
        // Seeded once outside the loop, because inserting 20,000 rows four times would only cost
        // time; the looks do not change the data.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), ledger(20000));
        struct Look {
            QString tag;
            QString lang;
            bool dark;
            QSize size;
        };
        // Not every combination: phones are light and desktops dark. Each language is still seen
        // in both sizes and both themes.
        const QList<Look> looks{{QStringLiteral("en_light_phone"), QStringLiteral("en"), false, QSize(390, 860)},
                                {QStringLiteral("my_dark_desktop"), QStringLiteral("my"), true, QSize(1366, 768)},
                                {QStringLiteral("my_light_phone"), QStringLiteral("my"), false, QSize(390, 860)},
                                {QStringLiteral("en_dark_desktop"), QStringLiteral("en"), true, QSize(1366, 768)}};
        for (const Look& look : looks) {
            // The theme belongs to the application and is set before the page is made, so the page
            // is built in it from the start.
            AppTheme::from(look.dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault())
                .applyTo(*qApp, AppFontSize::medium);
            PageDriving::setLanguage(look.lang);
            auto page = openPage(true, look.size);
            // All seeded rows are held and the page still counts as cut short, so a ledger of
            // exactly this length already brings up the banner.
            QCOMPARE(page->rows().size(), 20000);
            QVERIFY(page->isTruncated());
            QVERIFY(page->banner()->isVisible());
            QTest::qWait(800);  // the totals count up
            saveScreenshot(page.get(), QStringLiteral("movement_history_%1").arg(look.tag));
            page->list()->scrollTo(page->model()->index(0));
        }
        // init() sets the language again but not the theme, so without this line a test run
        // afterwards would be in the dark one.
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }
};

// Provides main() for this class. The .moc include comes after the class because the code
// generated for Q_OBJECT needs its full definition.
TOLVANE_TEST_MAIN(TestMovementHistory)
#include "tst_movement_history.moc"
