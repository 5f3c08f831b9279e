// The advanced report's exports built from rows: the CSV's exact bytes (quoting, empty fields,
// numbers with a point, the formula guard, the admin's column) and the PDF's pages (running
// header from page 2 only, "Page n / N", the filter line, the heading row once, no profit for
// staff, the 3 % floor of a ranked bar), with the pages rasterised for a look.

#include "shop/reports/advanced_report_export.h"
#include "support/pdf_pages.h"
#include "support/test_support.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// A field given as QJsonValue(QJsonValue::Undefined) leaves its key out of the row, while a plain
// QJsonValue() is stored as null. The tests use both, since a stored row may lack a field or hold
// it empty.
Row exportRow(QJsonValue day, QJsonValue name, QJsonValue category, QJsonValue sub, QJsonValue qty, QJsonValue revenue, QJsonValue profit)
{
    Row r;
    const QList<QPair<const char*, QJsonValue>> fields{{"day", day},      {"name_mm", name}, {"category", category}, {"sub_category", sub},
                                                       {"qty", qty},      {"revenue", revenue}, {"profit", profit}};
    for (const auto& [key, value] : fields) {
        if (!value.isUndefined())
            r.insert(QString::fromLatin1(key), value);
    }
    return r;
}

// The pages' texts without white space (PDFium may split a page of pictures into letters).
QStringList pdfText(const QByteArray& bytes, const QString& shotName)
{
    // The pages come back in document order, so index 0 is page 1. An empty shotName writes no
    // pictures.
    PdfPages pdf(bytes);
    QStringList pages;
    for (int p = 0; p < pdf.count(); ++p)
        pages << pdf.flatText(p);
    if (!shotName.isEmpty())
        pdf.savePngs(shotName);
    return pages;
}

// Expected words go through this before they are looked for in pdfText's pages, which have no
// white space: "Page 1 / 1" is searched as "Page1/1". Unflattened words with a space in them would
// never be found, and a check that they are absent would pass for nothing.
QString flat(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The totals are fixed and not summed from the rows. They agree with the best sellers instead:
// 100000 + 20000 is the revenue and 200 + 2 the quantity. A profit of 30000 on 120000 is the 25.0%
// margin that onePagePdf looks for.
AdvancedReportExport::PdfInput pdfInput(int rows, bool admin)
{
    AdvancedReportExport::PdfInput in;
    in.shopName = QStringLiteral("Corner Shop");
    in.from = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    in.to = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    in.generatedAt = QDateTime(QDate(2026, 4, 1), QTime(9, 30));
    in.admin = admin;
    in.revenue = 120000;
    in.profit = 30000;
    in.qty = 202;
    in.bestSellers = {{QStringLiteral("လက်ဖက်ရည်"), 200, 100000}, {QStringLiteral("Rice"), 2, 20000}};
    in.topCustomers = {{QStringLiteral("Khin"), 90000, 12}};
    // The remainder keeps the day between 01 and 28, so each date exists in March. With 3 rows the
    // days run 04, 03, 02, which hands the export rows that are not yet in day order.
    for (int i = 0; i < rows; ++i)
        in.rows << exportRow(QStringLiteral("2026-03-%1").arg(1 + (rows - i) % 28, 2, 10, QLatin1Char('0')), QStringLiteral("Item %1").arg(i),
                             "Drinks", "Soda", 1 + i % 3, 500.0 * (1 + i % 3), 100.0);
    return in;
}

}  // namespace

// The slots share no members: each builds its own rows or takes a fresh pdfInput, so one can
// change its input without touching another.
class TstAdvancedReportExport : public QObject {
    Q_OBJECT

private slots:
    void csvBytes()
    {
        // The rows mix the awkward cells: a missing field, nulls, quotes inside a name, texts
        // starting with =, -, @ and +, a quantity held as text, and a number too long to write
        // out.
        const Rows rows{exportRow("2026-03-02", "Tea \"Gold\"", "Drinks", QJsonValue(QJsonValue::Undefined), 2, 1500, 0.5),
                        exportRow("2026-03-03", "=HYPERLINK(\"x\")", "-5 promo", "@home", "3", "abc", QJsonValue()),
                        exportRow(QJsonValue(), "+ plus", QJsonValue(), "", QJsonValue(QJsonValue::Undefined), 1e21, 12.25)};
        // Text cells are quoted even when empty, and one that starts like a formula gets an
        // apostrophe inside the quotes. Numbers stand bare: the text "3" reads as 3.0, "abc" and
        // null give 0.0, and 1e21 is written 1e+21. Of the titles, only the one holding a comma is
        // quoted.
        const QByteArray admin = AdvancedReportExport::csv(rows, true);
        // Each money or quantity column says its basis: a returned piece keeps its quantity while
        // its revenue is taken back.
        QCOMPARE(admin, QByteArray("Day,Item,Category,Sub Category,Qty (before returns),Revenue (after returns),"
                                   "\"Profit (after returns, today's cost)\"\n"
                                   "\"2026-03-02\",\"Tea \"\"Gold\"\"\",\"Drinks\",\"\",2.0,1500.0,0.5\n"
                                   "\"2026-03-03\",\"'=HYPERLINK(\"\"x\"\")\",\"'-5 promo\",\"'@home\",3.0,0.0,0.0\n"
                                   "\"\",\"'+ plus\",\"\",\"\",0.0,1e+21,12.25\n"));
        // The file starts without a UTF-8 byte order mark, and its lines end in a line feed alone.
        QVERIFY(!admin.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!admin.contains('\r'));
        // Staff: six columns.
        const QByteArray staff = AdvancedReportExport::csv(rows, false);
        // The line feed straight after 1500.0 shows that the profit cell is gone from the data row
        // as well as from the heading.
        QVERIFY(staff.startsWith("Day,Item,Category,Sub Category,Qty (before returns),Revenue (after returns)\n\"2026-03-02\",\"Tea \"\"Gold\"\"\",\"Drinks\",\"\",2.0,1500.0\n"));
        // Myanmar digits are not read on this screen: 0.0, not 12.0.
        QVERIFY(AdvancedReportExport::csv({exportRow("d", "n", "c", "s", "၁၂", 1, 1)}, false).endsWith(",0.0,1.0\n"));
    }

    void fileNames()
    {
        // A month, day and minute of one digit, so that the zero padding shows in the names.
        const QDateTime at(QDate(2026, 3, 7), QTime(14, 5));
        QCOMPARE(AdvancedReportExport::csvFileName(at), QStringLiteral("advanced_report_20260307_1405.csv"));
        QCOMPARE(AdvancedReportExport::pdfFileName(at), QStringLiteral("varnhedge_item_detail_report_20260307_1405.pdf"));
    }

    void barWeights_data()
    {
        // Weights are in thousandths of the largest value: 20 of 200 gives 100. 2 of 200 would
        // give 10 and is raised to 30, and a largest value of 0 gives that same 30 instead of a
        // division by zero.
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("weight");
        QTest::newRow("2 of 200: the 3 % floor, not 1 %") << 2.0 << 200.0 << 30;
        QTest::newRow("the largest") << 200.0 << 200.0 << 1000;
        QTest::newRow("a tenth") << 20.0 << 200.0 << 100;
        QTest::newRow("no largest") << 5.0 << 0.0 << 30;
    }
    void barWeights()
    {
        QFETCH(double, value);
        QFETCH(double, max);
        QFETCH(int, weight);
        QCOMPARE(AdvancedReportExport::barWeight(value, max), weight);
    }

    void pdfOrderByDayThenName()
    {
        // "b" comes before "a" on the same day, so sorting by day alone would not give the
        // expected order. The row with a null day goes first.
        const Rows rows{exportRow("2026-03-02", "b", "", "", 1, 1, 1), exportRow("2026-03-01", "z", "", "", 1, 1, 1),
                        exportRow("2026-03-02", "a", "", "", 1, 1, 1), exportRow(QJsonValue(), "m", "", "", 1, 1, 1)};
        QStringList order;
        for (const Row& r : AdvancedReportExport::pdfOrder(rows))
            order << r.value("name_mm").toString();
        QCOMPARE(order, (QStringList{"m", "z", "a", "b"}));
    }

    void onePagePdf()
    {
        AdvancedReportExport::PdfInput in = pdfInput(3, true);
        in.filterActive = true;
        in.filterLabel = QStringLiteral("Drinks › Soda");
        const QStringList text = pdfText(AdvancedReportExport::pdf(in), QStringLiteral("advanced_report_pdf_one_page"));
        QCOMPARE(text.size(), 1);
        const QString page = text[0];
        QVERIFY2(page.contains(flat("Page 1 / 1")), qPrintable(page));
        // On page 1 the running header must be absent, even when that is the only page.
        QVERIFY(!page.contains(flat("Corner Shop - Item Sales Detail Report")));
        QVERIFY(page.contains(flat("Filter: Drinks › Soda")));
        QVERIFY(page.contains(flat("Item Breakdown (3 rows)")));
        QVERIFY(page.contains(flat("Margin")));
        QVERIFY(page.contains(flat("25.0%")));
    }

    void manyPagesPdf()
    {
        const AdvancedReportExport::PdfInput in = pdfInput(160, true);
        const QStringList text = pdfText(AdvancedReportExport::pdf(in), QStringLiteral("advanced_report_pdf_pages"));
        // With three pages or more, the loop below meets a middle page as well as the last one.
        QVERIFY(text.size() >= 3);
        QVERIFY(!text[0].contains(flat("Corner Shop - Item Sales Detail Report")));
        QVERIFY(!text[0].contains(flat("Filter:")));
        for (int p = 1; p < text.size(); ++p) {
            QVERIFY(text[p].contains(flat("Corner Shop - Item Sales Detail Report")));
            QVERIFY(text[p].contains(flat("2026-03-01 ~ 2026-03-31")));
            // The heading row stands once, at the top of the table.
            QVERIFY(!text[p].contains(flat("Revenue")));
        }
        // arg() replaces both %1 markers with the page count, so the last page must carry its own
        // number as the total.
        QVERIFY(text.last().contains(flat(QStringLiteral("Page %1 / %1").arg(text.size()))));
    }

    void staffPdfHasNoProfit()
    {
        // The input still holds a total profit and one in each row, so only the admin flag can
        // keep them off the page.
        const QStringList text = pdfText(AdvancedReportExport::pdf(pdfInput(3, false)), QString());
        QVERIFY(!text[0].contains(flat("Profit")));
        QVERIFY(!text[0].contains(flat("Margin")));
        // Shows that the page's text was read at all, without which the two checks above would
        // also pass on a blank page.
        QVERIFY(text[0].contains(flat("Revenue")));
    }

    void emptyPdf()
    {
        // The totals stay at their non-zero values, and the page must still say that there is no
        // data once the rows and both ranked lists are empty.
        AdvancedReportExport::PdfInput in = pdfInput(0, true);
        in.bestSellers.clear();
        in.topCustomers.clear();
        const QStringList text = pdfText(AdvancedReportExport::pdf(in), QString());
        QVERIFY(text[0].contains(flat("No report data found.")));
        QVERIFY(!text[0].contains(flat("Best Sellers")));
    }
};

QTEST_MAIN(TstAdvancedReportExport)
#include "tst_advanced_report_export.moc"
