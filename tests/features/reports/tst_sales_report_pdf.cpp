// The sales report's PDF: the best sellers and their bar weights (tables), an A4 document
// rasterised with Qt PDF (the header band, the bars from 30 to 1000, "Page 2/3" at the foot),
// the export from the page under its fixed name, and an export whose font is missing: the
// transient bar, the page and its figures as they were.

#include "data/db.h"
#include "data/local_query.h"
#include "data/paged_reader.h"
#include "data/safe_file_name.h"
#include "documents/pdf_fonts.h"
#include "features/reports/sales_line_model.h"
#include "features/reports/sales_report_page.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "shop/reports/sales_report_figures.h"
#include "shop/reports/sales_report_pdf.h"
#include "support/offline_writes_bed.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/pdf_pages.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Builds one sale line as the report reads it, with the item's fields nested under "items". The id
// is the name plus the quantity, so pdfLine("Tea", 2, 1000) gets id "Tea2", a unit price of 500
// and a profit of 200. A quantity of zero or less divides by 1 instead, so the price stays finite.
Row pdfLine(const QString& name, double qty, double total, const char* category = "Drinks")
{
    return Row{{"id", name + QString::number(qty)}, {"qty", qty}, {"unit_price", total / (qty > 0 ? qty : 1)}, {"line_total", total},
               {"profit_amount", total / 5}, {"moved_at", "2026-03-01T09:30:00Z"},
               {"items", QJsonObject{{"name_mm", name}, {"category", category}, {"sub_category", "Hot"}, {"barcode", ""}}}};
}

// Counts the pixels whose red, green and blue each lie less than 24 from the colour, so smoothed
// edges and small rendering differences still count. Both ends of the area are included, as
// QRect::right() and bottom() are its last column and row. The area has to lie inside the image,
// since pixelColor() has no colour to give outside it.
int countNear(const QImage& image, const QColor& color, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) < 24 && qAbs(c.green() - color.green()) < 24 && qAbs(c.blue() - color.blue()) < 24)
                ++n;
        }
    return n;
}

}  // namespace

// The table tests and the two document tests make their own lines; exportFromThePage goes through
// the page and reads the sales that initTestCase stored. The font asset is a setting outside the
// class, so a test that changes it has to put it back.
class TstSalesReportPdf : public QObject {
    Q_OBJECT
    OfflineWritesBed bed{OfflineWritesBed::cappedWithRandomTies(500)};
    QTemporaryDir m_dir;
    // Borrowed: ShareService holds the object after initTestCase, so the pointer is good only
    // until another service is set.
    FolderShareService* m_share = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(bed.start());
        // The reader's page equals the 500 rows the bed is capped at.
        PagedReader::setPageSize(500);
        Db::setLocalRunner(localQueryRunner());
        auto share = std::make_unique<FolderShareService>(m_dir.path());
        // The raw pointer is taken before the move, after which share is null.
        m_share = share.get();
        ShareService::setShared(std::move(share));
        bed.freshShop();
        OfflineWritesBed::goOnline();
        bed.backend().insertRows(bed.shopId(), QStringLiteral("items"),
                                 QJsonArray{QJsonObject{{"name_mm", "လက်ဖက်ရည်"}, {"category", "Drinks"}, {"sub_category", "Hot"}},
                                            QJsonObject{{"name_mm", "Rice"}, {"category", "Food"}}});
        // The items were inserted without ids, so their ids are read back from the server for the
        // sale lines to refer to.
        QStringList ids;
        for (const QJsonValue v : bed.serverRows(QStringLiteral("items")))
            ids << RowValue::text(v.toObject().value(QStringLiteral("id")));
        QJsonArray lines;
        // Nine in the morning of the current day, so the sales fall on the day the page is opened.
        const QString at = IsoTime::format(QDate::currentDate().startOfDay().addSecs(9 * 3600));
        // The lines alternate between the two items while the quantity runs 1, 2, 3 at a price of
        // 500. For i = 5 that is the second item, quantity 3 and a total of 1500.
        for (int i = 0; i < 40; ++i)
            lines.append(QJsonObject{{"item_id", ids[i % 2]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1 + i % 3},
                                     {"unit_price", 500}, {"line_total", 500 * (1 + i % 3)}, {"profit_amount", 100}, {"moved_at", at}});
        bed.backend().insertRows(bed.shopId(), QStringLiteral("stock_movements"), lines);
    }

    void bestSellers()
    {
        // The two Tea lines differ in category as well as quantity, so grouping by anything more
        // than the name would split them.
        Rows lines{pdfLine("Tea", 2, 1000), pdfLine("Tea", 3, 1500, "Other"), pdfLine("Rice", 4, 400)};
        for (int i = 0; i < 5; ++i)
            lines << pdfLine(QStringLiteral("Small %1").arg(i), 1, 10);
        lines << pdfLine(QString(), 1, 5);
        // Eight different names go in, counting the empty one, and the list is cut to five.
        const QList<SalesReportPdf::BestSeller> best = SalesReportPdf::bestSellers(lines);
        QCOMPARE(best.size(), 5);
        // One row for two items of the same name, quantities and revenues summed.
        QCOMPARE(best[0].name, QStringLiteral("Tea"));
        QCOMPARE(best[0].quantity, 5.0);
        QCOMPARE(best[0].revenue, 2500.0);
        QCOMPARE(best[1].name, QStringLiteral("Rice"));
        // Small 0 to Small 4 tie at quantity 1 and revenue 10. The one given first has to take the
        // third place, so a tie may not be left to an unstable order.
        QCOMPARE(best[2].name, QStringLiteral("Small 0"));
    }

    // The weight is the share of the scale in thousandths, rounded and never below 30 in these
    // rows: 25 of 50 gives 500, 1 of 3 gives 333, and 1 of 1000 would give 1 and is raised to 30.
    void barWeights_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("weight");
        QTest::newRow("the largest fills the bar") << 50.0 << 50.0 << 1000;
        QTest::newRow("half") << 25.0 << 50.0 << 500;
        QTest::newRow("far below the largest still shows 30") << 1.0 << 1000.0 << 30;
        QTest::newRow("no scale") << 0.0 << 0.0 << 30;
        // The plain ratio of -2 to -1 would come to 2000, twice a full bar, so a scale below zero
        // has to give the smallest weight instead of being divided by.
        QTest::newRow("negative scale") << -2.0 << -1.0 << 30;
        QTest::newRow("rounded") << 1.0 << 3.0 << 333;
    }
    void barWeights()
    {
        QFETCH(double, qty);
        QFETCH(double, scale);
        QFETCH(int, weight);
        QCOMPARE(SalesReportPdf::barWeight(qty, scale), weight);
    }

    // A document of three pages: the header band, the bars, and "Page n/3" at every foot.
    void documentLooksRight()
    {
        SalesReportPdfInput in;
        // Every tenth line has the Burmese name and quantity 21, the others 1 to 3. The six
        // Burmese lines make 126 together, and the other names run from Item 0 to Item 6, so there
        // are more names than places among the best sellers.
        for (int i = 0; i < 60; ++i)
            in.lines << pdfLine(i % 10 == 0 ? QStringLiteral("လက်ဖက်ရည်") : QStringLiteral("Item %1").arg(i % 7), 1 + (i % 10 == 0 ? 20 : i % 3),
                                1000);
        // The totals are handed over apart from the lines; sixty lines of 1000 make this revenue.
        in.revenue = 60000;
        in.profit = 30000;
        in.quantity = 300;
        in.rangeText = QStringLiteral("2026-03-01 ~ 2026-03-31");
        in.category = QStringLiteral("ALL");
        in.isAdmin = true;
        in.shopName = QStringLiteral("Corner Shop");
        in.printedAt = QDateTime::currentDateTime();
        const QByteArray bytes = SalesReportPdf::build(in);
        PdfPages pdf(bytes);
        pdf.savePngs(QStringLiteral("sales_report_pdf"));
        QCOMPARE(pdf.count(), 3);
        // A4 in points, at 72 to the inch.
        QCOMPARE(pdf.pageSize(0).toSize(), QSize(595, 842));
        for (int p = 0; p < 3; ++p)
            QVERIFY2(pdf.flatText(p).contains(QStringLiteral("Page%1/3").arg(p + 1)), qPrintable(pdf.flatText(p).right(60)));
        // The text is compared with its blanks taken out, which is why the expected words are
        // written closed up.
        const QString first = pdf.flatText(0);
        // The category was given as "ALL" and must read "All"; the sub-category was not set here
        // and must read the same.
        QVERIFY(first.contains(QStringLiteral("Category:All")) && first.contains(QStringLiteral("Sub:All")));
        QVERIFY(first.contains(QStringLiteral("TotalProfit")) && first.contains(QStringLiteral("BestSellers")));
        // The profit says its basis, as on the page.
        QVERIFY2(first.contains(QStringLiteral("TotalProfit(afterreturns,costwhensold)")), qPrintable(first.left(400)));
        QVERIFY(first.contains(QStringLiteral("Payment")));
        // The document reads from the buffer, so the buffer is opened before the load and declared
        // before the document, which makes it outlive it.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        // Two pixels to the point, so the areas below are in doubled points: x = 60 is 30 points
        // from the edge.
        const QImage page = doc.render(0, QSize(595 * 2, 842 * 2));
        // The header band: dark grey inside the margins at the top.
        QVERIFY(countNear(page, QColor(0x21, 0x21, 0x21), QRect(60, 60, 200, 40)) > 4000);
        // Bars in amber: the first fills its row, the last (weight 30 of 1000) hardly any.
        QVERIFY(countNear(page, QColor(0xFF, 0xC1, 0x07), QRect(0, 0, page.width(), page.height() / 2)) > 1000);

        // Staff: no profit box, no profit column.
        in.isAdmin = false;
        // The lines and figures are unchanged, so the missing profit can come only from the flag.
        PdfPages staff(SalesReportPdf::build(in));
        QVERIFY(!staff.flatText(0).contains(QStringLiteral("Profit")));
    }

    // A day with a return: the table's lines less the returns box give the total box, and the
    // best sellers say they are before returns.
    void returnsStandAsTheirOwnBoxes()
    {
        SalesReportPdfInput in;
        // The lines add up to 67,110, the sales before returns.
        in.lines << pdfLine(QStringLiteral("Tea"), 4, 26800) << pdfLine(QStringLiteral("Rice"), 2, 40310);
        in.revenueReturned = 13400;
        in.profitReturned = 2000;
        // 67,110 less 13,400 is 53,710, the figure expected in the total box.
        in.revenue = 26800 + 40310 - in.revenueReturned;
        // This is the profit after returns. The box before returns adds the 2,000 back and must
        // show 11,000.
        in.profit = 9000;
        in.quantity = 6;
        in.rangeText = QStringLiteral("2026-03-01 ~ 2026-03-01");
        in.category = QStringLiteral("ALL");
        in.isAdmin = true;
        in.shopName = QStringLiteral("Corner Shop");
        in.printedAt = QDateTime::currentDateTime();
        // Takes the blanks out of a formatted amount so that it can match the page's flattened
        // text.
        const auto flat = [](const QString& s) { return QString(s).remove(QLatin1Char(' ')); };
        const QString text = PdfPages(SalesReportPdf::build(in)).flatText(0);
        // Label and amount are joined in one search, so the right figure under the wrong label
        // would not pass.
        QVERIFY2(text.contains(QStringLiteral("TotalSales") + flat(F::mmk(53710))), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Salesbeforereturns") + flat(F::mmk(67110))));
        QVERIFY(text.contains(QStringLiteral("Returns") + flat(F::mmk(-13400))));
        QVERIFY(text.contains(QStringLiteral("Profitbeforereturns") + flat(F::mmk(11000))));
        QVERIFY(text.contains(QStringLiteral("BestSellers(beforereturns)")));
        QVERIFY(text.contains(QStringLiteral("TotalSalesandTotalProfitareafterreturns")));

        in.isAdmin = false;
        const QString staff = PdfPages(SalesReportPdf::build(in)).flatText(0);
        // Staff still see the returned sales; only what speaks of profit is gone, the note on the
        // totals included.
        QVERIFY(staff.contains(QStringLiteral("Returns") + flat(F::mmk(-13400))));
        QVERIFY(!staff.contains(QStringLiteral("Profit")));

        // No returns: the boxes of the plain report only.
        in.revenueReturned = in.profitReturned = 0;
        // (The quantity box always says its basis.)
        const QString plain = PdfPages(SalesReportPdf::build(in)).flatText(0);
        QVERIFY(!plain.contains(QStringLiteral("Salesbeforereturns")));
        QVERIFY(!plain.contains(QStringLiteral("Profitbeforereturns")));
    }

    void exportFromThePage()
    {
        auto page = PageDriving::shown(std::make_unique<SalesReportPage>(true));
        // The spy is attached after the page is shown, so the first load has to end in a later
        // turn of the event loop.
        QSignalSpy loaded(page.get(), &SalesReportPage::loadFinished);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(page->figures().transactions(), 40);
        QVERIFY(page->pdfButton()->isEnabled());
        QSignalSpy exported(page.get(), &SalesReportPage::pdfExported);
        // Two exports in a row: the second must get the same file name, with no number added.
        for (int i = 0; i < 2; ++i) {
            page->pdfButton()->click();
            QVERIFY(exported.wait(30000));
            QCOMPARE(QFileInfo(m_share->saved.last()).fileName(), SalesReportPdf::kFileName);
        }

        // The font is missing: the bar says so, nothing is shared, the page stays as it was.
        const qint64 revenue = page->figures().revenue;
        // Counted after the two good exports, so a later change could come only from the failing
        // one.
        const int saved = m_share->saved.size();
        SalesReportPdf::setFontAsset(QStringLiteral(":/no/such/font.ttf"));
        page->pdfButton()->click();
        // Polled, because the bar may appear some time after the click.
        QTRY_VERIFY(PageDriving::barText(page.get()).startsWith(QStringLiteral("PDF export error: ")));
        // Put back only once the bar has shown, so the failing export has already met the missing
        // path.
        SalesReportPdf::setFontAsset(QString::fromLatin1(PdfFonts::kRegularPath));
        QCOMPARE(m_share->saved.size(), saved);
        QCOMPARE(page->figures().revenue, revenue);
        QCOMPARE(page->lineModel()->rowCount(), 40);
        QVERIFY(page->isVisible());
    }
};

// The class is declared in a source file, so the moc output is included after it; without that its
// Q_OBJECT members would not be defined.
QTEST_MAIN(TstSalesReportPdf)
#include "tst_sales_report_pdf.moc"
