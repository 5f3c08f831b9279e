// The movement history's CSV and PDF exports against the stand-in backend: what the page shows
// is what is exported, read back strictly (CSV) and with Qt PDF (pages, footer, header row,
// admin-only figures); a failing share leaves the page as it was.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_query.h"
#include "features/stock/movement_detail_dialog.h"
#include "features/stock/movement_history_model.h"
#include "features/stock/movement_history_page.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "shop/stock/movement_export.h"
#include "shop/stock/movement_receipts.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pdf_pages.h"
#include "support/strict_csv.h"
#include "widgets/card_row.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>

namespace {

// Counts back from the present in UTC with milliseconds, so a larger argument gives an older row:
// exportTime(100) is newer than exportTime(500). The tests rely on these gaps for the newest-first
// order they index by. Every call reads the clock again, so a time that two rows must share has to
// be kept in a variable.
QString exportTime(qint64 secondsAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

}  // namespace

// Each test writes rows straight into the backend, opens a page that loads them, presses an export
// button through press() and parses the file the share service saved. init() and cleanup() give
// every test its own shop and share service, while the bed and the folder of saved files last for
// the whole run.
class TestMovementExports : public QObject {
    Q_OBJECT
    OfflineWritesBed bed;
    // Holds the files of all tests in the run and is removed with the test object. Older files can
    // stay in it because press() goes by the service's own list, not by what the folder contains.
    QTemporaryDir saved;
    // Not owned here: init() hands the object to ShareService in a unique_ptr and keeps this
    // pointer to read the list of saved files. It may be used only while that service is the
    // shared one, so not after cleanup() or after a test installs another.
    FolderShareService* share = nullptr;

    // The ids the backend gave the two seeded parties. They are read anew for every test, because
    // each test gets a fresh shop.
    QString customerId;
    QString supplierId;

    // Inserts a customer and a supplier without ids, then reads the ids back so that movements can
    // point at them. The shop has to be fresh: the first row of each table is taken to be the one
    // just inserted. The supplier's name carries quotes and a comma, so it comes through the CSV
    // whole only if the cell is quoted and its quotes are doubled.
    void seedParties()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"),
                                 QJsonArray{QJsonObject{{"name", "ဒေါ်မြမြ"}, {"debt", 0}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("suppliers"),
                                 QJsonArray{QJsonObject{{"name", "Golden \"Rice\", Ltd"}, {"debt", 0}}});
        customerId = RowValue::text(bed.serverRows(QStringLiteral("customers")).first()[QStringLiteral("id")]);
        supplierId = RowValue::text(bed.serverRows(QStringLiteral("suppliers")).first()[QStringLiteral("id")]);
        // Unlike the parties, the item brings its own id, the same bed.itemId(1) that the
        // movements name; without the match their item columns would have no name or category to
        // show.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "ကော်ဖီ \"3in1\""},
                                                        {"category", "Drinks"}, {"sub_category", "Coffee"}}});
    }

    // Answers a page whose rows have been read. The spy is attached after the page is shown, so
    // the load must still be running at that moment; otherwise the wait runs its full 20 seconds
    // and fails.
    std::unique_ptr<MovementHistoryPage> openPage(bool admin)
    {
        auto page = PageDriving::shown(std::make_unique<MovementHistoryPage>(admin), QSize(1366, 768));
        QSignalSpy loaded(page.get(), &MovementHistoryPage::loadFinished);
        // QVERIFY leaves its function with a bare return, which a function answering a pointer
        // cannot have, so it sits in a lambda. A failed wait therefore marks the test as failed,
        // but openPage() still goes on and returns the page.
        [&] { QVERIFY(loaded.count() > 0 || loaded.wait(20000)); }();
        return page;
    }

    // Presses the button and waits for the export to end; answers the saved file.
    QString press(MovementHistoryPage& page, QToolButton* button)
    {
        // Growth of the list, not the signal, decides whether a file was saved. With one file
        // before and still one after, the answer is an empty string and not the earlier export's
        // path.
        const int before = int(share->saved.size());
        QSignalSpy done(&page, &MovementHistoryPage::exportFinished);
        button->click();
        // An export that ends inside click() has already sent its signal, and waiting for another
        // would sit out the whole 60 seconds.
        if (!done.count())
            done.wait(60000);
        return share->saved.size() > before ? share->saved.last() : QString();
    }

private slots:
    // Runs once, before the first test. If the bed does not start, Qt Test runs none of the test
    // functions, since each of them needs the backend.
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        QVERIFY(bed.start());
        Db::setLocalRunner(localQueryRunner());
    }
    // Runs before every test function and every data row. The shop comes before seedParties(),
    // which writes into it, and the language is set to English because the tests compare English
    // labels and messages.
    void init()
    {
        PageDriving::setLanguage(QStringLiteral("en"));
        bed.freshShop();
        seedParties();
        OfflineWritesBed::goOnline();
        // The service is created with a plain new so that a pointer to it can be kept; the next
        // line passes the ownership on.
        share = new FolderShareService(saved.path());
        ShareService::setShared(std::unique_ptr<ShareService>(share));
    }
    // Qt Test calls this after a failed test too, so no share service carries over to the next
    // one. From here until the next init() `share` must not be followed.
    void cleanup() { ShareService::setShared(nullptr); }

    // Notes with quotes, commas, line breaks and formula starts; a quantity held as text, a
    // fraction, a negative profit, an unknown reason and a row without item or party.
    void csvReadsBackStrictly()
    {
        // Only the first note is ordinary text, with quotes, a comma and a line break to strain
        // the quoting. The other six begin with =, +, -, @, a tab or a carriage return, and the
        // checks below expect a guard on exactly those.
        const QStringList notes{QStringLiteral("said \"ok\", paid\nlater"), QStringLiteral("=1+2"), QStringLiteral("+95 9"),
                                QStringLiteral("-5 broken"), QStringLiteral("@SUM(A1)"), QStringLiteral("\tcol"),
                                QStringLiteral("\rline")};
        // The rows are built newest first, so their order here is also their order in the file:
        // seven sales, then the bare row, then the purchase.
        QJsonArray rows;
        // The sales differ only in note and time. Row i is 100 + i seconds old, so notes[i] is
        // found on CSV line i + 1, after the header.
        for (int i = 0; i < notes.size(); ++i)
            rows.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", "12"},
                                    {"unit_price", 12.5}, {"cost_price", 10}, {"line_total", 150},
                                    {"profit_amount", -300}, {"payment_type", "CREDIT"}, {"customer_id", customerId},
                                    {"note", notes[i]}, {"moved_at", exportTime(100 + i)}});
        // The row without item or party. At 500 seconds it follows the sales, the oldest of which
        // is 106 seconds old, and its payment type stands in the purchase column instead of the
        // sale's.
        rows.append(QJsonObject{{"direction", "IN"}, {"reason", "RETURN_FIX"}, {"qty", 3}, {"line_total", 0},
                                {"purchase_payment_type", "CASH"}, {"is_reversed", true}, {"moved_at", exportTime(500)}});
        // Leaves out unit_price but has a cost price of 1000, the case the unit column is checked
        // for below. At 600 seconds it is the oldest row and so the last line.
        rows.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 5},
                                {"cost_price", 1000}, {"line_total", 5000}, {"purchase_payment_type", "CREDIT"},
                                {"supplier_id", supplierId}, {"moved_at", exportTime(600)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);

        // Both roles export the same ledger, so a difference between the two files comes from the
        // role alone.
        for (const bool admin : {true, false}) {
            auto page = openPage(admin);
            QCOMPARE(page->filteredRows().size(), notes.size() + 2);
            const QString path = press(*page, page->csvButton());
            QVERIFY(!path.isEmpty());
            QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("movement_history_")));
            QVERIFY(path.endsWith(QStringLiteral(".csv")));
            const QByteArray bytes = PdfPages::readFile(path);
            const StrictCsv csv = StrictCsv::parse(bytes);
            QVERIFY2(csv.ok(), qPrintable(csv.error));
            // The admin's two extra columns are Cost Price and Profit.
            const int columns = admin ? 15 : 13;
            // Nine movements and the header make ten lines. The first note contains a line break,
            // so the count holds only if the break stays inside its quoted cell and does not start
            // a new line.
            QCOMPARE(csv.lines.size(), size_t(notes.size() + 3));
            for (const auto& line : csv.lines)
                QCOMPARE(int(line.size()), columns);
            // Compared as raw bytes from the very start, so nothing may come before "Date", not
            // even a byte order mark, and the header has to end in a plain line feed.
            QVERIFY(bytes.startsWith(admin ? "Date,Item,Category,Sub Category,Direction,Reason,Qty,Unit Price,Cost "
                                             "Price,Amount,Profit,Payment Type,Customer/Supplier,Reversed,Note\n"
                                           : "Date,Item,Category,Sub Category,Direction,Reason,Qty,Unit Price,Amount,"
                                             "Payment Type,Customer/Supplier,Reversed,Note\n"));

            // Qty and Unit Price stand before the first admin-only column and keep their places.
            // The later columns are counted from the end, because Cost Price and Profit shift
            // them: the party is column 12 for an admin and 10 for staff.
            const int qty = 6, unit = 7, party = columns - 3, reversed = columns - 2, note = columns - 1;
            const auto& first = csv.lines[1];
            QCOMPARE(first[1].text, QStringLiteral("ကော်ဖီ \"3in1\""));
            // The reason is exported in its Myanmar wording although the page is in English.
            QCOMPARE(first[5].text, QStringLiteral("ရောင်းချမှု"));
            QCOMPARE(first[qty].text, QStringLiteral("12"));
            // The quantity was stored as the text "12" and still has to come out as a bare number,
            // without quotes.
            QVERIFY(!first[qty].quoted);
            QCOMPARE(first[unit].text, QStringLiteral("12.5"));
            QVERIFY(!first[unit].quoted);
            // Column 10 is Profit only in the admin's file; in the staff file the same index holds
            // the party. The value also shows that the formula guard is for text: -300 begins with
            // a minus but stays an unquoted number without an apostrophe.
            if (admin) {
                QCOMPARE(first[10].text, QStringLiteral("-300"));
                QVERIFY(!first[10].quoted);
            }
            // The sales fill this column from payment_type, while the two stock-in rows further
            // down fill it from purchase_payment_type.
            QCOMPARE(first[party - 1].text, QStringLiteral("CREDIT"));
            QCOMPARE(first[party].text, QStringLiteral("ဒေါ်မြမြ"));
            QCOMPARE(first[reversed].text, QStringLiteral("No"));
            // After parsing, the quotes, the comma and the line break are all back, and no
            // apostrophe was added, since the note begins with a letter.
            QCOMPARE(first[note].text, notes[0]);
            // The guard: a leading "'" inside the quotes for every formula start.
            for (int i = 1; i < notes.size(); ++i)
                QCOMPARE(csv.lines[size_t(i + 1)][size_t(note)].text, QLatin1Char('\'') + notes[i]);
            // Index 8: the header is 0 and the sales are 1 to 7.
            const auto& bare = csv.lines[size_t(notes.size() + 1)];
            // A missing item leaves its cells empty; no dash or other filler is written.
            QCOMPARE(bare[1].text, QString());
            QCOMPARE(bare[2].text, QString());
            // A reason without a wording of its own passes through as it is stored.
            QCOMPARE(bare[5].text, QStringLiteral("RETURN_FIX"));
            QCOMPARE(bare[party - 1].text, QStringLiteral("CASH"));
            QCOMPARE(bare[party].text, QString());
            QCOMPARE(bare[reversed].text, QStringLiteral("Yes"));
            // The oldest row. Its unit cell is empty for staff, because the figure that would fill
            // it is what the shop paid.
            const auto& bought = csv.lines.back();
            // Stock received before the receiving wrote its unit price shows its cost price.
            QCOMPARE(bought[unit].text, admin ? QStringLiteral("1000") : QString());
            QCOMPARE(bought[party].text, QStringLiteral("Golden \"Rice\", Ltd"));
            QCOMPARE(bought[party - 1].text, QStringLiteral("CREDIT"));
        }
    }

    // A return's note names the receipt its pieces came from, not the sale's id: on its card, in
    // its detail and in the CSV alike; a receipt that cannot be found leaves "Return".
    void returnNotesNameTheReceipt()
    {
        // The ids are made here because the return's note has to contain the sale's id before
        // either row exists. `lost` is never given a row, so its note points at nothing.
        const QString sale = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString lost = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Kept in one variable because the receipt and the sale must carry the same time: the
        // seeded rows share no id, only this time and the total of 6600. Two calls of exportTime()
        // could differ by a few milliseconds. R-0041, 50 seconds older, is there as a wrong
        // candidate.
        const QString soldAt = exportTime(900);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"),
                                 QJsonArray{QJsonObject{{"receipt_no", "R-0042"}, {"total", 6600}, {"created_at", soldAt}},
                                            QJsonObject{{"receipt_no", "R-0041"}, {"total", 100}, {"created_at", exportTime(950)}}});
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"id", sale}, {"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 2},
                                   {"line_total", 6600}, {"moved_at", soldAt}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "RETURN"}, {"qty", 1},
                                   {"line_total", 0}, {"note", QStringLiteral("Return of %1 · ပုလင်းကွဲ").arg(sale)},
                                   {"moved_at", exportTime(100)}},
                       QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "RETURN"}, {"qty", 1},
                                   {"line_total", 0}, {"note", QStringLiteral("Return of %1").arg(lost)}, {"moved_at", exportTime(200)}}});
        auto page = openPage(true);
        // The cards' last line, newest first: the two returns, then the sale without a note.
        const auto cardNotes = [&page] {
            // value(3) takes the fourth line of a card's subtitle and answers an empty string
            // where there are fewer lines, so a card without a note still keeps its place in the
            // list.
            QStringList out;
            for (int i = 0; i < page->model()->rowCount(); ++i)
                out << page->model()->index(i).data(CardRoles::SubtitleRole).toStringList().value(3);
            return out;
        };
        // Polled, so the receipt numbers may reach the cards some time after the rows themselves.
        QTRY_COMPARE(cardNotes(), (QStringList{QStringLiteral("Return of receipt R-0042 · ပုလင်းကွဲ"), QStringLiteral("Return"), QString()}));
        saveScreenshot(page.get(), QStringLiteral("movement_return_notes_en_light_desktop"));
        // The first row is the newest, the return whose receipt can be found.
        page->showMovementDetail(page->rows().first());
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(300);
        QStringList values;
        for (auto* v : PageDriving::openOverlay(page.get())->panel()->findChildren<QLabel*>(QStringLiteral("detailValue")))
            values << v->text();
        QVERIFY2(values.contains(QStringLiteral("Return of receipt R-0042 · ပုလင်းကွဲ")), qPrintable(values.join(QLatin1Char('|'))));
        saveScreenshot(page.get(), QStringLiteral("movement_return_detail_en_light_desktop"));
        PageDriving::openOverlay(page.get())->close();
        // Lets the overlay go away before the CSV button of the page under it is pressed.
        QTest::qWait(300);
        const StrictCsv csv = StrictCsv::parse(PdfPages::readFile(press(*page, page->csvButton())));
        QVERIFY2(csv.ok(), qPrintable(csv.error));
        QStringList notes;
        // Starts after the header line. The note is the last column for either role, so back()
        // finds it without an index.
        for (size_t l = 1; l < csv.lines.size(); ++l)
            notes << csv.lines[l].back().text;
        QCOMPARE(notes, (QStringList{QStringLiteral("Return of receipt R-0042 · ပုလင်းကွဲ"), QStringLiteral("Return"), QString()}));
        // Asks the wording function alone, with a map from movement id to receipt number. An id
        // found in the map gives way to "receipt" and its number.
        QCOMPARE(MovementReceipts::noteText(QStringLiteral("Return of abc"), {{QStringLiteral("abc"), QStringLiteral("R-7")}}),
                 QStringLiteral("Return of receipt R-7"));
        // Begins with the same letters as a return's note but not with "Return of", so it must
        // stay as the member typed it.
        QCOMPARE(MovementReceipts::noteText(QStringLiteral("Returned by hand"), {}), QStringLiteral("Returned by hand"));
    }

    // A reversal's note names the receipt it took back, as a return's does, never the raw id: on
    // its card, in its detail and in the CSV; a reversed purchase, which has no receipt, reads
    // "Reverse".
    void reversalNotesNameTheReceipt()
    {
        // Both ids are set in advance so that the reversals can be requested by id without reading
        // the rows back first.
        const QString sale = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString purchase = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString soldAt = exportTime(900);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"),
                                 QJsonArray{QJsonObject{{"receipt_no", "R-0050"}, {"total", 2000}, {"created_at", soldAt}}});
        bed.backend().insertRows(
            bed.shopId(), QStringLiteral("stock_movements"),
            QJsonArray{QJsonObject{{"id", purchase}, {"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"},
                                   {"qty", 5}, {"line_total", 3000}, {"moved_at", exportTime(1000)}},
                       QJsonObject{{"id", sale}, {"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 2},
                                   {"line_total", 2000}, {"moved_at", soldAt}}});
        // The backend writes the opposite rows itself, so the notes under test are the ones a real
        // reversal leaves.
        runTask(BackendClient::shared()->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", sale}}));
        // Sets the two reversals a few milliseconds apart. With equal times the newest-first order
        // expected below would hang on a tie.
        QTest::qWait(5);
        runTask(BackendClient::shared()->rpc(QStringLiteral("reverse_movement_v1"), QJsonObject{{"p_movement_id", purchase}}));
        auto page = openPage(true);
        // Newest first: the purchase's reversal, the sale's, then the two rows they took back.
        const QStringList expected{QStringLiteral("Reverse"), QStringLiteral("Reverse of receipt R-0050"), QString(), QString()};
        const auto cardNotes = [&page] {
            QStringList out;
            for (int i = 0; i < page->model()->rowCount(); ++i)
                out << page->model()->index(i).data(CardRoles::SubtitleRole).toStringList().value(3);
            return out;
        };
        QTRY_COMPARE(cardNotes(), expected);
        saveScreenshot(page.get(), QStringLiteral("movement_reversal_notes_en_light_desktop"));
        // Row 1 is the sale's reversal; row 0, the purchase's, has no receipt to name.
        page->showMovementDetail(page->rows().at(1));
        QTRY_VERIFY(PageDriving::openOverlay(page.get()));
        QTest::qWait(300);
        QStringList values;
        for (auto* v : PageDriving::openOverlay(page.get())->panel()->findChildren<QLabel*>(QStringLiteral("detailValue")))
            values << v->text();
        QVERIFY2(values.contains(QStringLiteral("Reverse of receipt R-0050")), qPrintable(values.join(QLatin1Char('|'))));
        PageDriving::openOverlay(page.get())->close();
        QTest::qWait(300);
        const StrictCsv csv = StrictCsv::parse(PdfPages::readFile(press(*page, page->csvButton())));
        QVERIFY2(csv.ok(), qPrintable(csv.error));
        QStringList notes;
        for (size_t l = 1; l < csv.lines.size(); ++l)
            notes << csv.lines[l].back().text;
        QCOMPARE(notes, expected);
        // Whatever follows the id, here " · wrong item", is kept behind the receipt number.
        QCOMPARE(MovementReceipts::noteText(QStringLiteral("Reverse of abc · wrong item"), {{QStringLiteral("abc"), QStringLiteral("R-7")}}),
                 QStringLiteral("Reverse of receipt R-7 · wrong item"));
    }

    // What the shop paid for stock stays with those who may see costs: a stock-in's and an
    // opening stock's unit price and amount are blank for staff on the card, in the detail, in
    // the CSV and in the PDF; a sale's stay.
    void staffSeeNoPurchaseCost_data()
    {
        // One run for each role, with init() before and cleanup() after each.
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << true;
        QTest::newRow("staff") << false;
    }
    void staffSeeNoPurchaseCost()
    {
        QFETCH(bool, admin);
        // The amounts differ from one another, so a figure found in a text points to one row: 10 ×
        // 2,500 = 25,000, 4 × 2,700 = 10,800 and, for the sale, 2 × 3,300 = 6,600.
        const QJsonArray rows{
            QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 10}, {"unit_price", 2500},
                        {"cost_price", 2500}, {"line_total", 25000}, {"purchase_payment_type", "CREDIT"}, {"supplier_id", supplierId},
                        {"moved_at", exportTime(300)}},
            QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"}, {"qty", 4}, {"unit_price", 3100},
                        {"cost_price", 2700}, {"line_total", 10800}, {"note", "Opening stock"}, {"moved_at", exportTime(400)}},
            QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 2}, {"unit_price", 3300},
                        {"cost_price", 2500}, {"line_total", 6600}, {"profit_amount", 1600}, {"payment_type", "CASH"},
                        {"moved_at", exportTime(100)}}};
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);
        auto page = openPage(admin);
        QCOMPARE(page->filteredRows().size(), 3);
        // Written with thousands separators, as the detail shows money; the raw 25000 would never
        // be found there.
        const QStringList paid{QStringLiteral("25,000"), QStringLiteral("2,500"), QStringLiteral("10,800"), QStringLiteral("3,100")};

        // The cards and the detail lines.
        for (int i = 0; i < page->model()->rowCount(); ++i) {
            const QModelIndex index = page->model()->index(i);
            const QString subtitle = page->model()->data(index, CardRoles::SubtitleRole).toStringList().join(QLatin1Char('\n'));
            const Row row = page->model()->entryAt(i).row();
            const bool purchase = RowValue::text(row.value(QStringLiteral("reason"))) == QLatin1String("PURCHASE");
            // An equality and not a one-way check: the amount must be blank on a purchase seen by
            // staff, and must not be blank on the sale or for an admin.
            QCOMPARE(subtitle.contains(QStringLiteral("Amount: -")), purchase && !admin);
            QString detail;
            // The lines are asked for directly, without opening a dialog, and joined as
            // label=value so that one search covers them all.
            for (const auto& [label, value] : MovementDetailDialog::linesOf(row, admin, std::nullopt, 0))
                detail += label + QLatin1Char('=') + value + QLatin1Char('\n');
            // Binds the staff run only; for an admin the condition is met at once.
            for (const QString& money : paid)
                QVERIFY2(admin || !detail.contains(money), qPrintable(detail));
            if (!purchase)
                QVERIFY2(detail.contains(QStringLiteral("Amount=6,600 MMK")), qPrintable(detail));
        }

        // The CSV: the purchases' Unit Price and Amount cells are empty for staff.
        const StrictCsv csv = StrictCsv::parse(PdfPages::readFile(press(*page, page->csvButton())));
        QVERIFY2(csv.ok(), qPrintable(csv.error));
        // Unit Price stands before the admin-only Cost Price and keeps its index; Amount comes
        // after it and moves from 9 to 8 when that column is left out.
        const size_t unit = 7, amount = admin ? 9 : 8;
        for (size_t l = 1; l < csv.lines.size(); ++l) {
            const auto& line = csv.lines[l];
            // The CSV holds the Myanmar wording of the reason, so a purchase is recognised by that
            // and not by the stored "PURCHASE".
            const bool purchase = line[5].text == QStringLiteral("ဝယ်ယူမှု");
            QCOMPARE(line[unit].text.isEmpty(), purchase && !admin);
            QCOMPARE(line[amount].text.isEmpty(), purchase && !admin);
        }

        // The PDF: no purchase amount for staff.
        PdfPages pdf(PdfPages::readFile(press(*page, page->pdfButton())));
        // Three rows fit on the first page, so its text is enough.
        const QString text = pdf.text(0);
        // The admin's run shows that the reader can find these figures at all, which gives their
        // absence in the staff run its meaning.
        QCOMPARE(text.contains(QStringLiteral("25,000")), admin);
        QCOMPARE(text.contains(QStringLiteral("10,800")), admin);
        QVERIFY(text.contains(QStringLiteral("6,600")));
    }

    // 1,000 rows: every page carries "Page n/N", the header row stands on page 1 only, and the
    // profit column and box are the admin's.
    void pdfOfThousandRows()
    {
        QJsonArray rows;
        // Every fourth row is a purchase without a customer, which makes 250 purchases and 750
        // sales.
        for (int i = 0; i < 1000; ++i)
            rows.append(QJsonObject{{"item_id", bed.itemId(1)}, {"direction", i % 4 ? "OUT" : "IN"},
                                    {"reason", i % 4 ? "SALE" : "PURCHASE"}, {"qty", 1 + i % 3}, {"line_total", 1500},
                                    {"profit_amount", 200}, {"customer_id", i % 4 ? QJsonValue(customerId) : QJsonValue()},
                                    {"note", QStringLiteral("n%1").arg(i)}, {"moved_at", exportTime(100 + i)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), rows);

        for (const bool admin : {true, false}) {
            auto page = openPage(admin);
            QCOMPARE(page->filteredRows().size(), 1000);
            const QString path = press(*page, page->pdfButton());
            QVERIFY(!path.isEmpty());
            QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("movement_history_")));
            PdfPages pdf(PdfPages::readFile(path));
            const int pages = pdf.count();
            // Only a lower bound, so small changes of row height or margins do not break the test.
            QVERIFY2(pages >= 15, qPrintable(QString::number(pages)));
            // A4 in points, 72 to the inch.
            QCOMPARE(pdf.pageSize(0).toSize(), QSize(595, 842));
            for (int p = 0; p < pages; ++p) {
                const QString text = pdf.flatText(p);
                // The flattened text is searched without a space, so "Page 3/20" is looked for as
                // "Page3/20". The index p starts at 0 and the printed number at 1.
                QVERIFY2(text.contains(QStringLiteral("Page%1/%2").arg(p + 1).arg(pages)), qPrintable(text.left(80)));
                // "Party" is a column title and stands for the whole header row: it must be on the
                // first page and absent from every later one.
                QCOMPARE(text.contains(QStringLiteral("Party")), p == 0);
            }
            const QString first = pdf.text(0);
            QVERIFY(first.contains(QStringLiteral("Date: ") + page->rangeText()));
            QVERIFY(first.contains(QStringLiteral("Direction: ALL")));
            QVERIFY(first.contains(QStringLiteral("Category: All")));
            QCOMPARE(first.contains(QStringLiteral("Total Profit")), admin);
            // Wider than the line before: for staff the word must not appear anywhere on the first
            // page, neither in the box nor as a column title.
            QCOMPARE(first.contains(QStringLiteral("Profit")), admin);
            QVERIFY(first.contains(QStringLiteral("Net Change")));
            pdf.savePngs(admin ? QStringLiteral("movement_pdf_admin") : QStringLiteral("movement_pdf_staff"));
        }
    }

    // No row shown: both buttons off. A failing share: the bar, and the page as it was.
    void emptyAndFailingExports()
    {
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"reason", "PURCHASE"},
                                                        {"qty", 2}, {"moved_at", exportTime(50)}}});
        auto page = openPage(true);
        QVERIFY(page->csvButton()->isEnabled());
        QVERIFY(page->pdfButton()->isEnabled());
        // Matches nothing in the one seeded row. The result is polled, as the filter may act a
        // moment after the typing.
        PageDriving::typeText(page->searchInput(), QStringLiteral("zzz-nothing"));
        QTRY_COMPARE(page->filteredRows().size(), 0);
        QVERIFY(!page->csvButton()->isEnabled());
        QVERIFY(!page->pdfButton()->isEnabled());
        page->searchInput()->clear();
        QTRY_COMPARE(page->filteredRows().size(), 1);

        // Swapped while the page is open, so the page has to look the service up when it exports.
        // `share` is given up here, which is why the buttons below are clicked directly and not
        // through press(), which reads it.
        ShareService::setShared(std::make_unique<RefusingShareService>());
        // A copy, so it still holds the old rows if the page changes its own.
        const Rows before = page->filteredRows();
        page->pdfButton()->click();
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("PDF export error: ")));
        QVERIFY(PageDriving::barText(page.get()).contains(QStringLiteral("Disk full")));
        QCOMPARE(page->filteredRows(), before);
        QCOMPARE(page->searchInput()->text(), QString());
        page->csvButton()->click();
        // The bar still shows the PDF error at first. The different prefix keeps that older text
        // from passing as the CSV's.
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("CSV export error: ")));
        QCOMPARE(page->filteredRows(), before);
        savePageShots(page.get(), QStringLiteral("movement_exports"));
    }
};

// Provides main() for this class. The .moc include has to follow, because a Q_OBJECT class defined
// in a .cpp file needs its generated code in the same file.
TOLVANE_TEST_MAIN(TestMovementExports)
#include "tst_movement_exports.moc"
