// The sales report: which sale movements are listed and what the returns take back (tables of
// small cases), a month read whole against a stand-in that cuts answers at 500 rows and hands
// out ties at random, overlapping loads where only the newest one sets what is shown, and the
// page driven and photographed for the admin, a staff member and an empty range.

#include "core/theme/app_theme.h"
#include "data/db.h"
#include "data/local_query.h"
#include "data/paged_reader.h"
#include "features/reports/sales_line_model.h"
#include "features/reports/sales_report_page.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "shop/reports/sales_report_figures.h"
#include "shop/reports/sales_report_service.h"
#include "support/offline_writes_bed.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/test_support.h"
#include "widgets/card_list_view.h"
#include "widgets/count_up_text.h"
#include "widgets/empty_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>

// QTest keeps table cells as QVariant, so the filter type has to be known to Qt's meta-type system
// before addColumn and QFETCH can carry it. The macro must stand at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(SalesReportFilter)

namespace {

constexpr int kCap = 500;

// Builds a row that is listed by default: direction OUT and not reversed. Keys in extra are
// inserted last and replace the defaults, so a case names only the field it is about, such as
// {"is_reversed", "TRUE"}.
Row saleLine(const char* id, QJsonObject item, double qty, double total, double profit, QJsonObject extra = {})
{
    Row r{{"id", id}, {"qty", qty}, {"line_total", total}, {"profit_amount", profit}, {"direction", "OUT"},
          {"is_reversed", false}, {"items", item}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// The nested item as it sits under a sale row's "items" key. Keys left out by the caller are
// present but empty, which is not the same as the item being missing; the last two rows of
// keptLines_data cover that.
QJsonObject item(const char* name, const char* category, const char* sub = "", const char* barcode = "")
{
    return {{"name_mm", name}, {"category", category}, {"sub_category", sub}, {"barcode", barcode}};
}

// saleId is matched against a sale row's "id". An id found in none of the rows stands for a sale
// made before the window.
Row saleReturn(const char* saleId, double qty, double refund)
{
    return {{"sale_movement_id", saleId}, {"qty", qty}, {"refund_amount", refund}};
}

// "ALL" means no category filter. For sub, nullopt and a present but empty string both mean no
// filter; the table checks the empty one.
SalesReportFilter filterOf(const char* category, const char* search = "", std::optional<QString> sub = std::nullopt)
{
    SalesReportFilter f;
    f.category = QString::fromUtf8(category);
    f.search = QString::fromUtf8(search);
    f.subCategory = std::move(sub);
    return f;
}

// What one seeded sale line is worth, kept beside the stand-in's copy.
struct SeededLine {
    qint64 total = 0;
    qint64 profit = 0;
    double qty = 0;
};

}  // namespace

// The shop is seeded once in initTestCase and shared by the tests that read it, so they must not
// write to it. The expected totals are added up while the rows are built, apart from the code
// under test. The table tests call the figure math directly on small rows and need none of the
// seeded data.
class TstSalesReport : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(kCap)};
    // The window runs from 30 days ago to yesterday, both ends included, which makes 30 days.
    QDate first;
    QDate last;
    // This day and oneEachDay lie 40 and 45 days back, outside the window, so their receipts do
    // not enter cashTotal, kbzTotal or the counts.
    QDate cashOnlyDay;
    QDate oneEachDay;
    QHash<QString, SeededLine> seeded;  // in-window sale lines by id
    // Holds the sum of the sale lines first, then has the refunds taken off at the end of
    // initTestCase; it is final only after that. expectedProfit goes the same way, while
    // expectedQty is never lowered.
    qint64 expectedRevenue = 0;
    qint64 expectedProfit = 0;
    double expectedQty = 0;
    // Receipt totals by tender, with returns not taken off, because the split by payment method
    // counts receipts as rung up.
    qint64 cashTotal = 0, kbzTotal = 0;
    int cashCount = 0, kbzCount = 0;

    QStringList idsOf(const QString& table)
    {
        QStringList ids;
        for (const QJsonValue v : bed.serverRows(table))
            ids << RowValue::text(v.toObject().value(QStringLiteral("id")));
        return ids;
    }

    // Opens the page, lets its own first load end and only then sets the range, so the two loads
    // never overlap and the next loadFinished belongs to the range asked for. On a timeout it
    // warns and still returns the page, and the caller's checks then fail on the figures.
    std::unique_ptr<SalesReportPage> openPage(bool admin, const DateRange& range)
    {
        auto page = std::make_unique<SalesReportPage>(admin);
        // The spy is made before the page is shown because the first load may end while it is
        // being shown. That is why the wait is skipped when a signal is already recorded.
        QSignalSpy first(page.get(), &SalesReportPage::loadFinished);
        page = PageDriving::shown(std::move(page), QSize(420, 860));
        if (first.isEmpty())
            first.wait(30000);
        // A fresh spy, so the signal of the opening load cannot be taken for the end of the
        // range's load.
        QSignalSpy done(page.get(), &SalesReportPage::loadFinished);
        page->setRange(range);
        if (!done.wait(60000))
            qWarning("sales report load did not finish");
        return page;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        PagedReader::setPageSize(kCap);
        Db::setLocalRunner(localQueryRunner());
        bed.freshShop();
        OfflineWritesBed::goOnline();
        // Today is read once and all the days are derived from it, so a run that passes midnight
        // still seeds and reads the same days.
        const QDate today = QDate::currentDate();
        first = today.addDays(-30);
        last = today.addDays(-1);
        cashOnlyDay = today.addDays(-40);

        QJsonArray items;
        // Coke and Cocoa both contain "co" while only Coke contains "coke"; newestLoadWins tells
        // its two loads apart by that.
        const char* names[] = {"Coke", "Cocoa", "Rice", "လက်ဖက်ရည်", "Soap"};
        const char* categories[] = {"Drinks", "Drinks", "Food", "Drinks", "Home"};
        for (int i = 0; i < 5; ++i)
            items.append(QJsonObject{{"name_mm", names[i]}, {"category", categories[i]}, {"sub_category", i < 2 ? "Cold" : ""},
                                     {"barcode", QStringLiteral("885000%1").arg(i)}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"), items);
        // Which id belongs to which name does not matter to the sums: the lines go round the five
        // items evenly, 500 of the 2,500 to each.
        const QStringList itemIds = idsOf(QStringLiteral("items"));
        QCOMPARE(itemIds.size(), 5);

        // 1,100 receipts over the 30 days, cash and KBZPay, holding 2,500 sale lines; every line
        // of a receipt shares its time (ties on moved_at).
        QJsonArray receipts;
        QJsonArray lines;
        int lineNo = 0;
        for (int r = 0; r < 1100; ++r) {
            // r % 30 picks the day and r / 30 the minute after 08:00. Receipt 31 falls on the
            // second day at 08:01; the last one, 1099, on the twentieth day at 08:36. All stay
            // inside the window.
            const QDateTime at = first.addDays(r % 30).startOfDay().addSecs(8 * 3600 + (r / 30) * 60);
            const QString atText = IsoTime::format(at);
            const int count = r < 300 ? 3 : 2;  // 300 * 3 + 800 * 2 = 2,500
            qint64 receiptTotal = 0;
            for (int l = 0; l < count; ++l, ++lineNo) {
                const double qty = 1 + lineNo % 4;
                const qint64 total = qint64(qty) * (200 + 50 * (lineNo % 7));
                const qint64 profit = qint64(qty) * 40;
                receiptTotal += total;
                // One line in 50 has an empty direction and must still count as a sale. Lines of
                // KBZPay receipts carry a null payment_type, so the split by payment method cannot
                // be had from the lines.
                lines.append(QJsonObject{{"item_id", itemIds[lineNo % 5]}, {"direction", lineNo % 50 == 0 ? "" : "OUT"},
                                         {"reason", "SALE"}, {"qty", qty}, {"unit_price", double(total) / qty},
                                         {"line_total", double(total)}, {"profit_amount", double(profit)},
                                         {"is_reversed", false}, {"moved_at", atText},
                                         {"payment_type", r % 3 == 0 ? QJsonValue() : QJsonValue("CASH")}});
                expectedRevenue += total;
                expectedProfit += profit;
                expectedQty += qty;
            }
            // Every third receipt from 0 on is KBZPay: 367 of the 1,100, against 733 in cash. Both
            // have payment_type CASH, and only tender tells them apart.
            const bool kbz = r % 3 == 0;
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("M-%1").arg(r)}, {"payment_type", "CASH"},
                                        {"tender", kbz ? "KBZPAY" : "CASH"}, {"total", double(receiptTotal)},
                                        {"created_at", atText}, {"lines", QJsonArray()}});
            (kbz ? kbzTotal : cashTotal) += receiptTotal;
            (kbz ? kbzCount : cashCount) += 1;
        }
        // Not listed: reversed (as text), a reversal's note, stock coming in.
        const QString inWindow = IsoTime::format(first.startOfDay().addSecs(9 * 3600));
        // The totals of these three rows are far above any real line's, so one that slipped into
        // the figures would show at once. The indexing loop below also knows them by that size.
        lines.append(QJsonObject{{"item_id", itemIds[0]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1}, {"line_total", 99999},
                                 {"is_reversed", "true"}, {"moved_at", inWindow}});
        lines.append(QJsonObject{{"item_id", itemIds[0]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1}, {"line_total", 88888},
                                 {"note", "Reverse of 12"}, {"moved_at", inWindow}});
        lines.append(QJsonObject{{"item_id", itemIds[0]}, {"direction", "IN"}, {"reason", "SALE"}, {"qty", 1}, {"line_total", 77777},
                                 {"moved_at", inWindow}});
        // 200 sales before the range, whose returns fall inside it.
        const QString before = IsoTime::format(first.addDays(-3).startOfDay().addSecs(10 * 3600));
        // The note "old" is how the indexing loop finds these rows again. Their time is three days
        // before the window, so a read of the window does not return them and their refunds have
        // no sale to be set against.
        for (int i = 0; i < 200; ++i)
            lines.append(QJsonObject{{"item_id", itemIds[i % 5]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 2},
                                     {"line_total", 1000}, {"profit_amount", 300}, {"moved_at", before}, {"note", "old"}});
        // A day with cash receipts only.
        for (int i = 0; i < 3; ++i)
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("C-%1").arg(i)}, {"payment_type", "CASH"}, {"tender", "CASH"},
                                        {"total", 500}, {"created_at", IsoTime::format(cashOnlyDay.startOfDay().addSecs(9 * 3600))},
                                        {"lines", QJsonArray()}});
        // A day with one cash and one KBZPay receipt.
        oneEachDay = today.addDays(-45);
        // Both receipts get the same total and a count of one, so the two tender rows must show
        // the same count text.
        for (const char* tender : {"CASH", "KBZPAY"})
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("E-%1").arg(QLatin1String(tender))}, {"payment_type", "CASH"},
                                        {"tender", tender}, {"total", 700},
                                        {"created_at", IsoTime::format(oneEachDay.startOfDay().addSecs(9 * 3600))},
                                        {"lines", QJsonArray()}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), lines);
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_receipts"), receipts);

        // Index the stand-in's copy: in-window sold lines and the older ones.
        QStringList oldSales;
        QList<QString> listedIds;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("stock_movements"))) {
            const QJsonObject o = v.toObject();
            const QString id = RowValue::text(o.value(QStringLiteral("id")));
            // This check has to come before the one on size: an old sale's 1,000 is below 50,000
            // and would otherwise be indexed as a sale of the window.
            if (o.value(QStringLiteral("note")).toString() == u"old") {
                oldSales << id;
                continue;
            }
            // Drops the three rows that must not be listed (99,999, 88,888 and 77,777). Seeded
            // sales stay at 2,000 or less, so none of them is lost here.
            if (o.value(QStringLiteral("line_total")).toDouble() > 50000)
                continue;
            seeded.insert(id, SeededLine{qint64(o.value(QStringLiteral("line_total")).toDouble()),
                                         qint64(o.value(QStringLiteral("profit_amount")).toDouble()),
                                         o.value(QStringLiteral("qty")).toDouble()});
            listedIds << id;
        }
        // Checked before the returns are built, because the code below indexes both lists by
        // position and would run past the end if rows were missing.
        QCOMPARE(seeded.size(), 2500);
        QCOMPARE(oldSales.size(), 200);
        std::sort(listedIds.begin(), listedIds.end());

        // 1,200 returns in the window: 1,000 of one piece of an in-window sale (its profit per
        // piece is 40), 200 of an older sale (the whole refund comes off the profit too).
        QJsonArray returns;
        for (int i = 0; i < 1200; ++i) {
            const QString at = IsoTime::format(first.addDays(i % 30).startOfDay().addSecs(15 * 3600));
            const bool old = i >= 1000;
            // The step of two picks 1,000 different sales, positions 0 to 1998 of 2,500. Each gets
            // at most one return of one piece, so no sale has more returned than it sold.
            const QString sale = old ? oldSales[i - 1000] : listedIds[i * 2];
            const double refund = old ? 500 : 100;
            returns.append(QJsonObject{{"sale_movement_id", sale}, {"qty", 1}, {"refund_amount", refund}, {"returned_at", at}});
            expectedRevenue -= qint64(refund);
            // A window sale gives back its profit for one piece: 3 pieces with a profit of 120
            // lose 120 / 3 = 40. In all, the returns take 200,000 off revenue (1,000 x 100 + 200 x
            // 500) and 140,000 off profit (1,000 x 40 + 200 x 500).
            expectedProfit -= old ? qint64(refund) : 40;
        }
        bed.backend().insertRows(bed.shopId(), QStringLiteral("sales_returns"), returns);
    }

    // Runs after each test, failed or not, so a fault or a language set by one test does not reach
    // the next. The digits setting is not restored here; the test that changes it puts it back
    // itself.
    void cleanup()
    {
        bed.backend().clearFaults();
        OfflineWritesBed::goOnline();
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // Most rows change one field or one filter of the same tea line, so a failing row points at a
    // single rule. The column names must match the names in keptLines' QFETCH calls.
    void keptLines_data()
    {
        QTest::addColumn<Row>("line");
        QTest::addColumn<SalesReportFilter>("filter");
        QTest::addColumn<bool>("listed");
        const QJsonObject tea = item("Green Tea", "Drinks", "Hot", "8850001");
        QTest::newRow("empty direction is a sale") << saleLine("1", tea, 1, 100, 10, {{"direction", ""}}) << filterOf("ALL") << true;
        QTest::newRow("missing direction is a sale") << saleLine("1", tea, 1, 100, 10, {{"direction", QJsonValue()}}) << filterOf("ALL") << true;
        QTest::newRow("lower-case out") << saleLine("1", tea, 1, 100, 10, {{"direction", "out"}}) << filterOf("ALL") << true;
        QTest::newRow("IN is not") << saleLine("1", tea, 1, 100, 10, {{"direction", "IN"}}) << filterOf("ALL") << false;
        QTest::newRow("reversed as text") << saleLine("1", tea, 1, 100, 10, {{"is_reversed", "TRUE"}}) << filterOf("ALL") << false;
        QTest::newRow("reversed as bool") << saleLine("1", tea, 1, 100, 10, {{"is_reversed", true}}) << filterOf("ALL") << false;
        QTest::newRow("note of a reversal") << saleLine("1", tea, 1, 100, 10, {{"note", "Reverse of 77"}}) << filterOf("ALL") << false;
        // The reversal's note counts only at the start of the text; the same words further in
        // leave the sale listed.
        QTest::newRow("note mentioning it later") << saleLine("1", tea, 1, 100, 10, {{"note", "not a Reverse of"}}) << filterOf("ALL") << true;
        // The search text is trimmed and compared without case. The category filter, three rows
        // down, is neither: "drinks" and "Drinks " both match nothing.
        QTest::newRow("search in category, any case") << saleLine("1", tea, 1, 100, 10) << filterOf("ALL", "  dRINK ") << true;
        QTest::newRow("search in sub-category") << saleLine("1", tea, 1, 100, 10) << filterOf("ALL", "hot") << true;
        QTest::newRow("barcode is not searched") << saleLine("1", tea, 1, 100, 10) << filterOf("ALL", "8850001") << false;
        QTest::newRow("category exact") << saleLine("1", tea, 1, 100, 10) << filterOf("Drinks") << true;
        QTest::newRow("category differs in case") << saleLine("1", tea, 1, 100, 10) << filterOf("drinks") << false;
        QTest::newRow("category with a trailing space") << saleLine("1", tea, 1, 100, 10) << filterOf("Drinks ") << false;
        QTest::newRow("sub-category exact") << saleLine("1", tea, 1, 100, 10) << filterOf("ALL", "", QStringLiteral("Hot")) << true;
        QTest::newRow("other sub-category") << saleLine("1", tea, 1, 100, 10) << filterOf("ALL", "", QStringLiteral("Cold")) << false;
        QTest::newRow("empty sub-category is none") << saleLine("1", tea, 1, 100, 10) << filterOf("ALL", "", QString()) << true;
        // "items" holds text instead of an object, and direction and is_reversed are absent. The
        // line is still listed, so a sale whose item cannot be read does not vanish from the
        // totals.
        QTest::newRow("item missing, no filter") << Row{{"id", "1"}, {"qty", 1}, {"line_total", 5}, {"items", "x"}} << filterOf("ALL") << true;
        // A missing item has no text to search in, so any search drops the line.
        QTest::newRow("item missing, searched") << Row{{"id", "1"}, {"qty", 1}, {"line_total", 5}} << filterOf("ALL", "a") << false;
    }
    void keptLines()
    {
        QFETCH(Row, line);
        QFETCH(SalesReportFilter, filter);
        QFETCH(bool, listed);
        const SalesReportFigures f = SalesReportFigureMath::compute(Rows{line}, {}, filter);
        QCOMPARE(f.transactions(), listed ? 1 : 0);
        // An unlisted line must also add nothing to revenue; the count alone would not show that.
        QCOMPARE(f.revenue, listed ? qint64(std::llround(RowValue::number(line.value(QStringLiteral("line_total"))))) : 0);
    }

    // The expected values are what is left after the returns. Quantity stays that of the listed
    // lines, as returned pieces are not taken off it.
    void returns_data()
    {
        QTest::addColumn<Rows>("lines");
        QTest::addColumn<Rows>("returns");
        QTest::addColumn<SalesReportFilter>("filter");
        QTest::addColumn<qint64>("revenue");
        QTest::addColumn<qint64>("profit");
        QTest::addColumn<double>("qty");
        // A piece of this sale is worth 1,000 in revenue and 200 in profit (800 / 4), the base for
        // the cases that use it.
        const Rows four{saleLine("s4", item("Tea", "Drinks"), 4, 4000, 800)};
        QTest::newRow("1 of 4 pieces: a quarter of the profit, the refund off revenue, qty stays")
            << four << Rows{saleReturn("s4", 1, 1000)} << filterOf("ALL") << qint64(3000) << qint64(600) << 4.0;
        // With no sale row there is no profit per piece to work from, so the refund comes off both
        // figures: 4,000 - 700 = 3,300 and 800 - 700 = 100. No category is known either, so the
        // filter cannot exclude it.
        QTest::newRow("sale before the window: whole refund, whatever the filter")
            << four << Rows{saleReturn("gone", 1, 700)} << filterOf("Drinks") << qint64(3300) << qint64(100) << 4.0;
        // The tea sale was read and then filtered out, which differs from a sale not found: its
        // return is dropped with it, and only the rice line's 500 and 50 remain.
        QTest::newRow("sale fails the category filter: nothing")
            << Rows{saleLine("s4", item("Tea", "Drinks"), 4, 4000, 800), saleLine("f1", item("Rice", "Food"), 1, 500, 50)}
            << Rows{saleReturn("s4", 1, 1000)} << filterOf("Food") << qint64(500) << qint64(50) << 1.0;
        QTest::newRow("sale fails the search: nothing")
            << four << Rows{saleReturn("s4", 1, 1000)} << filterOf("ALL", "rice") << qint64(0) << qint64(0) << 0.0;
        // The reversed sale is not listed but was read, so its profit per piece is known: 4,000 -
        // 450 = 3,550 and 800 - 90 / 2 = 755.
        QTest::newRow("sale read but not listed (reversed) still counts")
            << Rows{saleLine("s4", item("Tea", "Drinks"), 4, 4000, 800), saleLine("r", item("Tea", "Drinks"), 2, 900, 90, {{"is_reversed", "true"}})}
            << Rows{saleReturn("r", 1, 450)} << filterOf("ALL") << qint64(3550) << qint64(755) << 4.0;
        // Quantity 0 allows no division into pieces, so the refund itself comes off the profit:
        // 600 - 250 = 350.
        QTest::newRow("sale of quantity 0: the refund off the profit")
            << Rows{saleLine("z", item("Tea", "Drinks"), 0, 1000, 600)} << Rows{saleReturn("z", 1, 250)} << filterOf("ALL")
            << qint64(750) << qint64(350) << 0.0;
        QTest::newRow("revenue below 0 shows 0")
            << four << Rows{saleReturn("gone", 1, 9000)} << filterOf("ALL") << qint64(0) << qint64(0) << 4.0;
        QTest::newRow("sold below cost shows a profit of 0")
            << Rows{saleLine("n", item("Tea", "Drinks"), 1, 100, -40)} << Rows{} << filterOf("ALL") << qint64(100) << qint64(0) << 1.0;
        // The sale's id is the number 7 and the return names it as text "7"; they must still meet.
        // The quantity is a Burmese 2, so one piece takes half the profit: 200 - 100 = 100.
        // Revenue is 1,000 - 500.
        QTest::newRow("numbers as typed text")
            << Rows{Row{{"id", 7}, {"qty", "၂"}, {"line_total", "1,000"}, {"profit_amount", "200"}, {"items", item("Tea", "Drinks")}}}
            << Rows{Row{{"sale_movement_id", "7"}, {"qty", "1"}, {"refund_amount", "500"}}} << filterOf("ALL") << qint64(500)
            << qint64(100) << 2.0;
    }
    void returns()
    {
        QFETCH(Rows, lines);
        QFETCH(Rows, returns);
        QFETCH(SalesReportFilter, filter);
        QFETCH(qint64, revenue);
        QFETCH(qint64, profit);
        QFETCH(double, qty);
        const SalesReportFigures f = SalesReportFigureMath::compute(lines, returns, filter);
        QCOMPARE(f.revenue, revenue);
        QCOMPARE(f.profit, profit);
        QCOMPARE(f.quantity, qty);
        // The listed lines' own sums, less what the returns took, are the totals shown.
        qint64 listedRevenue = 0, listedProfit = 0;
        for (const Row& line : f.lines) {
            listedRevenue += std::llround(RowValue::number(line.value(QStringLiteral("line_total"))));
            listedProfit += std::llround(RowValue::number(line.value(QStringLiteral("profit_amount"))));
        }
        // The figures before returns are plain sums without the floor of 0: for the sale below
        // cost, profitBeforeReturns is -40 while profit shows 0.
        QCOMPARE(f.revenueBeforeReturns, listedRevenue);
        QCOMPARE(f.profitBeforeReturns, listedProfit);
        // This holds even where the total was raised to 0. With 4,000 sold and 9,000 refunded,
        // revenueReturned() must give 4,000, the amount that leads to the 0 shown, and not the
        // refund.
        QCOMPARE(f.revenueBeforeReturns - f.revenueReturned(), f.revenue);
        QCOMPARE(f.profitBeforeReturns - f.profitReturned(), f.profit);
    }

    // An amount whole kyat cannot hold fails the figures; it never stands as a number.
    void amountPastWholeKyatFails_data()
    {
        QTest::addColumn<Rows>("lines");
        QTest::addColumn<Rows>("returns");
        QTest::newRow("line total") << Rows{saleLine("a", item("Tea", "Drinks"), 1, 1e300, 1)} << Rows{};
        // 1e17 still fits a qint64 but lies past 2^53, from where a double no longer holds each
        // whole number. The limit is therefore tighter than integer overflow.
        QTest::newRow("profit past 2^53") << Rows{saleLine("a", item("Tea", "Drinks"), 1, 100, 1e17)} << Rows{};
        // The refund is negative, so the limit is shown to apply on both sides of 0.
        QTest::newRow("refund") << Rows{saleLine("s", item("Tea", "Drinks"), 1, 100, 10)} << Rows{saleReturn("s", 1, -1e300)};
    }
    void amountPastWholeKyatFails()
    {
        QFETCH(Rows, lines);
        QFETCH(Rows, returns);
        // failureOf hands back what compute threw; the pointer is null if it returned normally,
        // which the next check turns into a failure.
        const std::exception_ptr failure
            = failureOf([&] { SalesReportFigureMath::compute(lines, returns, SalesReportFilter{}); });
        QVERIFY(failure);
        QVERIFY2(failureText(failure).contains(QStringLiteral("too large to count in kyat")), qPrintable(failureText(failure)));
    }

    void lineSubtitles()
    {
        // Category empty, barcode only blanks and no payment_type: each has its own fallback,
        // checked below as "-", no line at all, and CASH.
        const Row line{{"qty", 2}, {"unit_price", 1500}, {"line_total", 3000}, {"profit_amount", 400},
                       {"items", item("Tea", "", "Hot", "  ")}};
        QCOMPARE(SalesLineModel::titleOf(line), QStringLiteral("Tea"));
        QCOMPARE(SalesLineModel::titleOf(Row{}), QStringLiteral("-"));
        const QStringList admin = SalesLineModel::subtitleOf(line, true);
        QCOMPARE(admin.size(), 4);  // no barcode line for a blank barcode
        QCOMPARE(admin[0], QStringLiteral("- / Hot"));
        QVERIFY(admin[2].startsWith(QStringLiteral("Sales: ")) && admin[2].contains(QStringLiteral(" | Profit: ")));
        QCOMPARE(admin[3], QStringLiteral("Payment: CASH"));
        // Index 2 is the amounts line for staff as well; it stays in place and loses only its
        // profit part.
        QVERIFY(!SalesLineModel::subtitleOf(line, false)[2].contains(QStringLiteral("Profit")));
        Row coded = line;
        // insert replaces the item of the copied row. The barcode is given with blanks around it
        // and must be shown trimmed.
        coded.insert(QStringLiteral("items"), item("Tea", "Drinks", "", " 885 "));
        coded.insert(QStringLiteral("payment_type"), QStringLiteral("CREDIT"));
        const QStringList staff = SalesLineModel::subtitleOf(coded, false);
        QCOMPARE(staff[1], QStringLiteral("Barcode: 885"));
        QCOMPARE(staff.last(), QStringLiteral("Payment: CREDIT"));
    }

    // 2,500 lines and 1,200 returns read in pages of 500 while ties come back at random.
    void monthIsReadWhole()
    {
        const SalesReportRead read = runTask(SalesReportService::read(first, last));
        QCOMPARE(read.returns.size(), 1200);
        const SalesReportFigures f = SalesReportFigureMath::compute(read.saleRows, read.returns, SalesReportFilter{});
        // The ids are gathered as a set because the count alone could mislead: one line read twice
        // and another missed at a page border would still make 2,500.
        QSet<QString> ids;
        for (const Row& r : f.lines)
            ids.insert(RowValue::text(r.value(QStringLiteral("id"))));
        QCOMPARE(f.lines.size(), 2500);
        QCOMPARE(ids.size(), 2500);
        QCOMPARE(ids, QSet<QString>(seeded.keyBegin(), seeded.keyEnd()));
        QCOMPARE(f.revenue, expectedRevenue);
        QCOMPARE(f.profit, expectedProfit);
        // Exact comparison of doubles is fine here, since the quantities are small whole numbers.
        // The 1,200 returned pieces are not taken off.
        QCOMPARE(f.quantity, expectedQty);
        // The tender split holds every receipt of the window, larger amount first.
        QCOMPARE(read.tenders.size(), 2);
        QCOMPARE(read.tenders[0].count + read.tenders[1].count, 1100);
        // The expected order is worked out from the seeded totals instead of being fixed, so
        // changing the seed does not break the check.
        const bool cashFirst = cashTotal >= kbzTotal;
        QCOMPARE(read.tenders[0].tender.wire(), cashFirst ? QStringLiteral("CASH") : QStringLiteral("KBZPAY"));
        QCOMPARE(qint64(read.tenders[0].amount), cashFirst ? cashTotal : kbzTotal);
        QCOMPARE(read.tenders[0].count, cashFirst ? cashCount : kbzCount);
        QCOMPARE(qint64(read.tenders[1].amount), cashFirst ? kbzTotal : cashTotal);
        QVERIFY(read.tenders[0].amount >= read.tenders[1].amount);
    }

    // The page over the same month, for the admin and for a staff member; an empty range.
    void pageShowsTheMonth()
    {
        auto page = openPage(true, DateRange{first, last});
        QVERIFY(!page->isLoading());
        QCOMPARE(page->lineModel()->rowCount(), 2500);
        QCOMPARE(page->figures().revenue, expectedRevenue);
        QVERIFY(page->tenderSection()->isVisibleTo(page.get()));
        QCOMPARE(page->tenderSection()->findChildren<QLabel*>(QStringLiteral("tenderName")).size(), 2);
        QVERIFY(page->profitCard()->isVisibleTo(page.get()));
        QVERIFY(page->pdfButton()->isEnabled());
        // Cards are for reading only: the item flags must not include selection.
        QCOMPARE(page->list()->model()->index(0, 0).flags() & Qt::ItemIsSelectable, Qt::ItemFlags());
        const QString count = page->tenderSection()->findChildren<QLabel*>(QStringLiteral("tenderCount")).first()->text();
        QVERIFY2(count.endsWith(QLatin1String(" sales")), qPrintable(count));
        // The summary numbers count up to their value, so reading value() straight after the load
        // could catch one on its way.
        QTest::qWait(800);  // the counters settle
        QCOMPARE(page->summaryValues()[1]->value(), double(expectedRevenue));
        // The returns stand on their own line: the listed sales less them give the total.
        const SalesReportFigures& f = page->figures();
        QVERIFY(f.revenueReturned() > 0);
        QVERIFY(page->returnsNote()->isVisibleTo(page.get()));
        // The note must hold both the sum before returns and the refunds as a negative amount, so
        // a reader can add the two and reach the revenue on the card.
        QVERIFY2(page->returnsNote()->text().contains(F::mmk(double(f.revenueBeforeReturns))) &&
                     page->returnsNote()->text().contains(F::mmk(double(-f.revenueReturned()))),
                 qPrintable(page->returnsNote()->text()));
        savePageShots(page.get(), QStringLiteral("sales_report_admin"));

        auto staff = openPage(false, DateRange{first, last});
        QCOMPARE(staff->figures().transactions(), 2500);
        QCOMPARE(staff->figures().revenue, expectedRevenue);
        QVERIFY(!staff->profitCard()->isVisibleTo(staff.get()));
        // Hiding the profit card is not enough for staff: the lines on each sale card come from
        // the model and must leave profit out too.
        QVERIFY(!staff->lineModel()->data(staff->lineModel()->index(0, 0), CardRoles::SubtitleRole).toStringList().join(' ').contains(
            QStringLiteral("Profit")));
        QTest::qWait(800);  // the counters settle
        savePageShots(staff.get(), QStringLiteral("sales_report_staff"));

        // One tender only: no "By payment method"; no lines: the empty state and no PDF.
        auto cashDay = openPage(true, DateRange{cashOnlyDay, cashOnlyDay});
        // This day has receipts but no stock movements. The tender split is read from receipts and
        // the list from movements, so one tender is known while the list is empty.
        QVERIFY(!cashDay->tenderSection()->isVisibleTo(cashDay.get()));
        QCOMPARE(cashDay->tenders().size(), 1);
        QVERIFY(cashDay->emptyState()->isVisibleTo(cashDay.get()));
        QCOMPARE(cashDay->emptyState()->title(), QStringLiteral("No sales found"));
        QVERIFY(!cashDay->pdfButton()->isEnabled());
        savePageShots(cashDay.get(), QStringLiteral("sales_report_empty"));
    }

    // A tender's count of one reads in the digits the member chose, in Myanmar too.
    void tenderCountFollowsTheDigits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("burmeseDigits");
        QTest::addColumn<QString>("count");
        QTest::newRow("en") << "en" << false << "1 sale";
        QTest::newRow("my") << "my" << false << "အရောင်း 1 ခု";
        QTest::newRow("my digits") << "my" << true << "အရောင်း ၁ ခု";
    }
    void tenderCountFollowsTheDigits()
    {
        QFETCH(QString, language);
        QFETCH(bool, burmeseDigits);
        QFETCH(QString, count);
        PageDriving::setLanguage(language);
        // Set before the page is opened, because the count texts are made as it loads. The setting
        // is global to the process.
        F::setBurmeseDigits(burmeseDigits);
        auto page = openPage(true, DateRange{oneEachDay, oneEachDay});
        QStringList counts;
        for (QLabel* label : page->tenderSection()->findChildren<QLabel*>(QStringLiteral("tenderCount")))
            counts << label->text();
        // Restored before the comparisons: a failed QCOMPARE returns from the function at once and
        // would leave Burmese digits on for the tests after it.
        F::setBurmeseDigits(false);
        QCOMPARE(page->tenders().size(), 2);
        QCOMPARE(counts, (QStringList{count, count}));
    }

    // "co" is typed and its read is held back; "coke" follows and ends first. The older load
    // ends last and changes nothing; the loading flag ends with the newest load.
    void newestLoadWins()
    {
        auto page = openPage(true, DateRange{first, last});
        DevBackend::Fault slow;
        slow.delayMs = 2500;
        bed.backend().injectFault(QStringLiteral("/rest/v1/stock_movements"), slow);
        // The spy and the cleared request list both start after openPage, so only the two loads
        // begun by the typing below are counted.
        QSignalSpy done(page.get(), &SalesReportPage::loadFinished);
        bed.backend().clearRequests();
        page->searchField()->setText(QStringLiteral("co"));
        // Lets the event loop run so that the "co" load really starts and sends its slowed read
        // before the text changes. Without it there might be only one load.
        QTest::qWait(100);
        QVERIFY(page->isLoading());
        page->searchField()->setText(QStringLiteral("coke"));
        QVERIFY(done.wait(60000));
        QVERIFY(!page->isLoading());
        const int cokeLines = page->figures().transactions();
        const qint64 cokeRevenue = page->figures().revenue;
        // Coke has 500 of the 2,500 lines and Coke with Cocoa 1,000, so a count under 1,000 rules
        // out the result of "co".
        QVERIFY(cokeLines > 0 && cokeLines < 1000);  // Coke alone, not Cocoa too
        for (const Row& r : page->figures().lines)
            QCOMPARE(SalesReportFigureMath::itemOf(r).value(QStringLiteral("name_mm")).toString(), QStringLiteral("Coke"));
        // The held-back "co" load reads its last page (six pages of 500 for each load), then
        // ends having set nothing.
        const auto movementReads = [this] {
            int n = 0;
            for (const DevBackend::RecordedRequest& r : bed.backend().requests())
                n += r.path.contains(QLatin1String("/stock_movements")) ? 1 : 0;
            return n;
        };
        // Twelve reads are two loads of six pages. Waiting for them shows that the older load ran
        // to its last page, so the checks after it do not pass merely because it had not got that
        // far.
        QTRY_VERIFY_WITH_TIMEOUT(movementReads() >= 12, 60000);
        // A request is counted when it arrives, not when it is answered, so the last page needs
        // this extra time to come back and be dealt with.
        QTest::qWait(1500);
        // Still one signal: the overtaken load must not announce an end either, or a listener
        // would take it for the end of the newest one.
        QCOMPARE(done.size(), 1);
        QVERIFY(!page->isLoading());
        QCOMPARE(page->figures().transactions(), cokeLines);
        QCOMPARE(page->figures().revenue, cokeRevenue);
        QCOMPARE(page->lineModel()->rowCount(), cokeLines);
    }

    // A failed read keeps what was shown and says why.
    void failedLoadKeepsFigures()
    {
        auto page = openPage(true, DateRange{first, last});
        const qint64 revenue = page->figures().revenue;
        // Only the returns read fails, and only once. The sale lines may well arrive, yet they
        // must not be shown without their returns, as revenue would then stand 200,000 too high.
        bed.backend().injectFault(QStringLiteral("/rest/v1/sales_returns"),
                                  DevBackend::Fault{.count = 1, .status = 500, .code = QStringLiteral("XX000"), .message = QStringLiteral("boom")});
        QSignalSpy done(page.get(), &SalesReportPage::loadFinished);
        page->refreshButton()->click();
        // loadFinished is sent for a failed load as well, so it says that loading has ended and
        // not that it went well.
        QVERIFY(done.wait(60000));
        QVERIFY(!page->isLoading());
        QCOMPARE(page->figures().revenue, revenue);
        QCOMPARE(page->lineModel()->rowCount(), 2500);
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("Sales report error: ")));
    }
};

// Supplies main with a QApplication, which the page tests need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TstSalesReport)
#include "tst_sales_report.moc"
