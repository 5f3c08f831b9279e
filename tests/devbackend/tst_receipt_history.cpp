// Receipts against the stand-in backend with a small row cap and ties in random order: a sale of
// each payment type recorded online and reprinted from the history with its seller; a history
// longer than one answer; the read again without the seller column after a one-shot 42703; the
// drawer's breakdown and tender totals over more rows than the cap, equal to the backend's own
// shift close; and the history page with its detail dialog, driven and photographed.

#include "support/test_support.h"

#include "core/rules/staff_access.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "data/db.h"
#include "data/local_query.h"
#include "data/offline_writes.h"
#include "data/paged_reader.h"
#include "features/sale/receipt_history_page.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "l10n/gen/app_localizations.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_rows.h"
#include "shop/shifts/day_close_service.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "widgets/empty_state.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>

namespace {

// The backend gives at most this many rows per answer, and initTestCase sets the same number as
// the reader's page size. With 103 receipts stored, a full list cannot come from fewer than three
// answers (40 + 40 + 23).
constexpr int kCap = 40;

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one backend and one shop.
// salesCarryTheirSeller leaves three sales and the seller's name, and historyReadWholeAndFallback
// adds 100 receipts. The slots after it count on those 103 rows, so moving, adding or dropping a
// slot that stores receipts changes the expected numbers.
class TstReceiptHistory : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    QTemporaryDir m_dir;
    // Does not own the service: initTestCase hands ownership to PrintService and keeps this
    // pointer only to read the list of print jobs.
    PdfFilePrintService* m_print = nullptr;
    QString m_seller;

    // Builds the checkout input without sending it. Each call sells the same single line, so
    // receipts differ only in number, payment type, tender and the amount paid.
    OfflineWrites::CheckoutInput sale(const QString& no, const QString& type, const QString& tender, double paid)
    {
        OfflineWrites::CheckoutInput in;
        in.receiptNo = no;
        in.paymentType = type;
        in.tender = tender;
        in.createdAt = QDateTime::currentDateTime();
        CheckoutLine line;
        line.itemId = bed.itemId(1);
        line.name = QStringLiteral("လက်ဖက်ရည်");
        // Quantity is in pieces: 24 at 500 each gives 12000. With 12 to a pack it is also 2 boxes,
        // which is the quantity reprintMapsTheStoredReceipt expects to read back.
        line.qty = 24;
        line.salePrice = 500;
        line.lineTotal = 12000;
        line.packSize = 12;
        line.packLabel = QStringLiteral("Box");
        in.lines = {line};
        in.subtotal = in.total = 12000;
        in.amountPaid = paid;
        // Only a credit sale names a customer. The id is read from the backend because the seeded
        // customer row is inserted without one, so initTestCase must have added that customer
        // first.
        if (type == u"CREDIT") {
            in.customerId = bed.serverRows(QStringLiteral("customers")).first().toObject().value(QStringLiteral("id"));
            in.customerName = QStringLiteral("Daw Hla");
        }
        return in;
    }

    // 100 cash, credit and KBZPay receipts in the window, every one at one of three moments.
    void seedBusyDay(const QDateTime& from)
    {
        QJsonArray receipts;
        QJsonArray payments;
        QJsonArray expenses;
        for (int i = 0; i < 100; ++i) {
            // Rows 0, 3, 6... fall one minute after the start, 1, 4, 7... two minutes and 2, 5,
            // 8... three. That makes ties of 34, 33 and 33 rows. Read newest first behind the
            // three sales, the first answer of 40 ends inside a tie, where a random order of equal
            // rows would lose or repeat receipts if paging relied on the time alone.
            const QString at = IsoTime::format(from.addSecs(60 * (1 + i % 3)));
            // Every fifth receipt is credit, 20 in all. The ten with an odd number (5, 15, 25...)
            // have 50 paid, and the ten with an even number (0, 10, 20...) have 0 paid. The tender
            // totals treat these two kinds differently.
            const bool credit = i % 5 == 0;
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'))},
                                        {"payment_type", credit ? "CREDIT" : "CASH"},
                                        {"tender", i % 7 == 0 ? QJsonValue("KBZPAY") : QJsonValue()},
                                        {"total", 100 + i},
                                        {"amount_paid", credit ? QJsonValue(i % 2 ? 50 : 0) : QJsonValue()},
                                        {"created_at", at},
                                        {"lines", QJsonArray()}});
            // 25 expenses of 10 each, of which the 13 with a number divisible by 8 are marked
            // deleted. The drawer comparison therefore meets both live and deleted expenses.
            if (i % 4 == 0)
                expenses.append(QJsonObject{{"amount", 10}, {"spent_at", at}, {"is_deleted", i % 8 == 0}});
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"), receipts);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("expenses"), expenses);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
        auto print = std::make_unique<PdfFilePrintService>(m_dir.path());
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        m_print = print.get();
        PrintService::setShared(std::move(print));
        bed.freshShop();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"id", bed.itemId(1)}, {"name_mm", "လက်ဖက်ရည်"}, {"sale_price", 500}}});
        // 500 pieces in stock cover the three sales of 24, 72 pieces in all.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"),
                                 QJsonArray{QJsonObject{{"item_id", bed.itemId(1)}, {"direction", "IN"}, {"qty", 500}, {"reason", "PURCHASE"}}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("customers"),
                                 QJsonArray{QJsonObject{{"name", "Daw Hla"}, {"debt", 0}}});
        OfflineWritesBed::goOnline();
    }

    // Runs after each test function and each data row, so a page driven in Burmese does not leave
    // that language to the next one.
    void cleanup() { PageDriving::setLanguage(QStringLiteral("en")); }

    // One sale of each payment type, recorded by the backend with the seller's name.
    void salesCarryTheirSeller()
    {
        OfflineWritesBed::goOnline();
        for (const auto& s : {sale(QStringLiteral("R-CASH"), QStringLiteral("CASH"), QStringLiteral("CASH"), 0),
                              sale(QStringLiteral("R-KBZ"), QStringLiteral("CASH"), QStringLiteral("KBZPAY"), 0),
                              sale(QStringLiteral("R-CREDIT"), QStringLiteral("CREDIT"), QStringLiteral("WAVEPAY"), 3000)}) {
            // A queued write would exist only on the device. Not queued means that the backend
            // took the sale, which the reads of its rows below depend on.
            const WriteResult written = runTask(OfflineWrites::checkout(s));
            QVERIFY(!written.queued);
        }
        const QJsonArray stored = bed.serverRows(QStringLiteral("sales_receipts"));
        QCOMPARE(stored.size(), 3);
        // The seller the counter prints (the member's display name) is the seller the stored
        // receipt carries, so a reprint and the detail read the same name.
        QString user;
        // Finds the profile of the signed-in member and takes the display name by the app's own
        // rule. If no profile matches or it has no name, the text stays empty and the check for
        // "@" fails, so two empty names can never pass as equal.
        for (const QJsonValue& p : bed.serverRows(QStringLiteral("profiles")))
            if (p.toObject().value(QStringLiteral("id")).toString() == bed.userId())
                user = StaffAccess::fromAnswer(p.toObject()).displayName.value_or(QString());
        QVERIFY(user.contains(QLatin1Char('@')));  // this member has no full name
        for (const QJsonValue& v : stored)
            QCOMPARE(v.toObject().value(QStringLiteral("created_by_name")).toString(), user);
        // Kept for reprintMapsTheStoredReceipt, which compares the seller on each reprint with it.
        m_seller = user;
        QVERIFY(!m_seller.isEmpty());
    }

    void historyReadWholeAndFallback()
    {
        const QDateTime from = QDateTime::currentDateTime().addDays(-1);
        seedBusyDay(from);
        const Rows rows = runTask(ReceiptRows::list());
        QCOMPARE(rows.size(), 103);
        // The row count alone could hide an error at a page edge, where one receipt is read twice
        // and another is missed. Counting distinct ids rules that out.
        QSet<QString> ids;
        for (const Row& r : rows)
            ids.insert(r.value(QStringLiteral("id")).toString());
        QCOMPARE(ids.size(), 103);
        // Newest first. Equal times are allowed, because the seeded receipts share only three
        // moments and ties come in random order.
        for (qsizetype i = 1; i < rows.size(); ++i)
            QVERIFY(IsoTime::parse(rows[i - 1].value(QStringLiteral("created_at")).toString()) >=
                    IsoTime::parse(rows[i].value(QStringLiteral("created_at")).toString()));
        QVERIFY(rows.first().contains(QStringLiteral("created_by_name")));

        // A backend without the seller column answers 42703 once: the list is read again without it.
        DevBackend::Fault fault;
        fault.status = 400;
        fault.code = QStringLiteral("42703");
        fault.message = QStringLiteral("column sales_receipts.created_by_name does not exist");
        // The fault waits for the next request to this path, so it must be set just before the
        // list is read. 42703 is PostgreSQL's code for an undefined column.
        bed.backend().injectFault(QStringLiteral("/rest/v1/sales_receipts"), fault);
        const Rows again = runTask(ReceiptRows::list());
        QCOMPARE(again.size(), 103);
        // The absent key shows that the second request really left the column out. A plain repeat
        // of the first query would also return 103 rows, but with the seller in them.
        QVERIFY(!again.first().contains(QStringLiteral("created_by_name")));
        bed.backend().clearFaults();
    }

    void drawerFiguresMatchTheBackend()
    {
        // This moment is slightly later than the start used for seeding, since time has passed
        // between the two tests. The oldest seeded receipts lie 60 seconds after that start, which
        // leaves them room to fall inside this window.
        const QDateTime opened = QDateTime::currentDateTime().addDays(-1);
        const QString shiftId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The opening float stored here has to equal the 5000 given to breakdownFor below, or the
        // two breakdowns would differ by the float and not by anything under test.
        bed.backend().insertRows(bed.shopId(), QStringLiteral("shift_sessions"),
                                 QJsonArray{QJsonObject{{"id", shiftId}, {"opened_at", IsoTime::format(opened)},
                                                        {"opening_float", 5000}}});
        // The end lies a few seconds ahead, so receipts recorded moments ago are still inside the
        // window. Both calculations get this same value.
        const QDateTime closed = QDateTime::currentDateTime().addSecs(5);
        const CashBreakdown mine = runTask(DayCloseService::breakdownFor(opened, closed, 5000));
        const QJsonValue answer = runTask(BackendClient::shared()->rpc(
            QStringLiteral("close_shift_v1"),
            QJsonObject{{"p_shift_id", shiftId}, {"p_counted_cash", 0}, {"p_closed_at", IsoTime::format(closed)},
                        {"p_client_op_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}}));
        const CashBreakdown theirs = CashBreakdown::fromJson(answer.toObject().value(QStringLiteral("breakdown")).toObject());
        QCOMPARE(mine, theirs);
        // Two empty breakdowns would also be equal. Cash sales above zero show that the comparison
        // covered real receipts.
        QVERIFY(mine.cashSales > 0);

        // Tender totals over all receipts of the window, not only the first answer.
        const Rows all = runTask(ReceiptRows::list());
        const QList<TenderTotal> totals = runTask(DayCloseService::tenderTotals(opened, closed));
        int counted = 0;
        for (const TenderTotal& t : totals)
            counted += t.count;
        int expected = 0;
        // Each receipt adds one unless it is credit with nothing paid, since then no money changed
        // hands. Ten of the 103 are like that, which leaves 93. The credit sale with 3000 paid
        // still counts.
        for (const Row& r : all)
            expected += !(r.value(QStringLiteral("payment_type")).toString() == u"CREDIT" &&
                          RowValue::number(r.value(QStringLiteral("amount_paid"))) <= 0);
        QCOMPARE(counted, expected);
        QVERIFY(counted > kCap);
    }

    void reprintMapsTheStoredReceipt()
    {
        const Rows rows = runTask(ReceiptRows::list());
        const auto labels = ReceiptLabels::of(*lookupAppLocalizations(QStringLiteral("en")));
        for (const Row& r : rows) {
            const QString no = r.value(QStringLiteral("receipt_no")).toString();
            // Only the three real sales have lines and a known seller. The seeded receipts,
            // numbered from B000, were stored with an empty list of lines.
            if (!no.startsWith(QLatin1String("R-")))
                continue;
            const QList<ReceiptLine> lines = ReceiptRows::receiptLines(runTask(ReceiptRows::linesOf(r)));
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines.first().name, QStringLiteral("လက်ဖက်ရည် · Box"));
            // The 24 pieces come back as 2 packs of 12, and the pack label is joined to the item
            // name in the line above.
            QCOMPARE(lines.first().qty, 2.0);
            const ReceiptPdfInput in = ReceiptRows::reprintInput(r, lines, ShopProfile(), labels);
            QCOMPARE(in.soldBy.value_or(QString()), m_seller);
            QVERIFY(!in.dueDate);
            if (no == u"R-CREDIT")
                QCOMPARE(in.amountPaid.value_or(0), 3000.0);
        }
    }

    // A reprint from a card reads the receipt's lines once: the next reprint of that card reads
    // nothing. With two reprints running, whichever ends first clears the busy mark.
    void reprintsKeepLinesAndShareOneMark()
    {
        auto page = std::make_unique<ReceiptHistoryPage>();
        // The spy is connected before the page is shown, so a load that finishes early is still
        // counted. It stays valid because moving the unique_ptr does not move the page itself.
        QSignalSpy loaded(page.get(), &ReceiptHistoryPage::loadFinished);
        page = PageDriving::shown(std::move(page), QSize(1366, 768));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= 1, 20000);
        // reprint takes a row index, so both receipts are looked up by number. The indexes hold as
        // long as the list is not loaded again during the test.
        int cash = -1;
        int credit = -1;
        for (int i = 0; i < page->rows().size(); ++i) {
            const QString no = page->rows().at(i).value(QStringLiteral("receipt_no")).toString();
            if (no == u"R-CASH")
                cash = i;
            if (no == u"R-CREDIT")
                credit = i;
        }
        QVERIFY(cash >= 0 && credit >= 0);
        // Returns the print button of each output sheet still open. Overlays on their way out are
        // skipped, because otherwise the sheet of a finished reprint could be counted along with
        // the new one.
        const auto sheets = [&page] {
            QList<QPushButton*> open;
            for (ModalOverlay* o : page->findChildren<ModalOverlay*>())
                if (!o->isClosing())
                    if (auto* b = o->findChild<QPushButton*>(QStringLiteral("receiptShare.system")))
                        open.append(b);
            return open;
        };
        const auto readsOfLines = [this] { return bed.backend().requestCount(QStringLiteral("/rest/v1/sales_receipts")); };

        for (int round = 0; round < 2; ++round) {
            // The history list is read from the same path, so only the difference from this
            // starting count tells how many reads the reprint made: one in the first round, none
            // in the second.
            const int before = readsOfLines();
            QSignalSpy reprinted(page.get(), &ReceiptHistoryPage::reprintFinished);
            // The task is started but not waited for, because it stays suspended until a button on
            // the sheet is clicked, and the test has to make that click.
            QCoro::Task<> task = page->reprint(cash);
            QTRY_VERIFY_WITH_TIMEOUT(sheets().size() == 1, 10000);
            QCOMPARE(readsOfLines() - before, round == 0 ? 1 : 0);
            sheets().first()->click();
            QTRY_VERIFY_WITH_TIMEOUT(reprinted.size() == 1, 20000);
            QTest::qWait(300);
        }

        QCoro::Task<> first = page->reprint(cash);
        QTRY_VERIFY_WITH_TIMEOUT(sheets().size() == 1, 10000);
        QCoro::Task<> second = page->reprint(credit);
        QTRY_VERIFY_WITH_TIMEOUT(sheets().size() == 2, 10000);
        // There is one busy mark for the whole page, and the reprint started last has overwritten
        // it with its own receipt.
        QCOMPARE(page->reprintingId().value_or(QString()), page->rows().at(credit).value(QStringLiteral("id")).toString());
        QSignalSpy reprinted(page.get(), &ReceiptHistoryPage::reprintFinished);
        // The sheets in the order they opened: the first reprint's ends first.
        sheets().first()->click();
        QTRY_VERIFY_WITH_TIMEOUT(reprinted.size() == 1, 20000);
        // The mark is already empty although the credit receipt's sheet is still open.
        QVERIFY(!page->reprintingId());
        sheets().first()->click();
        QTRY_VERIFY_WITH_TIMEOUT(reprinted.size() == 2, 20000);
        QVERIFY(!page->reprintingId());
    }

    void historyPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("my") << QStringLiteral("my");
    }

    void historyPage()
    {
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        auto page = std::make_unique<ReceiptHistoryPage>();
        QSignalSpy loaded(page.get(), &ReceiptHistoryPage::loadFinished);
        page = PageDriving::shown(std::move(page), QSize(1366, 768));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= 1, 20000);
        QCOMPARE(page->rows().size(), 103);
        QTest::qWait(100);
        saveScreenshot(page.get(), QStringLiteral("receipt_history_") + language);

        // Spaces around the text and its letter case are ignored, so this finds only R-CREDIT. The
        // next search finds the same receipt by its customer's name, since no other receipt has a
        // customer.
        PageDriving::typeInto(page->searchBox(), QStringLiteral("  r-cr "));
        QCOMPARE(page->filtered().size(), 1);
        PageDriving::typeInto(page->searchBox(), QStringLiteral("daw"));
        QCOMPARE(page->filtered().size(), 1);
        PageDriving::typeInto(page->searchBox(), QStringLiteral("no such receipt"));
        QVERIFY(page->emptyState()->isVisible());
        saveScreenshot(page.get(), QStringLiteral("receipt_history_empty_") + language);
        PageDriving::typeInto(page->searchBox(), QStringLiteral("R-CREDIT"));
        QVERIFY(!page->emptyState()->isVisible());

        // A click on the card opens the detail with the lines folded to packs.
        QListView* list = page->listView();
        // The filter has left one card, so row 0 is R-CREDIT. The rectangle is in viewport
        // coordinates, which is why the click goes to the viewport and not to the list.
        const QRect first = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center() - QPoint(first.width() / 4, 0));
        ModalOverlay* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<ModalOverlay*>()) != nullptr, 10000);
        QTest::qWait(400);
        saveScreenshot(page.get(), QStringLiteral("receipt_detail_") + language);
        auto* reprint = dialog->findChild<QPushButton*>(QStringLiteral("detailReprint"));
        QVERIFY(reprint);
        QVERIFY(!reprint->icon().isNull());  // the print icon
        QSignalSpy reprinted(page.get(), &ReceiptHistoryPage::reprintFinished);
        // The service keeps the jobs of earlier reprints and of the first language's run, so the
        // check below is for one more than this number.
        const int jobs = m_print->jobs.size();
        reprint->click();
        // The output sheet comes up: print.
        QPushButton* system = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((system = page->findChild<QPushButton*>(QStringLiteral("receiptShare.system"))) != nullptr,
                                 10000);
        // The mark is set while the sheet waits for an answer and cleared only when the reprint
        // ends.
        QVERIFY(page->reprintingId().has_value());
        system->click();
        QTRY_VERIFY_WITH_TIMEOUT(reprinted.size() == 1, 20000);
        QCOMPARE(m_print->jobs.size(), jobs + 1);
        QCOMPARE(m_print->jobs.last(), QStringLiteral("receipt_R-CREDIT"));
        QVERIFY(!page->reprintingId());
    }

    // The refresh button's arrows stand out from the page behind them in either theme.
    void refreshIconReadsOnBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void refreshIconReadsOnBothThemes()
    {
        QFETCH(bool, dark);
        const AppThemeSettings theme = dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault();
        // The theme is set both in the notifier and on the application before the page is built,
        // so the page takes its colours from the theme under test from the start.
        appThemeNotifier().set(theme);
        AppTheme::from(theme).applyTo(*qApp, AppFontSize::medium);
        auto page = std::make_unique<ReceiptHistoryPage>();
        QSignalSpy loaded(page.get(), &ReceiptHistoryPage::loadFinished);
        page = PageDriving::shown(std::move(page), QSize(1366, 768));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= 1, 20000);
        const QImage button = page->refreshButton()->grab().toImage();
        // Relative luminance from 0 for black to 1 for white: each channel is turned from sRGB to
        // linear light, then weighted by how strongly the eye sees it.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // A pixel near the corner stands for the background, as the arrows do not reach that far.
        const double back = luminance(button.pixelColor(1, 1));
        double best = 1;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x) {
                const double l = luminance(button.pixelColor(x, y));
                // Contrast ratio of this pixel to the background, lighter over darker: 1 for equal
                // colours, 21 for black on white. The best pixel is kept, because the edges of the
                // arrows are blended with the background and would score lower.
                best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
            }
        // On a white background some pixel must have a luminance of 0.30 or less (1.05 / 0.35 =
        // 3). On a black one it must reach 0.10 (0.15 / 0.05 = 3).
        QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
        saveScreenshot(page.get(), QStringLiteral("receipt_history_%1").arg(dark ? "dark" : "light"));
        // The page goes first, so the return to the light theme below does not have to restyle it.
        // The theme is global to the application and would otherwise stay dark.
        page.reset();
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }
};

TOLVANE_TEST_MAIN(TstReceiptHistory)
#include "tst_receipt_history.moc"
