// The receipt PDF at both paper widths in both forms and languages (rendered to pictures: no
// ink outside the content area), the receipt output and share sheets driven by their buttons
// (picture, PDF and print, file names cleaned into the app's temporary folder, failures shown
// as "Print error: "), barcode labels (the name fitted above the bars; a barcode Code 128
// cannot encode), and one running instance handing over to the running window.

#include "support/test_support.h"

#include "../bench/bench_memory.h"

#include "core/theme/app_theme.h"
#include "data/local_db.h"
#include "data/safe_file_name.h"
#include "documents/myanmar_pdf_text.h"
#include "features/stock/barcode_label_service.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "l10n/gen/app_localizations.h"
#include "platform/deep_link_channel.h"
#include "platform/profile_lock.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_logo.h"
#include "shop/sales/receipt_pdf.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/pdf_pages.h"
#include "support/text_fit.h"
#include "views/receipt_share.h"
#include "widgets/modal_overlay.h"
#include <QLabel>
#include "l10n/tx.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPdfDocument>
#include <QProcess>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

namespace {

ReceiptPdfInput sampleReceipt(int paperWidth, bool forPrinter, bool myanmar)
{
    ReceiptPdfInput in;
    const auto loc = lookupAppLocalizations(myanmar ? QStringLiteral("my") : QStringLiteral("en"));
    in.labels = ReceiptLabels::of(*loc);
    in.createdAt = QDateTime(QDate(2026, 3, 14), QTime(14, 5));
    in.customerName = QStringLiteral("ဒေါ်လှလှဝင်း (ရန်ကုန်မြို့ မင်္ဂလာတောင်ညွန့်မြို့နယ် ကုန်စုံဆိုင်)");
    in.soldBy = QStringLiteral("ကိုအောင်ကျော်မိုး Aung Kyaw Moe the Senior Cashier");
    in.lines = {
        ReceiptLine{QStringLiteral("မြန်မာ့လက်ဖက်ရည်ခြောက် အထူးကောင်း ပိုက်ဆံအိတ်ထုပ် ကြီး · ဘူး"),
                    QStringLiteral("ရွှေလက်ဖက်"), 2, 6000},
        ReceiptLine{QStringLiteral("Rice (Paw San Hmwe) premium long grain"), std::nullopt, 1.25, 2000},
        ReceiptLine{QStringLiteral("ဆပ်ပြာ"), std::nullopt, 3, 850},
    };
    in.paymentType = QStringLiteral("CREDIT");
    in.subtotal = 12000 + 2500 + 2550;
    in.discount = 50;
    in.total = in.subtotal - in.discount;
    in.amountPaid = 5000;
    in.tender = QStringLiteral("KBZPAY");
    in.tenderRef = QStringLiteral(" 00112233445566 ");
    in.dueDate = QDate(2026, 4, 1);
    in.receiptNo = QStringLiteral("R260314-7KQ004");
    in.forPrinter = forPrinter;
    ShopProfile& p = in.profile;
    p.shopName = QStringLiteral("ရွှေမန္တလေး ကုန်စုံဆိုင် Golden Mandalay General Store");
    p.tagline = QStringLiteral("Quality goods since 1998, fair prices every day");
    p.phone = QStringLiteral("09 450 123 456, 09 777 888 999");
    p.address = QStringLiteral("အမှတ် ၁၂၃၊ ၃၅ လမ်း၊ ၇၈ နှင့် ၇၉ လမ်းကြား၊ ချမ်းအေးသာစံမြို့နယ်၊ မန္တလေးမြို့");
    p.taxId = QStringLiteral("TIN-1234567890");
    p.receiptFooterMessage = QStringLiteral("ဝယ်ယူအားပေးမှုအတွက် ကျေးဇူးအထူးတင်ပါသည်။ ပစ္စည်းပြန်လဲလိုပါက ၇ ရက်အတွင်း ပြေစာနှင့်အတူ ယူလာပါ။");
    p.socialLine = QStringLiteral("facebook.com/golden.mandalay.general.store.official.page");
    p.receiptPaperWidth = paperWidth;
    return in;
}

QImage pageImage(const QByteArray& pdf, QSizeF* points = nullptr)
{
    PdfPages pages(pdf);
    if (points)
        *points = pages.pageSize(0);
    return pages.render(0, 200);
}

// Pixels of the strips between x0 and x1 points from each edge that differ from the colour.
int inkBetween(const QImage& image, double pxPerPt, double from, double to, QRgb background, int tolerance)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const auto off = [&](int x, int y) {
        const QRgb c = img.pixel(x, y);
        return qAbs(qRed(c) - qRed(background)) > tolerance || qAbs(qGreen(c) - qGreen(background)) > tolerance ||
               qAbs(qBlue(c) - qBlue(background)) > tolerance;
    };
    const int a = int(std::ceil(from * pxPerPt));
    const int b = int(std::floor(to * pxPerPt));
    int ink = 0;
    for (int y = a; y < img.height() - a; ++y)
        for (int x = a; x < b; ++x)
            ink += off(x, y) + off(img.width() - 1 - x, y);
    for (int x = a; x < img.width() - a; ++x)
        for (int y = a; y < b; ++y)
            ink += off(x, y) + off(x, img.height() - 1 - y);
    return ink;
}

// A sale of n lines with Myanmar names, each line 2 pieces at its own price (10,000 + 3 x i), so
// that every line amount (20,000 + 6 x i) is a text of its own on the receipt.
ReceiptPdfInput manyLines(int n)
{
    static const QStringList names{
        QStringLiteral("မြန်မာ့လက်ဖက်ရည်ခြောက်"), QStringLiteral("ဆန် ပေါ်ဆန်းမွှေး"), QStringLiteral("ဆီ စားအုန်းဆီ"),
        QStringLiteral("ဆပ်ပြာ မွှေးကြိုင်"), QStringLiteral("ကော်ဖီမစ် ၃ မျိုး"), QStringLiteral("ငါးပိ ရခိုင်"),
    };
    ReceiptPdfInput in = sampleReceipt(80, false, true);
    in.lines.clear();
    in.subtotal = 0;
    for (int i = 0; i < n; ++i) {
        in.lines.append(ReceiptLine{names[i % names.size()] + QStringLiteral(" %1").arg(i + 1), std::nullopt, 2,
                                    double(10000 + 3 * i)});
        in.subtotal += 2 * (10000 + 3 * i);
    }
    in.discount = 0;
    in.total = in.subtotal;
    in.amountPaid = std::nullopt;
    // A shop as most have it: name, address and a short footer; a customer and a seller.
    in.customerName = QStringLiteral("ဒေါ်လှလှဝင်း");
    in.soldBy = QStringLiteral("ကိုအောင်ကျော်");
    in.profile.shopName = QStringLiteral("ရွှေမန္တလေး ကုန်စုံဆိုင်");
    in.profile.address = QStringLiteral("အမှတ် ၁၂၃၊ ၃၅ လမ်း၊ မန္တလေးမြို့");
    in.profile.tagline.clear();
    in.profile.phone = std::nullopt;
    in.profile.taxId = std::nullopt;
    in.profile.socialLine = std::nullopt;
    in.profile.receiptFooterMessage = QStringLiteral("ကျေးဇူးတင်ပါသည်");
    return in;
}

// The pictures of the file: each image object that is no other's soft mask, as its stream
// followed by its soft mask's stream (two pictures are the same when both are).
QList<QByteArray> pictures(const QByteArray& pdf)
{
    struct Object {
        QByteArray dict;
        QByteArray stream;
    };
    QHash<int, Object> images;
    QSet<int> masks;
    static const QRegularExpression objectStart(QStringLiteral("(\\d+) 0 obj"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = objectStart.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const qsizetype start = m.capturedEnd();
        const qsizetype streamAt = pdf.indexOf("stream", start);
        const qsizetype endObj = pdf.indexOf("endobj", start);
        if (streamAt < 0 || endObj < 0 || streamAt > endObj)
            continue;
        const QByteArray dict = pdf.mid(start, streamAt - start);
        if (!dict.contains("/Subtype /Image"))
            continue;
        const qsizetype end = pdf.indexOf("endstream", streamAt);
        images.insert(m.captured(1).toInt(), Object{dict, pdf.mid(streamAt + 6, end - streamAt - 6)});
        static const QRegularExpression smask(QStringLiteral("/SMask (\\d+) 0 R"));
        const auto sm = smask.match(QString::fromLatin1(dict));
        if (sm.hasMatch())
            masks.insert(sm.captured(1).toInt());
    }
    QList<QByteArray> out;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        if (masks.contains(it.key()))
            continue;
        static const QRegularExpression smask(QStringLiteral("/SMask (\\d+) 0 R"));
        const auto sm = smask.match(QString::fromLatin1(it->dict));
        out.append(it->stream + (sm.hasMatch() ? images.value(sm.captured(1).toInt()).stream : QByteArray()));
    }
    return out;
}

}  // namespace

class TstReceiptOutput : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    FolderShareService* m_share = nullptr;
    PdfFilePrintService* m_print = nullptr;
    std::unique_ptr<QWidget> m_host;

    ModalOverlay* overlay()
    {
        ModalOverlay* found = nullptr;
        for (int i = 0; i < 250 && !found; ++i) {
            for (ModalOverlay* o : m_host->findChildren<ModalOverlay*>())
                if (!o->isClosing())
                    found = o;
            if (!found)
                QTest::qWait(20);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        auto share = std::make_unique<FolderShareService>(m_dir.path());
        m_share = share.get();
        ShareService::setShared(std::move(share));
        auto print = std::make_unique<PdfFilePrintService>(m_dir.path());
        m_print = print.get();
        PrintService::setShared(std::move(print));
    }

    void init()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(1366, 768);
        m_host->setStyleSheet(QStringLiteral("background: #F4F1EA;"));
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void cleanup()
    {
        m_host.reset();
        PageDriving::setLanguage(QStringLiteral("en"));
        MyanmarPdfText::setRenderCheckForTest({});
    }

    void receiptStaysInsideContent_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("forPrinter");
        QTest::addColumn<bool>("myanmar");
        for (int width : {58, 80})
            for (bool printer : {false, true})
                for (bool my : {false, true})
                    QTest::addRow("%dmm %s %s", width, printer ? "printer" : "coloured", my ? "my" : "en")
                        << width << printer << my;
    }

    void receiptStaysInsideContent()
    {
        QFETCH(int, width);
        QFETCH(bool, forPrinter);
        QFETCH(bool, myanmar);
        const QByteArray pdf = ReceiptPdf::render(sampleReceipt(width, forPrinter, myanmar), ReceiptLogo::fallback());
        QSizeF points;
        const QImage image = pageImage(pdf, &points);
        QVERIFY(!image.isNull());
        // Qt keeps page sizes in whole points: 58 mm is 164 points, 80 mm 227.
        QCOMPARE(points.width(), std::round(width * 72 / 25.4));
        const double pxPerPt = image.width() / points.width();
        const QString name = QStringLiteral("receipt_%1mm_%2_%3")
                                 .arg(width)
                                 .arg(forPrinter ? QStringLiteral("printer") : QStringLiteral("coloured"))
                                 .arg(myanmar ? QStringLiteral("my") : QStringLiteral("en"));
        image.save(QDir(testOutputDir()).filePath(name + QStringLiteral(".png")));
        // Between the page edge and the content (the border line of the coloured form aside),
        // only the page's own background: a faint watermark at most, no text or band.
        if (forPrinter) {
            QCOMPARE(inkBetween(image, pxPerPt, 0.5, ReceiptPdf::kMargin - 0.5, 0xFFFFFFFF, 8), 0);
        } else {
            QCOMPARE(inkBetween(image, pxPerPt, 0.5, 5.2, 0xFFFFFBF2, 28), 0);
            QCOMPARE(inkBetween(image, pxPerPt, 7.5, ReceiptPdf::kMargin - 0.5, 0xFFFFFBF2, 28), 0);
        }
    }

    void pictureKeepsEveryPixel_data()
    {
        QTest::addColumn<bool>("forPrinter");
        QTest::newRow("coloured") << false;
        QTest::newRow("printer") << true;
    }

    // The shared PNG holds the rasterised page exactly; the black and white printer form is
    // stored as greyscale, the coloured form keeps its colours.
    void pictureKeepsEveryPixel()
    {
        QFETCH(bool, forPrinter);
        const QByteArray pdf = ReceiptPdf::render(sampleReceipt(80, forPrinter, true), ReceiptLogo::fallback());
        const QImage page = ReceiptShare::imageFromPdf(pdf).convertToFormat(QImage::Format_RGB32);
        const QImage picture = QImage::fromData(ReceiptShare::pngFromPdf(pdf), "PNG");
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.format() == QImage::Format_Grayscale8, forPrinter);
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), page);
        // It says the 200 dpi it is made at.
        QCOMPARE(picture.dotsPerMeterX(), 7874);
        QCOMPARE(picture.dotsPerMeterY(), 7874);
    }

    void longReceipts_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        QTest::newRow("30 lines") << 30 << 1;
        QTest::newRow("300 lines") << 300 << 2;
        QTest::newRow("500 lines") << 500 << 2;
    }

    // A receipt too tall for one page of common PDF readers (14,400 points) goes on over roll
    // pages, each within that height, every line on exactly one of them; every picture is in
    // the file once; the shared picture is page 1's.
    void longReceipts()
    {
        QFETCH(int, lines);
        QFETCH(int, pages);
        const ReceiptPdfInput in = manyLines(lines);
        const QByteArray pdf = ReceiptPdf::render(in, ReceiptLogo::fallback());
        PdfPages doc(pdf);
        {
            QFile f(QDir(testOutputDir()).filePath(QStringLiteral("receipt_%1_lines.pdf").arg(lines)));
            f.open(QIODevice::WriteOnly);
            f.write(pdf);
        }
        QCOMPARE(doc.count(), pages);
        QString text;
        for (int page = 0; page < doc.count(); ++page) {
            QCOMPARE(doc.pageSize(page).width(), std::round(80 * 72 / 25.4));
            QVERIFY2(doc.pageSize(page).height() <= 14400, qPrintable(QString::number(doc.pageSize(page).height())));
            text += doc.flatText(page);
        }
        for (int i = 0; i < lines; ++i) {
            const QString amount = F::mmk(2 * (10000 + 3 * i)).remove(QLatin1Char(' ')).remove(QChar(0xA0));
            QCOMPARE(text.count(amount), 1);
        }
        const QList<QByteArray> inFile = pictures(pdf);
        QVERIFY(!inFile.isEmpty());
        QCOMPARE(QSet<QByteArray>(inFile.cbegin(), inFile.cend()).size(), inFile.size());
        if (lines == 30)
            QVERIFY2(pdf.size() < 120 * 1024, qPrintable(QString::number(pdf.size())));
        doc.savePngs(QStringLiteral("receipt_%1_lines").arg(lines));

        const QImage picture = QImage::fromData(ReceiptShare::pngFromPdf(pdf), "PNG");
        QCOMPARE(picture.size(), (doc.pageSize(0) * 200 / 72).toSize());
    }

    // A receipt over several roll pages reaches the customer whole when shared as a picture: one
    // picture a page, each page marked with the receipt number and "1/2", "2/2", the last one
    // holding the total; every picture is written and can be copied.
    void longReceiptSharedPageByPage()
    {
        const ReceiptPdfInput input = manyLines(500);
        const QString total = F::mmk(input.total).remove(QLatin1Char(' ')).remove(QChar(0xA0));
        PdfPages doc(ReceiptPdf::render(input, ReceiptLogo::fallback()));
        const int count = doc.count();
        QCOMPARE(count, 2);
        for (int page = 0; page < count; ++page) {
            const QString text = doc.flatText(page);
            QVERIFY2(text.contains(input.receiptNo), qPrintable(QStringLiteral("page %1").arg(page + 1)));
            QVERIFY2(text.contains(QStringLiteral("%1/%2").arg(page + 1).arg(count)), qPrintable(text.left(200)));
            QCOMPARE(text.contains(total), page == count - 1);
        }

        const QString base = QStringLiteral("receipt_R260314-7KQ004");
        ReceiptShare::Output out = ReceiptShare::Output::None;
        auto run = [&]() -> QCoro::Task<> { out = co_await ReceiptShare::choose(m_host.get(), base, input); };
        auto task = run();
        ModalOverlay* sheet = overlay();
        QVERIFY(sheet);
        sheet->findChild<QPushButton*>(QStringLiteral("receiptShare.image"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(out, ReceiptShare::Output::Image, 60000);
        ModalOverlay* shareSheet = overlay();
        QVERIFY(shareSheet);
        QTest::qWait(300);
        saveScreenshot(m_host.get(), QStringLiteral("receipt_share_sheet_two_pages"));
        QList<QPushButton*> copies;
        for (QPushButton* b : shareSheet->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QLatin1String("share.copyPicture")))
                copies << b;
        QCOMPARE(copies.size(), count);
        for (int page = 0; page < count; ++page) {
            const QString path = SafeFileName::tempPath(base + QStringLiteral("_%1of%2").arg(page + 1).arg(count), QStringLiteral("png"));
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            QImageReader picture(path, "PNG");
            QCOMPARE(picture.size(), (doc.pageSize(page) * 200 / 72).toSize());
        }
        // The last page's picture, with the total, is the one its entry copies.
        auto* last = shareSheet->findChild<QPushButton*>(QStringLiteral("share.copyPicture.%1").arg(count));
        QVERIFY(last);
        last->click();
        QCOMPARE(m_share->copied.size(), (doc.pageSize(count - 1) * 200 / 72).toSize());
    }

    // Sharing a 500-line receipt as pictures, one a page, holds a band of one 40,000-row page at
    // a time, never a page (100 MB decoded) nor a second copy of a band: the process grows by
    // the PDF with its text picture cache (about 66 MB, 44 MB of it the cache, bounded at 48 MB),
    // one band of 8,192 rows (21 MB), the PNGs (about 10 MB) and the PDF reader's own memory. A
    // copy entry still copies its whole page.
    void longReceiptPictureShareStaysSmall()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps freed memory resident");
#endif
        if (BenchMemory::peakMb() <= 0)
            QSKIP("no figures of the process's memory on this system");
        if (!qEnvironmentVariableIsSet("TOLVANE_TEST_FRESH_PROCESS")) {
            // Measured in a process of its own: memory that earlier tests freed and the process
            // kept would take in the growth here.
            QProcess fresh;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TOLVANE_TEST_FRESH_PROCESS"), QStringLiteral("1"));
            fresh.setProcessEnvironment(env);
            fresh.setProcessChannelMode(QProcess::MergedChannels);
            fresh.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
            QVERIFY(fresh.waitForFinished(180000));
            const QString output = QString::fromUtf8(fresh.readAll());
            QVERIFY2(fresh.exitStatus() == QProcess::NormalExit && fresh.exitCode() == 0, qPrintable(output));
            QVERIFY2(output.contains(QLatin1String("PASS   : TstReceiptOutput::longReceiptPictureShareStaysSmall()")),
                     qPrintable(output));
            return;
        }
        const ReceiptPdfInput input = manyLines(500);
        MyanmarPdfText::clear();
        ReceiptShare::Output out = ReceiptShare::Output::None;
        auto run = [&]() -> QCoro::Task<> {
            out = co_await ReceiptShare::choose(m_host.get(), QStringLiteral("receipt_long"), input);
        };
        BenchMemory::resetPeak();
        const double before = BenchMemory::residentMb();
        auto task = run();
        ModalOverlay* sheet = overlay();
        QVERIFY(sheet);
        sheet->findChild<QPushButton*>(QStringLiteral("receiptShare.image"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(out, ReceiptShare::Output::Image, 60000);
        const double growth = BenchMemory::peakMb() - before;
        QVERIFY2(growth < 112, qPrintable(QStringLiteral("%1 MB").arg(growth)));

        ModalOverlay* shareSheet = overlay();
        QVERIFY(shareSheet);
        shareSheet->findChild<QPushButton*>(QStringLiteral("share.copyPicture.1"))->click();
        const PdfPages pages(ReceiptPdf::render(input, ReceiptLogo::fallback()));
        QCOMPARE(m_share->copied.size(), (pages.pageSize(0) * 200 / 72).toSize());
    }

    // The watermark of the built-in logo is its badge: nothing on it darkens the page like a
    // line of blacked-out text would.
    void watermarkHasNoBars()
    {
        ReceiptPdfInput with = sampleReceipt(80, false, false);
        with.profile.receiptShowWatermark = true;
        ReceiptPdfInput without = with;
        without.profile.receiptShowWatermark = false;
        const QImage a = pageImage(ReceiptPdf::render(with, ReceiptLogo::fallback())).convertToFormat(QImage::Format_RGB32);
        const QImage b = pageImage(ReceiptPdf::render(without, ReceiptLogo::fallback())).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(a.size(), b.size());
        int darkest = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                darkest = std::max(darkest, qGray(b.pixel(x, y)) - qGray(a.pixel(x, y)));
        QVERIFY2(darkest < 10, qPrintable(QString::number(darkest)));
        a.save(QDir(testOutputDir()).filePath(QStringLiteral("receipt_watermark.png")));
    }

    void pdfValues()
    {
        QCOMPARE(ReceiptPdf::hexToArgb(QStringLiteral(" #1A2B3C "), 0xFF001F3F), QRgb(0xFF1A2B3C));
        QCOMPARE(ReceiptPdf::hexToArgb(QStringLiteral("1A2B3"), 0xFF001F3F), QRgb(0xFF001F3F));
        QCOMPARE(ReceiptPdf::hexToArgb(QStringLiteral("GGGGGG"), 0xFF001F3F), QRgb(0xFF001F3F));
        QCOMPARE(ReceiptPdf::fontScale(QStringLiteral("compact")), 0.85);
        QCOMPARE(ReceiptPdf::fontScale(QStringLiteral("Large")), 1.0);
        QVERIFY(ReceiptPdf::isPlainPdfText(QStringLiteral("Café Ǆ")));
        QVERIFY(!ReceiptPdf::isPlainPdfText(QStringLiteral("Tea က")));
        QCOMPARE(ReceiptPdf::quantityText(5.0 / 12), QStringLiteral("0.417"));
        QCOMPARE(ReceiptPdf::quantityText(1.25), QStringLiteral("1.25"));
        QCOMPARE(ReceiptPdf::quantityText(1200), QStringLiteral("1,200"));
        const auto failure = failureOf([] { ReceiptShare::pngFromPdf(QByteArray("not a pdf")); });
        QCOMPARE(failureText(failure), QStringLiteral("The receipt PDF has no pages"));
        // An empty line list still gives a whole receipt.
        ReceiptPdfInput empty = sampleReceipt(80, false, false);
        empty.lines.clear();
        QVERIFY(!pageImage(ReceiptPdf::render(empty, {})).isNull());
    }

    void logoCachedAndSkippedOffline()
    {
        ShopProfile p;
        p.logoPath = QStringLiteral("shop/logo.png");
        const int before = ReceiptLogo::downloadsStarted();
        // No backend client here counts as offline: the built-in logo at once, nothing fetched.
        const QImage logo = runTask(ReceiptLogo::logoFor(p));
        QCOMPARE(logo, ReceiptLogo::fallback());
        QCOMPARE(ReceiptLogo::downloadsStarted(), before);
        QVERIFY(!ReceiptLogo::isCached(*p.logoPath));
    }

    void outputSheet_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("my") << QStringLiteral("my");
    }

    void outputSheet()
    {
        QFETCH(QString, language);
        PageDriving::setLanguage(language);
        const ReceiptPdfInput input = sampleReceipt(80, false, language == u"my");
        // A number synced from elsewhere with separators and dots stays inside the own folder.
        const QString base = QStringLiteral("receipt_R26/../../x..y\\z");
        std::optional<ReceiptShare::Output> done;
        auto run = [&](ReceiptShare::Output* out) -> QCoro::Task<> {
            *out = co_await ReceiptShare::choose(m_host.get(), base, input);
        };
        ReceiptShare::Output out = ReceiptShare::Output::None;

        // Picture.
        auto task = run(&out);
        ModalOverlay* sheet = overlay();
        QVERIFY(sheet);
        QTest::qWait(300);
        saveScreenshot(m_host.get(), QStringLiteral("receipt_output_sheet_") + language);
        auto* image = sheet->findChild<QPushButton*>(QStringLiteral("receiptShare.image"));
        QVERIFY(image);
        image->click();
        QTRY_COMPARE_WITH_TIMEOUT(out, ReceiptShare::Output::Image, 20000);
        ModalOverlay* shareSheet = overlay();
        QVERIFY(shareSheet);
        QTest::qWait(300);
        saveScreenshot(m_host.get(), QStringLiteral("receipt_share_sheet_") + language);
        const QString expected = SafeFileName::tempPath(base, QStringLiteral("png"));
        QVERIFY2(QFileInfo::exists(expected), qPrintable(expected));
        QVERIFY(SafeFileName::isOwnTempFile(expected));
        QVERIFY(!QFileInfo(expected).fileName().contains(QLatin1String("..")));
        shareSheet->findChild<QPushButton*>(QStringLiteral("share.copyPicture"))->click();
        QVERIFY(!m_share->copied.isNull());
        QTest::qWait(300);

        // PDF: saved where the user says.
        out = ReceiptShare::Output::None;
        auto task2 = run(&out);
        QVERIFY(sheet = overlay());
        sheet->findChild<QPushButton*>(QStringLiteral("receiptShare.pdf"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(out, ReceiptShare::Output::Pdf, 20000);
        QVERIFY(shareSheet = overlay());
        QVERIFY(!shareSheet->findChild<QPushButton*>(QStringLiteral("share.copyPicture")));
        const int savedBefore = m_share->saved.size();
        shareSheet->findChild<QPushButton*>(QStringLiteral("share.saveAs"))->click();
        QTRY_COMPARE(m_share->saved.size(), savedBefore + 1);
        QVERIFY(m_share->saved.last().endsWith(QLatin1String(".pdf")));
        QTest::qWait(300);

        // Print: the printer form painted through the print service at the paper's width.
        out = ReceiptShare::Output::None;
        auto task3 = run(&out);
        QVERIFY(sheet = overlay());
        sheet->findChild<QPushButton*>(QStringLiteral("receiptShare.system"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(out, ReceiptShare::Output::System, 20000);
        QCOMPARE(m_print->jobs.last(), base);
        QFile printed(m_print->outputs.last());
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QSizeF points;
        const QImage paper = pageImage(printed.readAll(), &points);
        QVERIFY(!paper.isNull());
        QVERIFY(qAbs(points.width() - 80 * 72 / 25.4) < 1.5);
        // As tall as the receipt's own page (the printer form), not the dialog's paper.
        ReceiptPdfInput printerForm = input;
        printerForm.forPrinter = true;
        QCOMPARE(points.height(), PdfPages(ReceiptPdf::render(printerForm, {})).pageSize(0).height());
        paper.save(QDir(testOutputDir()).filePath(QStringLiteral("receipt_printed_") + language + QStringLiteral(".png")));
        QTest::qWait(300);

        // A failed rendering: "Print error: " and nothing else.
        MyanmarPdfText::clear();
        MyanmarPdfText::setRenderCheckForTest([](const QString&) { return false; });
        out = ReceiptShare::Output::Image;
        auto task4 = run(&out);
        QVERIFY(sheet = overlay());
        sheet->findChild<QPushButton*>(QStringLiteral("receiptShare.image"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(out, ReceiptShare::Output::None, 20000);
        QTRY_VERIFY(PageDriving::barText(m_host.get()).startsWith(
            language == u"my" ? QStringLiteral("ပရင့်ထုတ်ရာတွင် အမှား: ") : QStringLiteral("Print error: ")));

        // Dismissed: nothing rendered, done at once.
        out = ReceiptShare::Output::Image;
        const int jobs = m_print->jobs.size();
        auto task5 = run(&out);
        QVERIFY(sheet = overlay());
        sheet->close();
        QTRY_COMPARE(out, ReceiptShare::Output::None);
        QCOMPARE(m_print->jobs.size(), jobs);
    }

    // Every entry of the output sheet and of the share sheet is as high as its title and its
    // subtitle need: Myanmar lines stand taller than English ones, and none is cut.
    void sheetEntriesShowTheirTextWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("output");
        QTest::newRow("en, output") << "en" << true;
        QTest::newRow("my, output") << "my" << true;
        QTest::newRow("en, share") << "en" << false;
        QTest::newRow("my, share") << "my" << false;
    }
    void sheetEntriesShowTheirTextWhole()
    {
        QFETCH(QString, language);
        QFETCH(bool, output);
        PageDriving::setLanguage(language);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        ModalOverlay* sheet = output ? ReceiptShare::openSheet(m_host.get())
                                     : ReceiptShare::openShareSheet(m_host.get(), {QStringLiteral("a.png"), QStringLiteral("b.png")},
                                                                    QStringLiteral("image/png"), {QByteArray(), QByteArray()});
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->progress(), 1.0);
        saveScreenshot(m_host.get(), QStringLiteral("receipt_sheet_entries_%1_%2").arg(output ? "output" : "share", language));
        const QStringList cut = TextFit::clipped(sheet->panel());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        sheet->close();
        QTRY_VERIFY(m_host->findChildren<ModalOverlay*>().isEmpty());
    }

    // The share sheet comes up right after the output sheet was answered: all the way up, its
    // title stands on its own panel, with no part of the sheet going down behind it.
    void shareSheetTitleOnItsPanel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << "en" << false;
        QTest::newRow("my dark") << "my" << true;
    }
    void shareSheetTitleOnItsPanel()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        PageDriving::setLanguage(language);
        const AppThemeSettings theme = dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault();
        appThemeNotifier().set(theme);
        AppTheme::from(theme).applyTo(*qApp, AppFontSize::medium);
        m_host->setStyleSheet(QString());
        m_host->setProperty("page", true);
        auto* card = new QFrame(m_host.get());
        card->setProperty("card", true);
        card->setGeometry(m_host->rect().adjusted(16, 16, -16, -16));
        card->show();
        const ReceiptPdfInput input = sampleReceipt(80, false, language == u"my");
        ReceiptShare::Output out = ReceiptShare::Output::None;
        auto run = [&](ReceiptShare::Output* o) -> QCoro::Task<> {
            *o = co_await ReceiptShare::choose(m_host.get(), QStringLiteral("receipt_R-0001"), input);
        };
        auto task = run(&out);
        ModalOverlay* first = overlay();
        QVERIFY(first);
        QTRY_COMPARE(first->progress(), 1.0);
        first->findChild<QPushButton*>(QStringLiteral("receiptShare.image"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(out, ReceiptShare::Output::Image, 20000);
        ModalOverlay* sheet = overlay();
        QVERIFY(sheet && sheet != first);
        QLabel* title = nullptr;
        for (QLabel* label : sheet->panel()->findChildren<QLabel*>())
            if (label->text() == Tx{"Share receipt", "ပြေစာ ပို့မယ်"}.text())
                title = label;
        QVERIFY(title);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        int frame = 0;
        while (sheet->progress() < 1.0 && frame < 100) {
            const QRect titleRect(title->mapTo(m_host.get(), QPoint(0, 0)), title->size());
            for (ModalOverlay* other : m_host->findChildren<ModalOverlay*>())
                if (other != sheet && other->isVisible() && other->panel())
                    QVERIFY2(!QRect(other->panel()->mapTo(m_host.get(), QPoint(0, 0)), other->panel()->size()).intersects(titleRect),
                             qPrintable(QStringLiteral("frame %1: the sheet going down stands under the title").arg(frame)));
            if (frame == 6)
                saveScreenshot(m_host.get(), QStringLiteral("receipt_share_sheet_rising_") + tag);
            QTest::qWait(16);
            ++frame;
        }
        saveScreenshot(m_host.get(), QStringLiteral("receipt_share_sheet_up_") + tag);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        appThemeNotifier().set(AppThemeSettings::lightDefault());
    }

    void barcodeLabels()
    {
        const QString longName = QStringLiteral("မြန်မာ့လက်ဖက်ရည်ခြောက် အထူးကောင်း ရွှေလက်ဖက် ပိုက်ဆံအိတ်ထုပ် ကြီး အလွန်ရှည်သောအမည်");
        const BarcodeLabelService::NameBlock name = BarcodeLabelService::nameBlock(longName);
        const double left = 26 * 72 / 25.4 - 16.5 * 72 / 25.4 - 2;
        QCOMPARE(name.lines.size(), 3);
        QVERIFY(name.height <= left);
        const QByteArray pdf = BarcodeLabelService::buildBarcodeLabelPdf(QStringLiteral("8850999111222"), longName);
        QSizeF points;
        const QImage label = pageImage(pdf, &points);
        QVERIFY(!label.isNull());
        QCOMPARE(points.toSize(), QSize(113, 85));
        label.save(QDir(testOutputDir()).filePath(QStringLiteral("barcode_label.png")));
        QVERIFY(!pageImage(BarcodeLabelService::buildBarcodeLabelPdf(QStringLiteral("123"), QString())).isNull());

        // printLabel: trimmed barcode printed; no barcode: a bar and no dialog; a barcode Code 128
        // cannot encode: "Print label error: ".
        const int jobs = m_print->jobs.size();
        runTask(BarcodeLabelService::printLabel(m_host.get(), Row{{"barcode", "  123  "}, {"name_mm", "ဆပ်ပြာ"}}));
        QCOMPARE(m_print->jobs.size(), jobs + 1);
        QCOMPARE(m_print->jobs.last(), QStringLiteral("label_123"));
        runTask(BarcodeLabelService::printLabel(m_host.get(), Row{{"barcode", "   "}}));
        QCOMPARE(m_print->jobs.size(), jobs + 1);
        QCOMPARE(PageDriving::barText(m_host.get()), QStringLiteral("This item has no barcode yet - add one from Edit first."));
        runTask(BarcodeLabelService::printLabel(m_host.get(), Row{{"barcode", "ကခဂ"}, {"name_mm", "x"}}));
        QCOMPARE(m_print->jobs.size(), jobs + 1);
        QVERIFY(PageDriving::barText(m_host.get()).startsWith(QStringLiteral("Print label error: ")));
    }

    void secondStartHandsOver()
    {
        const QString name = QStringLiteral("tolvane-test-%1").arg(QCoreApplication::applicationPid());
        DeepLinkChannel& channel = DeepLinkChannel::instance();
        QVERIFY(channel.listen(name));
        QSignalSpy activated(&channel, &DeepLinkChannel::activationRequested);
        QSignalSpy links(&channel, &DeepLinkChannel::linkReceived);
        const auto handOver = [&](QStringList args) {
            bool answer = false;
            QThread* t = QThread::create([&] { answer = DeepLinkChannel::handOverToRunningInstance(args, name); });
            t->start();
            for (int i = 0; i < 500 && !t->isFinished(); ++i)
                QTest::qWait(20);
            t->wait();
            delete t;
            return answer;
        };
        QVERIFY(handOver({QStringLiteral("tolvane")}));
        QTRY_COMPARE(activated.size(), 1);
        QVERIFY(handOver({QStringLiteral("tolvane"), QStringLiteral("tolvane://invite?code=1")}));
        QTRY_COMPARE(links.size(), 1);
        QCOMPARE(activated.size(), 1);
        channel.close();
        QVERIFY(!handOver({QStringLiteral("tolvane")}));

        // The real program: a plain second start finds the profile held by this process and it
        // listening, hands over, says so and exits.
        const QString exe = QDir(testOutputDir()).filePath(QStringLiteral("../tolvane"));
        if (!QFileInfo::exists(exe))
            QSKIP("the app is not built");
        ProfileLock profile(LocalDb::defaultPath());
        if (profile.take() != ProfileLock::State::held)
            QSKIP("the app runs for this user");
        if (!channel.listen(DeepLinkChannel::defaultServerName()))
            QSKIP("the user's link channel is taken");
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(exe, {});
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 2, 20000);
        // waitForFinished answers false for a process that has already ended.
        const bool ended = second.state() == QProcess::NotRunning || second.waitForFinished(20000);
        if (!ended)
            second.kill();
        channel.close();
        QVERIFY(ended);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Tolvane is already running; its window was brought to the front."));
    }
};

TOLVANE_TEST_MAIN(TstReceiptOutput)
#include "tst_receipt_output.moc"
