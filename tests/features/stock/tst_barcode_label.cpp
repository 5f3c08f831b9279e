// Barcode labels read back as a scanner and a printer see them: the label PDF rasterised at a
// label printer's 203 and 300 dpi in black and white and decoded with zbarimg (zbar-tools); a
// warning on the page when a barcode's narrowest bar is under two dots at 203 dpi; a long
// Myanmar name on three lines above the bars; and the print job on the label's own 40 x 30 mm
// page whatever paper the print dialog chose.

#include "support/pdf_pages.h"
#include "support/test_support.h"

#include "features/stock/barcode_label_service.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kLongName = QStringLiteral("မြန်မာ့လက်ဖက်ရည်ခြောက် အထူးကောင်း ရွှေလက်ဖက် ပိုက်ဆံအိတ်ထုပ် ကြီး အလွန်ရှည်သောအမည်");

QImage render(const QByteArray& pdf, double dpi, QSizeF* points = nullptr)
{
    PdfPages pages(pdf);
    if (points)
        *points = pages.pageSize(0);
    return pages.render(0, dpi);
}

// The page as a thermal printer puts it on paper: each dot black or white, on a white backing.
QImage printedDots(const QImage& page)
{
    QImage out(page.size() + QSize(40, 40), QImage::Format_Grayscale8);
    out.fill(255);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            out.setPixel(x + 20, y + 20, qGray(page.pixel(x, y)) < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return out;
}

// What zbarimg reads from the picture; empty when it reads nothing.
QString scanned(const QImage& picture, const QString& name)
{
    const QString path = QDir(testOutputDir()).filePath(name + QStringLiteral(".png"));
    picture.save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    zbar.waitForFinished(20000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

bool inkBetweenRows(const QImage& image, int fromRow, int toRow)
{
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                return true;
    return false;
}

}  // namespace

class TstBarcodeLabel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    PdfFilePrintService* m_print = nullptr;
    std::unique_ptr<QWidget> m_host;

private slots:
    void initTestCase()
    {
        auto print = std::make_unique<PdfFilePrintService>(m_dir.path());
        m_print = print.get();
        PrintService::setShared(std::move(print));
        m_host = std::make_unique<QWidget>();
        m_host->resize(1366, 768);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void scansAtLabelPrinterDots_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("tooFine");
        QTest::newRow("6 digits") << QStringLiteral("885001") << false;
        QTest::newRow("EAN-13 digits") << QStringLiteral("8850999111222") << false;
        QTest::newRow("9 letters and digits") << QStringLiteral("ABC-12345") << false;
        QTest::newRow("13 letters and digits") << QStringLiteral("SKU-2024-0012") << true;
        QTest::newRow("17 letters and digits") << QStringLiteral("ITEM-0001-BLUE-XL") << true;
    }

    // A barcode whose bars are at least two dots wide at 203 dpi scans from the printed label at
    // 203 and 300 dpi; one that is finer is warned of on the page, and the label still prints.
    void scansAtLabelPrinterDots()
    {
        QFETCH(QString, barcode);
        QFETCH(bool, tooFine);
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QSKIP("zbarimg is not installed: it comes with zbar-tools (scripts/deps installs it)");
        QCOMPARE(BarcodeLabelService::narrowestBarMm(barcode) < 2 * 25.4 / 203, tooFine);

        const QByteArray pdf = BarcodeLabelService::buildBarcodeLabelPdf(barcode, QStringLiteral("Tea"));
        const QString tag = QString(barcode).replace(QLatin1Char('-'), QLatin1Char('_'));
        if (!tooFine) {
            for (const int dpi : {203, 300})
                QCOMPARE(scanned(printedDots(render(pdf, dpi)), QStringLiteral("label_%1_%2dpi").arg(tag).arg(dpi)),
                         barcode);
        }

        PageDriving::barText(m_host.get());
        const int jobs = m_print->jobs.size();
        runTask(BarcodeLabelService::printLabel(m_host.get(), Row{{"barcode", barcode}, {"name_mm", "Tea"}}));
        QCOMPARE(m_print->jobs.size(), jobs + 1);
        const QString bar = PageDriving::barText(m_host.get());
        QCOMPARE(bar.contains(QLatin1String("203-dpi")), tooFine);
    }

    void warningInMyanmar()
    {
        PageDriving::setLanguage(QStringLiteral("my"));
        runTask(BarcodeLabelService::printLabel(m_host.get(), Row{{"barcode", "ITEM-0001-BLUE-XL"}, {"name_mm", "ဆပ်ပြာ"}}));
        QVERIFY(PageDriving::barText(m_host.get()).startsWith(QStringLiteral("ဒီ barcode က ရှည်နေပါတယ်")));
        saveScreenshot(m_host.get(), QStringLiteral("barcode_label_warning_my"));
        PageDriving::setLanguage(QStringLiteral("en"));
    }

    // The print job carries the label's 40 x 30 mm page, though the dialog put Letter in its
    // place, and what it prints scans as the barcode.
    void printJobOnLabelPage()
    {
        runTask(BarcodeLabelService::printLabel(m_host.get(), Row{{"barcode", "  8850999111222 "}, {"name_mm", kLongName}}));
        QCOMPARE(m_print->dialogFound.back().fullRectPoints().size(), QSize(113, 85));
        QFile file(m_print->outputs.last());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSizeF points;
        const QImage printed = render(file.readAll(), 300, &points);
        QCOMPARE(points.toSize(), QSize(113, 85));
        if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QCOMPARE(scanned(printedDots(printed), QStringLiteral("label_printed_300dpi")), QStringLiteral("8850999111222"));
    }

    void longNameOnThreeLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::newRow("long Myanmar") << kLongName << 3;
        QTest::newRow("Myanmar for five lines, cut") << kLongName + QStringLiteral(" ") + kLongName << 3;
        QTest::newRow("short Myanmar") << QStringLiteral("ဆပ်ပြာ") << 1;
        QTest::newRow("three English lines") << QStringLiteral("Golden Mandalay premium green tea leaves") << 3;
        QTest::newRow("none") << QString() << 0;
    }

    // The name wraps within 36 mm onto at most three lines (the screenshots show them), all of
    // them clear of the bars and inside the 2 mm margins.
    void longNameOnThreeLines()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        const double dpi = 600;
        const double px = dpi / 25.4;  // pixels a millimetre
        const QImage label = render(BarcodeLabelService::buildBarcodeLabelPdf(QStringLiteral("885001"), name), dpi);
        label.save(QDir(testOutputDir()).filePath(QStringLiteral("barcode_label_%1.png").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
        // The bars start 3 mm from the left edge (a 34 mm box centred on 40 mm) with a bar of the
        // start character: the first row where that column is inked for 8 mm on end.
        const int column = int(3.1 * px);
        int barsTop = -1;
        for (int y = 0, run = 0; y < label.height() && barsTop < 0; ++y) {
            run = qGray(label.pixel(column, y)) < 128 ? run + 1 : 0;
            if (run >= int(8 * px))
                barsTop = y - run + 1;
        }
        QVERIFY(barsTop > 0);
        QCOMPARE(BarcodeLabelService::nameBlock(name).lines.size(), lines);
        // The name stands clear above the bars (1.5 points of white at least).
        QVERIFY(!inkBetweenRows(label, barsTop - int(1.5 / 72 * dpi), barsTop));
        // Nothing in the top and bottom margins.
        QVERIFY(!inkBetweenRows(label, 0, int(2 * px)));
        QVERIFY(!inkBetweenRows(label, label.height() - int(2 * px), label.height()));
    }
};

TOLVANE_TEST_MAIN(TstBarcodeLabel)
#include "tst_barcode_label.moc"
