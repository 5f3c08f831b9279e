/*
 * Checks the report kit from both ends: what it writes into CSV fields, file names and PDF pages,
 * and what an independent reader finds there afterwards. CSV output goes through a strict parser,
 * PDF output through a PDF reader that gives back page count and text, and pictures are compared
 * pixel by pixel on canvases. The helpers at the top build a sample table with searchable words,
 * draw a picture in two ways and measure the difference. Data slots feed value rows to the test
 * slot of the same name. The sharing test swaps the process-wide share service for a double and
 * must take it out again before its folder is deleted.
 */
#include "data/safe_file_name.h"
#include "documents/csv_writer.h"
#include "documents/myanmar_pdf_text.h"
#include "documents/pdf_picture_embed.h"
#include "documents/report_document.h"
#include "documents/report_share.h"
#include "documents/report_table.h"
#include "support/output_doubles.h"
#include "support/pdf_pages.h"
#include "support/strict_csv.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

// The words starting with Hdr occur in the header and in no row, and rows are numbered with four
// digits from Row0000, so a search in a page's text tells whether the header or a given row was
// drawn there. With rows = 0 the result still has columns, header and styles, ready for a caller's
// own rows.
ReportTable sampleTable(int rows, bool repeatHeader)
{
    // Columns that cover most of the width, as the app's reports do.
    ReportTable t;
    t.columns = {ReportColumn::content(), ReportColumn::content(), ReportColumn::content(), ReportColumn::content(),
                 ReportColumn::content(Qt::AlignRight)};
    t.header = {ReportCell::of(QStringLiteral("Hdrdate")), ReportCell::of(QStringLiteral("Hdritem")),
                ReportCell::of(QStringLiteral("Hdrcategory")), ReportCell::of(QStringLiteral("Hdrnote")),
                ReportCell::of(QStringLiteral("Hdramount"))};
    t.headerStyle = ReportTextStyle{9, true};
    t.rowStyle = ReportTextStyle{8};
    t.headerFill = QColor(0xE0, 0xE0, 0xE0);
    t.gridColor = QColor(0xBD, 0xBD, 0xBD);
    t.gridWidth = 0.4;
    t.repeatHeader = repeatHeader;
    // The day is i % 28 + 1, so it stays between 01 and 28 and the date is valid for any row: row
    // 0 gives 01, row 27 gives 28 and row 28 starts again at 01.
    for (int i = 0; i < rows; ++i)
        t.rows.push_back({ReportCell::of(QStringLiteral("2026-01-%1 10:30").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))),
                          ReportCell::of(QStringLiteral("Row%1 Premium jasmine rice").arg(i, 4, 10, QLatin1Char('0'))),
                          ReportCell::of(QStringLiteral("Food / Dry goods")),
                          ReportCell::of(QStringLiteral("Delivered to the back door")),
                          ReportCell::of(QStringLiteral("%1 MMK").arg(i * 100))});
    return t;
}

// A picture drawn on a white canvas at the pixels a point the PDF keeps (MyanmarPdfText::kScale),
// whole or as the PDF gets it.
QImage kitCanvas(const QImage& picture, const QRectF& target, bool embedded)
{
    constexpr double k = MyanmarPdfText::kScale;
    // The canvas reaches two points past the target's right and bottom edges, then is scaled to
    // pixels and rounded up. A target at (1, 1) of 40 by 13 points ends at (41, 14), so the canvas
    // covers 43 by 16 points and smoothed edges are not cut off.
    QImage canvas(int(std::ceil((target.right() + 2) * k)), int(std::ceil((target.bottom() + 2) * k)),
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. White also makes untouched pixels count as zero in
    // kitInk.
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    // Set for both ways of drawing, so a difference comes from the embedding and not from a
    // coarser scaling of the whole picture.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // After this the painter works in points, which lets the same target serve here and on a PDF
    // page.
    p.scale(k, k);
    if (embedded)
        PdfPictureEmbed::draw(p, target, picture);
    else
        p.drawImage(target, picture);
    return canvas;
}

// The largest and the mean difference of any channel between two canvases of one size.
std::pair<int, double> kitDifference(const QImage& a, const QImage& b)
{
    // Both canvases are walked with the width and height of a, so b must be at least as large;
    // kitCanvas gives equal sizes for equal targets.
    int most = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // The canvases have 32 bits a pixel and were filled with opaque white, so the
        // premultiplied values read here equal the plain colours.
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The largest of the three channel differences stands for the pixel: (10, 20, 30)
            // against (12, 15, 30) gives 2, 5 and 0, so d is 5.
            const int d = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            most = std::max(most, d);
            sum += d;
        }
    }
    // The divisor is at least 1, so empty canvases give a mean of 0 instead of a division by zero.
    return {most, sum / std::max(1, a.width() * a.height())};
}

// The darkness on a white canvas, summed.
double kitInk(const QImage& canvas)
{
    // A white pixel adds 0, a black one 255 and a grey of 0x75 (117) adds 138, so the sum grows
    // with both the area and the strength of what was drawn.
    double sum = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            sum += 255 - qGray(line[x]);
    }
    return sum;
}

// A tall picture of black and grey bands, as a long note would never be but a caller might draw.
QImage kitTallPicture()
{
    // Fifteen bands, 300 pixels high with gaps of 300, start at 0, 600 and so on to 8400. Those at
    // multiples of 1200 are black, the others grey, and 6 pixels on either side stay transparent,
    // which leaves a border to trim.
    QImage tall(60, 9000, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::transparent);
    QPainter p(&tall);
    for (int y = 0; y < 9000; y += 600)
        p.fillRect(QRect(6, y, 48, 300), y % 1200 ? QColor(0x75, 0x75, 0x75) : QColor(Qt::black));
    return tall;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// fills the table for the slot named without that ending. The class has Q_OBJECT inside a .cpp, so
// the moc output has to be included at the end.
class TestReportKit : public QObject {
    Q_OBJECT

private slots:
    void numberStyles_data();
    void numberStyles();
    void textFieldsAreQuotedAndGuarded_data();
    void textFieldsAreQuotedAndGuarded();
    void csvReadsBackStrictly();
    void fileNameParts_data();
    void fileNameParts();
    void pdfSharesStayInsideTheTempFolder();
    void tablePagesWithFooterAndHeaderOnce();
    void repeatedHeaderAndRunningHeader();
    void rowsAreNeverSplitAndWideTablesFit();
    void blocksLookRight();
    void picturesLookAsDrawnWhole_data();
    void picturesLookAsDrawnWhole();
    void picturesGoIntoTheFileOnceEach();
};

// The two expected texts differ where a whole number is written out in digits: the point style
// adds ".0" so that the field still reads as a fraction.
void TestReportKit::numberStyles_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("point");
    QTest::newRow("integer") << QVariant(qlonglong(12)) << "12" << "12.0";
    QTest::newRow("text 12") << QVariant(QStringLiteral("12")) << "12" << "12.0";
    QTest::newRow("fraction") << QVariant(12.5) << "12.5" << "12.5";
    QTest::newRow("negative profit") << QVariant(-300.0) << "-300" << "-300.0";
    QTest::newRow("whole double") << QVariant(1500.0) << "1500" << "1500.0";
    // The sum is not exactly 0.3 in binary, so the shortest text that reads back to the same
    // double has 17 digits.
    QTest::newRow("shortest") << QVariant(0.1 + 0.2) << "0.30000000000000004" << "0.30000000000000004";
    QTest::newRow("third") << QVariant(2.0 / 3) << "0.6666666666666666" << "0.6666666666666666";
    // Digits of the Myanmar script and the grouping comma are understood on input, and the output
    // has neither.
    QTest::newRow("myanmar digits") << QVariant(QStringLiteral("၁,၂၀၀")) << "1200" << "1200.0";
    // Text that is no number is written as 0, like a null value in the next row, so a number field
    // is not left empty.
    QTest::newRow("unreadable") << QVariant(QStringLiteral("abc")) << "0" << "0.0";
    QTest::newRow("null") << QVariant() << "0" << "0.0";
    // The sign of a negative zero is dropped.
    QTest::newRow("negative zero") << QVariant(-0.0) << "0" << "0.0";
    // A double holds about 17 significant digits, so the last digit given, 8, is not kept and the
    // text ends in 80. It is still written without an exponent.
    QTest::newRow("below exponent form") << QVariant(123456789012345678.0) << "123456789012345680"
                                         << "123456789012345680.0";
    // From this size the exponent form is used, and the point style leaves it as it is, since
    // adding ".0" after an exponent would not be a number.
    QTest::newRow("huge") << QVariant(1e21) << "1e+21" << "1e+21";
    QTest::newRow("huge negative") << QVariant(-2.5e22) << "-2.5e+22" << "-2.5e+22";
}

void TestReportKit::numberStyles()
{
    QFETCH(QVariant, value);
    QFETCH(QString, plain);
    QFETCH(QString, point);
    // These text comparisons are the exact check. The comparisons of doubles below are approximate
    // in Qt Test and guard against a text that reads back as another number.
    QCOMPARE(CsvWriter::numberText(value, CsvWriter::NumberStyle::Plain), plain);
    QCOMPARE(CsvWriter::numberText(value, CsvWriter::NumberStyle::AlwaysPoint), point);
    // Both read back to the same number.
    QCOMPARE(plain.toDouble(), F::asDouble(value));
    QCOMPARE(point.toDouble(), F::asDouble(value));
}

// A field has outer quotes, and a quote inside is doubled. A text that a spreadsheet could take
// for a formula, by its first character, gets an apostrophe in front, unless it is a lone sign or
// a plain signed number.
void TestReportKit::textFieldsAreQuotedAndGuarded_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Rice" << "\"Rice\"";
    QTest::newRow("empty") << "" << "\"\"";
    // One quote inside becomes two, so the five-letter word after it stays in the same field.
    QTest::newRow("quote") << "5\" pipe" << "\"5\"\" pipe\"";
    QTest::newRow("comma and line") << "a,b\nc" << "\"a,b\nc\"";
    QTest::newRow("equals") << "=HYPERLINK(\"x\")" << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << "+95 9 123" << "\"'+95 9 123\"";
    QTest::newRow("minus") << "-5 broken" << "\"'-5 broken\"";
    QTest::newRow("at") << "@SUM(A1)" << "\"'@SUM(A1)\"";
    // Tab and carriage return are guarded like the signs, although the equals sign comes second
    // here.
    QTest::newRow("tab") << "\t=1" << "\"'\t=1\"";
    QTest::newRow("carriage return") << "\r=1" << "\"'\r=1\"";
    // Only the first character decides: an equals sign further on needs no apostrophe.
    QTest::newRow("inner equals kept") << "a=b" << "\"a=b\"";
    QTest::newRow("lone minus, a missing value") << "-" << "\"-\"";
    QTest::newRow("lone plus") << "+" << "\"+\"";
    // A signed text that is a number as a whole stays unguarded, so a spreadsheet can still show
    // it as the amount it is.
    QTest::newRow("negative number") << "-300" << "\"-300\"";
    QTest::newRow("signed fraction") << "+12.5" << "\"+12.5\"";
    QTest::newRow("signed exponent") << "-1e3" << "\"-1e3\"";
    // This begins like a number but does not end as one, so testing the leading characters alone
    // would let a sum through.
    QTest::newRow("minus then sum") << "-1+2" << "\"'-1+2\"";
    QTest::newRow("minus then call") << "-2+3+cmd|' /C calc'!A0" << "\"'-2+3+cmd|' /C calc'!A0\"";
    QTest::newRow("double minus") << "--1" << "\"'--1\"";
    QTest::newRow("minus then space") << "- 5" << "\"'- 5\"";
    QTest::newRow("myanmar") << "ရောင်းချမှု" << "\"ရောင်းချမှု\"";
}

void TestReportKit::textFieldsAreQuotedAndGuarded()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(CsvWriter::quoted(value), field);
}

// Writes two records with the awkward cases in them and reads them with a parser that also tells
// whether a field was quoted. That flag is what separates a text from a number here.
void TestReportKit::csvReadsBackStrictly()
{
    CsvWriter csv;
    csv.header({QStringLiteral("Date"), QStringLiteral("Note"), QStringLiteral("Qty"), QStringLiteral("Profit")});
    // The quantity is given as text but written through number(), so it must come out bare. The
    // note holds quotes, a comma and a line break.
    csv.text(QStringLiteral("2026-01-02 10:00")).text(QStringLiteral("said \"hi\", then\nleft")).number(QStringLiteral("12"))
        .number(-250.5).endLine();
    // The empty text has to become a quoted empty field, and the second field starts with an
    // equals sign.
    csv.text(QString()).text(QStringLiteral("=cmd|' /C calc'!A0")).number(3).number(0).endLine();
    const QByteArray bytes = csv.toUtf8();
    QVERIFY(bytes.startsWith("Date,Note,Qty,Profit\n"));
    QVERIFY(bytes.endsWith("\n"));

    const StrictCsv parsed = StrictCsv::parse(bytes);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    // The header and two records make three lines for the parser, although the bytes hold four
    // line feeds: the fourth is inside the quoted note.
    QCOMPARE(parsed.lines.size(), size_t(3));
    for (const auto& line : parsed.lines)
        QCOMPARE(line.size(), size_t(4));
    QCOMPARE(parsed.lines[1][1].text, QStringLiteral("said \"hi\", then\nleft"));
    QVERIFY(parsed.lines[1][1].quoted);
    QCOMPARE(parsed.lines[1][2].text, QStringLiteral("12"));
    QVERIFY(!parsed.lines[1][2].quoted);
    QCOMPARE(parsed.lines[1][3].text, QStringLiteral("-250.5"));
    QVERIFY(!parsed.lines[1][3].quoted);
    QCOMPARE(parsed.lines[2][0].text, QString());
    QVERIFY(parsed.lines[2][0].quoted);
    // The apostrophe is part of the stored text, so it comes back when the field is read.
    QCOMPARE(parsed.lines[2][1].text, QStringLiteral("'=cmd|' /C calc'!A0"));
}

// Forbidden characters are replaced one for one by an underscore, so the length is kept: "../x"
// turns into three underscores and an x.
void TestReportKit::fileNameParts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("part");
    QTest::newRow("spaces kept") << "Golden Rice" << "Golden Rice";
    QTest::newRow("slash") << "A/B Traders" << "A_B Traders";
    QTest::newRow("windows reserved") << "a\\b:c*d?\"e<f>g|h" << "a_b_c_d__e_f_g_h";
    QTest::newRow("parent path") << "../x" << "___x";
    // An empty or blank name gives a dash, so the file name around it does not end up with a hole.
    QTest::newRow("empty") << "" << "-";
    QTest::newRow("blank") << "   " << "-";
    QTest::newRow("myanmar with marks") << "ဒေါ်မြင့်မြင့် ဆိုင်" << "ဒေါ်မြင့်မြင့် ဆိုင်";
    // Dots are replaced too. A name can therefore neither climb to a parent folder nor bring in an
    // extension of its own.
    QTest::newRow("dot") << "Co. Ltd" << "Co_ Ltd";
}

void TestReportKit::fileNameParts()
{
    QFETCH(QString, name);
    QFETCH(QString, part);
    QCOMPARE(ReportShare::namePart(name), part);
    // A name part never leaves the app's folder.
    const QString path = ReportShare::tempPathFor(QStringLiteral("supplier_credit_") + part + QStringLiteral(".pdf"));
    // absolutePath() leaves out the file name, so equality means that the file lies directly in
    // the folder and not in one below it.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(SafeFileName::tempDir()).absoluteFilePath());
}

void TestReportKit::pdfSharesStayInsideTheTempFolder()
{
    QTemporaryDir saved;
    auto* share = new FolderShareService(saved.path());
    // The unique_ptr takes over the double, and from here on shares in this process go to it until
    // the reset at the end.
    ShareService::setShared(std::unique_ptr<ShareService>(share));
    // A parent path, a subfolder, an empty name and a bare ".." must be refused with an error, not
    // repaired without a word.
    for (const char* bad : {"../x.pdf", "a/b.pdf", "", ".."})
        QVERIFY(failureOf([&] { ReportShare::tempPathFor(QString::fromUtf8(bad)); }));

    // The slash in the name becomes an underscore and the spaces stay, which is why the whole name
    // passes as a single file name below.
    const QString name = QStringLiteral("customer_profile_") + ReportShare::namePart(QStringLiteral("U Ba/Kyaw"))
                         + QStringLiteral(".pdf");
    const QString path = runTask(ReportShare::sharePdf(nullptr, QByteArray("%PDF-1.4 test"), name));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("customer_profile_U Ba_Kyaw.pdf"));
    // The file also exists under its name in the temp folder once the share has finished.
    QVERIFY(QFileInfo::exists(QDir(SafeFileName::tempDir()).filePath(name)));

    const QString csvPath = runTask(ReportShare::shareCsv(nullptr, QByteArray("a\n"), QStringLiteral("x.csv")));
    QFile csvFile(csvPath);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    // Opened without text mode, so the comparison is byte for byte: no byte order mark and no
    // changed line ending.
    QCOMPARE(csvFile.readAll(), QByteArray("a\n"));
    // The double writes into a temporary directory that is deleted when this slot returns, so it
    // must not stay installed.
    ShareService::setShared(nullptr);
}

// Uses a table too long for one page without a repeated header, and compares the layout's own page
// count with the pages found in the finished PDF.
void TestReportKit::tablePagesWithFooterAndHeaderOnce()
{
    ReportDocument doc(QMarginsF(24, 24, 24, 24));
    doc.setFooter({QString::fromLatin1(ReportDocument::kPageCompact), 9, QColor(0x75, 0x75, 0x75)});
    doc.add(ReportBlock::heading(QStringLiteral("Title")));
    doc.add(ReportBlock::spacing(14));
    doc.add(ReportBlock::table(sampleTable(300, false)));
    const int pages = doc.pageCount();
    QVERIFY(pages >= 4);

    PdfPages pdf(doc.toPdf());
    QCOMPARE(pdf.count(), pages);

    // A4 measures about 595.28 by 841.89 points, which rounds to this size.
    QCOMPARE(pdf.pageSize(0).toSize(), QSize(595, 842));
    for (int page = 0; page < pages; ++page) {
        const QString text = pdf.text(page);
        QVERIFY2(text.contains(QStringLiteral("Page %1/%2").arg(page + 1).arg(pages)), qPrintable(text.left(200)));
        // Compares two truth values, so it fails both when the header is absent from the first
        // page and when it turns up on a later one.
        QCOMPARE(text.contains(QStringLiteral("Hdritem")), page == 0);
    }
    // Rows count from 0, so row 299 is the last of the 300. Finding it on the last page shows that
    // the end of the table was not dropped.
    QVERIFY(pdf.text(pages - 1).contains(QStringLiteral("Row0299")));

    // A one-page document says page 1 of 1.
    ReportDocument small;
    small.setFooter({QString::fromLatin1(ReportDocument::kPageSpaced), 7});
    small.add(ReportBlock::table(sampleTable(3, false)));
    PdfPages one(small.toPdf());
    QCOMPARE(one.count(), 1);
    QVERIFY(one.text(0).contains(QStringLiteral("Page 1 / 1")));
}

void TestReportKit::repeatedHeaderAndRunningHeader()
{
    ReportDocument doc(QMarginsF(18, 20, 18, 22));
    doc.setFooter({QString::fromLatin1(ReportDocument::kPageSpaced), 7});
    doc.setRunningHeader({QStringLiteral("Shop - Runninghead"), QStringLiteral("2026-01-01 ~ 2026-01-31")});
    doc.add(ReportBlock::table(sampleTable(200, true)));
    const int pages = doc.pageCount();
    QVERIFY(pages >= 3);
    PdfPages pdf(doc.toPdf());
    for (int page = 0; page < pages; ++page) {
        const QString text = pdf.text(page);
        QVERIFY(text.contains(QStringLiteral("Hdritem")));
        // The running header starts on the second page, while the table's own header is expected
        // on every page.
        QCOMPARE(text.contains(QStringLiteral("Runninghead")), page > 0);
        QVERIFY(text.contains(QStringLiteral("Page %1 / %2").arg(page + 1).arg(pages)));
    }
    pdf.savePngs(QStringLiteral("kit_running_header"));
}

void TestReportKit::rowsAreNeverSplitAndWideTablesFit()
{
    ReportDocument doc(QMarginsF(24, 24, 24, 24));
    doc.setFooter({QString::fromLatin1(ReportDocument::kPageCompact)});
    // Takes the header and styles of the sample and no rows. The rows added below have one cell of
    // 300 characters, 60 times "word" and a space.
    ReportTable t = sampleTable(0, false);
    const QString longText = QStringLiteral("word ").repeated(60);
    for (int i = 0; i < 40; ++i)
        t.rows.push_back({ReportCell::of(QStringLiteral("d%1").arg(i)), ReportCell::of(longText), ReportCell::of(QString()),
                          ReportCell::of(QString()), ReportCell::of(QStringLiteral("1"))});
    const ReportBlock table = ReportBlock::table(t);
    // A precondition: if the table fitted at its natural width, nothing would have to wrap and the
    // checks below would prove little.
    QVERIFY(table.naturalWidth() > doc.contentWidth());
    doc.add(table);

    const auto placements = doc.paginate();
    int next = 0;
    // The lowest point that content may reach, the page height less the bottom margin of 24.
    const double bottom = ReportDocument::kPageHeight - 24;
    for (const auto& p : placements) {
        // A placement covers the rows from p.from up to but not including p.to. Starting at 0 and
        // ending at 40 without a gap means that each row is placed once and whole.
        QCOMPARE(p.from, next);  // rows continue where the last page stopped
        QVERIFY(p.to > p.from);
        // The small allowance absorbs rounding in the sum of row heights.
        QVERIFY(p.y + p.height <= bottom + 0.01);
        next = p.to;
    }
    QCOMPARE(next, 40);
    QVERIFY(placements.size() > 1);
    PdfPages(doc.toPdf()).savePngs(QStringLiteral("kit_wrapped_rows"));
}

void TestReportKit::blocksLookRight()
{
    ReportDocument doc(QMarginsF(24, 24, 24, 24));
    doc.setFooter({QString::fromLatin1(ReportDocument::kPageCompact)});
    // Myanmar text enters the blocks as a picture made by MyanmarPdfText, here in opaque white to
    // stand out on the dark box. Latin text goes in as text.
    doc.add(ReportBlock::box(
        {ReportBlock::text(QStringLiteral("Golden Shop"), {24, true, QColor(0xFF, 0xC1, 0x07)}),
         ReportBlock::spacing(4),
         ReportBlock::picture(MyanmarPdfText::cached(QStringLiteral("လှုပ်ရှားမှု မှတ်တမ်း / Movement History"), 16,
                                                     320, false, 0xFFFFFFFF)),
         ReportBlock::spacing(8),
         ReportBlock::text(QStringLiteral("Date: All Time   |   Direction: ALL"), {10, false, QColor(0xE0, 0xE0, 0xE0)})},
        {QColor(0x21, 0x21, 0x21), QColor(), 0, 12, 16}));
    doc.add(ReportBlock::spacing(14));
    ReportSummaryStyle s{{QColor(0xF5, 0xF5, 0xF5), QColor(0x9E, 0x9E, 0x9E), 0.5, 8, 10},
                         {9, false, QColor(0x61, 0x61, 0x61)},
                         4,
                         {13, true}};
    doc.add(ReportBlock::summaryRow({ReportBlock::summaryBox(QStringLiteral("Total IN Qty"), QStringLiteral("1,200"), s),
                                     ReportBlock::summaryBox(QStringLiteral("Total OUT Qty"), QStringLiteral("300"), s),
                                     ReportBlock::summaryBox(QStringLiteral("Net Change"), QStringLiteral("900"), s)}));
    doc.add(ReportBlock::spacing(14));
    doc.add(ReportBlock::row({ReportBlock::fixed(ReportBlock::text(QStringLiteral("#1"), {9, true, QColor(0xFF, 0x98, 0)})),
                              ReportBlock::fixed(ReportBlock::picture(MyanmarPdfText::cached(
                                  QStringLiteral("ဆန် ၅ ကီလို"), 9, 160, true))),
                              ReportBlock::flex(ReportBlock::spacing(0)),
                              ReportBlock::fixed(ReportBlock::text(QStringLiteral("12 pcs  •  24,000 MMK"), {9}))},
                             6));
    doc.add(ReportBlock::bar(30, 1000, 6, QColor(0xFF, 0xC1, 0x07), QColor(0xEE, 0xEE, 0xEE)));
    doc.add(ReportBlock::spacing(14));
    ReportTable t = sampleTable(5, false);
    // One text cell is exchanged for a picture, so the row has to lay out both kinds side by side.
    t.rows[1][1] = ReportCell::of(MyanmarPdfText::cached(QStringLiteral("မုန့်ဟင်းခါး"), 8, 150));
    doc.add(ReportBlock::table(t));
    const QByteArray bytes = doc.toPdf();
    PdfPages pdf(bytes);
    QCOMPARE(pdf.count(), 1);
    const QString text = pdf.text(0);
    // The search covers Latin text only, since the words drawn as pictures are not looked for in
    // the page's text. Their look is left to the saved image.
    for (const char* expected : {"Golden Shop", "Total IN Qty", "Net Change", "Hdramount", "Page 1/1"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    pdf.savePngs(QStringLiteral("kit_blocks"));
}

// Handed to the PDF trimmed to its ink, scaled down when drawn much smaller and, in black, as
// 16 steps of coverage: on the page it looks as the whole picture drawn there does.
void TestReportKit::picturesLookAsDrawnWhole_data()
{
    // The two limits belong to a row because the loss differs: reduced pictures may differ at
    // their edges, while a picture without ink must match exactly.
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<int>("most");       // the largest difference of a channel
    QTest::addColumn<double>("mean");    // the mean difference
    const PdfTextImage note = MyanmarPdfText::cached(QStringLiteral("မှတ်ချက် ကော်ဖီ 12"), 9, 140);
    const PdfTextImage blue = MyanmarPdfText::cached(QStringLiteral("ငွေလွှဲ KBZPay"), 9, 140, true, 0xFF1565C0);
    // A gradient with no alpha channel, whose neighbouring pixels differ, so a shift or a wrong
    // scale would show in the comparison.
    QImage photo(90, 60, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 2, y * 3, 128));
    QImage blank(120, 40, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    QTest::newRow("black text at its size") << note.image << QRectF(QPointF(3, 5), note.size) << 9 << 0.5;
    QTest::newRow("coloured text") << blue.image << QRectF(QPointF(3, 5), blue.size) << 1 << 0.01;
    // Scaled down by area, where the painter samples: edges differ, the text does not.
    QTest::newRow("text drawn at a third") << note.image << QRectF(QPointF(3, 5), note.size / 3) << 255 << 8.0;
    // Here 60 by 9000 pixels go into 6 by 300 points, so the height shrinks three times as much as
    // the width.
    QTest::newRow("very tall picture drawn small") << kitTallPicture() << QRectF(2, 2, 6, 300) << 80 << 2.0;
    QTest::newRow("opaque picture") << photo << QRectF(1, 1, 30, 20) << 1 << 0.01;
    QTest::newRow("no ink") << blank << QRectF(1, 1, 40, 13) << 0 << 0.0;
    // A null picture must leave the canvas white, as drawing it with the painter does.
    QTest::newRow("nothing to read") << QImage() << QRectF(1, 1, 40, 13) << 0 << 0.0;
}

void TestReportKit::picturesLookAsDrawnWhole()
{
    QFETCH(QImage, picture);
    QFETCH(QRectF, target);
    QFETCH(int, most);
    QFETCH(double, mean);
    // Runs the same comparison without a scope and within one, since drawing must look alike in
    // both. The optional ends the scope at the end of its pass.
    for (const bool scoped : {false, true}) {
        std::optional<PdfPictureEmbed::Scope> scope;
        if (scoped)
            scope.emplace();
        const QImage embedded = kitCanvas(picture, target, true);
        const QImage whole = kitCanvas(picture, target, false);
        const auto [m, avg] = kitDifference(embedded, whole);
        QVERIFY2(m <= most && avg <= mean, qPrintable(QStringLiteral("largest %1, mean %2").arg(m).arg(avg)));
        // As much ink on the page (scaling smooths edges, it neither thins nor thickens).
        const double ink = kitInk(embedded);
        const double wholeInk = kitInk(whole);
        // The limit is a tenth of the whole picture's ink. Written as a product, it also holds for
        // a blank picture, where both sides are 0.
        QVERIFY2(std::abs(ink - wholeInk) <= 0.1 * wholeInk, qPrintable(QStringLiteral("%1 / %2").arg(ink).arg(wholeInk)));
    }
}

// A picture drawn on many rows is one image of the file; another picture of the same size (two
// notes whose pictures measure alike) is its own image and is never mistaken for the first.
void TestReportKit::picturesGoIntoTheFileOnceEach()
{
    const PdfTextImage a = MyanmarPdfText::cached(QStringLiteral("ကော်ဖီ ၁"), 9, 140);
    PdfTextImage b = a;
    b.image = a.image.mirrored(true, false);  // same size, other pixels
    {
        // The inner block ends this scope before the document is made, so the document starts
        // without the pictures prepared here.
        PdfPictureEmbed::Scope scope;
        const QRectF target(QPointF(2, 2), a.size);
        kitCanvas(a.image, target, true);
        // The first picture is already prepared at this point. Comparing the second with its own
        // whole drawing would reveal the first being used in its place.
        const auto [m, avg] = kitDifference(kitCanvas(b.image, target, true), kitCanvas(b.image, target, false));
        QVERIFY2(m <= 9 && avg <= 0.5, qPrintable(QStringLiteral("largest %1, mean %2").arg(m).arg(avg)));
        // One entry for each of the two pictures, although their size and target are equal.
        QCOMPARE(scope.preparedCount(), 2);
    }

    ReportTable t;
    t.columns = {ReportColumn::content(), ReportColumn::content()};
    t.header = {ReportCell::of(QStringLiteral("Item")), ReportCell::of(QStringLiteral("Note"))};
    // The second column alternates, so 60 rows draw the first picture 90 times and the second 30
    // times.
    for (int i = 0; i < 60; ++i)  // over two pages
        t.rows.push_back({ReportCell::of(a), ReportCell::of(i % 2 ? b : a)});
    ReportDocument doc;
    doc.add(ReportBlock::table(t));
    QVERIFY(doc.pageCount() >= 2);
    const QByteArray bytes = doc.toPdf();
    // Each picture: its colour and its alpha mask.
    QCOMPARE(bytes.count("/Subtype /Image"), 4);
    PdfPages pdf(bytes);
    QVERIFY(pdf.text(0).contains(QStringLiteral("Note")));
    pdf.savePngs(QStringLiteral("kit_pictures_once"));
}

TOLVANE_TEST_MAIN(TestReportKit)
#include "tst_report_kit.moc"
