/*
 * Tests that pictures put into a PDF through PdfMaskSplice look like the ones QPdfWriter draws
 * itself, and that a file with an unexpected layout is refused unchanged. The first test writes
 * one page twice, with and without splicing, renders both and compares pixels and file sizes. The
 * second inflates the streams from prepare() and checks them against pixels packed by hand. The
 * third notes byte regions during a writer run, shows that apply() accepts them, then damages the
 * file or the regions and expects a refusal.
 */
#include "documents/myanmar_pdf_text.h"
#include "documents/pdf_mask_splice.h"
#include "documents/pdf_picture_embed.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>

#include <functional>

namespace {

struct SpliceDoc {
    // The buffer in spliceDoc() writes straight into this array, so its size grows as the writer
    // draws.
    QByteArray pdf;
    int spliced = 0;
    bool finished = false;
};

// One A6 page: Myanmar pictures at fractional places (one of them twice), a white one on a dark
// band and a line of plain text; with splice, pictures of one colour (black or white) go in
// through PdfMaskSplice.
SpliceDoc spliceDoc(bool splice)
{
    const PdfTextImage name = MyanmarPdfText::cached(QStringLiteral("ဒေါ်လှလှဝင်း"), 14, 200);
    const PdfTextImage note = MyanmarPdfText::cached(QStringLiteral("မှတ်ချက် ကော်ဖီ ၁၂"), 9, 120);
    const PdfTextImage white = MyanmarPdfText::cached(QStringLiteral("ဆန်"), 12, 100, true, 0xFFFFFFFF);
    SpliceDoc out;
    QBuffer buffer(&out.pdf);
    buffer.open(QIODevice::WriteOnly);
    // With a null target the same draw calls leave the pictures to the writer. The scope is opened
    // before any drawing and outlives the writer, because finish() needs the complete file.
    PdfPictureEmbed::Scope scope(splice ? &out.pdf : nullptr);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so with no margins a painter y of 160
        // lands on row 480 of the page rendered at three times its size.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A6));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        p.drawText(QPointF(20.5, 30.25), QStringLiteral("Customer Profile"));
        PdfPictureEmbed::draw(p, QRectF(QPointF(20.3, 40.7), name.size), name.image);
        PdfPictureEmbed::draw(p, QRectF(QPointF(30.6, 90.1), note.size), note.image);
        PdfPictureEmbed::draw(p, QRectF(QPointF(150.2, 120.9), note.size), note.image);
        p.fillRect(QRectF(10, 160, 200, 40), Qt::black);
        PdfPictureEmbed::draw(p, QRectF(QPointF(20.4, 168.3), white.size), white.image);
        p.end();
    }
    buffer.close();
    out.spliced = scope.splicedCount();
    // Evaluated only after the writer is destroyed and the buffer closed, when all bytes are in
    // the array. A plain run has nothing to finish and counts as finished.
    out.finished = !splice || scope.finish(out.pdf);
    return out;
}

QImage splicePage(const QByteArray& pdf)
{
    // Declared before the document that reads from it, so it is destroyed after it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    // A file that fails to load, or has more or less than one page, gives a null image; the
    // caller's null and size checks then fail.
    if (doc.status() != QPdfDocument::Status::Ready || doc.pageCount() != 1)
        return {};
    const QSizeF size = doc.pagePointSize(0) * 3;
    // The caller reads scan lines as QRgb, which needs 32-bit pixels.
    return doc.render(0, size.toSize()).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestPdfMaskSplice : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and data row, so cached pictures from an earlier one cannot
    // affect the counts.
    void init() { MyanmarPdfText::clear(); }

    void splicedPicturesRenderAsTheWriterDrawsThem()
    {
        const SpliceDoc plain = spliceDoc(false);
        const SpliceDoc spliced = spliceDoc(true);
        QVERIFY(spliced.finished);
        QCOMPARE(spliced.spliced, 3);  // the name, the note (drawn twice) and the white picture
        QVERIFY(spliced.pdf.size() < plain.pdf.size());
        const QImage a = splicePage(plain.pdf);
        const QImage b = splicePage(spliced.pdf);
        QVERIFY(!a.isNull());
        QCOMPARE(b.size(), a.size());
        // Above the band the black pictures match the writer's own drawing of their coverage; on
        // the band the white picture's letters cover as much as the writer's (its own drawing
        // keeps 256 steps of coverage, the splice 16).
        int most = 0;
        // Counted on the spliced page alone: two blank pages would also pass the difference check.
        qint64 inked = 0;
        qint64 whiteA = 0;
        qint64 whiteB = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                if (y < 150 * 3)
                    most = std::max({most, std::abs(qRed(la[x]) - qRed(lb[x])),
                                     std::abs(qGreen(la[x]) - qGreen(lb[x])), std::abs(qBlue(la[x]) - qBlue(lb[x]))});
                inked += qGray(lb[x]) < 128 && y < 150 * 3;
                whiteA += qGray(la[x]) > 128 && y > 160 * 3 && y < 200 * 3;
                whiteB += qGray(lb[x]) > 128 && y > 160 * 3 && y < 200 * 3;
            }
        }
        QVERIFY2(most <= 2, qPrintable(QStringLiteral("largest difference %1").arg(most)));
        QVERIFY(inked > 500);  // the Myanmar text is there
        QVERIFY(whiteA > 200);
        // Whole-number form of "less than a twentieth apart": with whiteA at 1000, a difference of
        // 49 passes (980) and 50 fails (1000).
        QVERIFY2(std::abs(whiteA - whiteB) * 20 < whiteA, qPrintable(QStringLiteral("%1 %2").arg(whiteA).arg(whiteB)));

        // A second document reuses the compressed coverage; clearing the text pictures drops it.
        QCOMPARE(PdfPictureEmbed::readyCount(), 3);
        // Sizes are compared, not bytes, since each writer run records its own creation date.
        QCOMPARE(spliceDoc(true).pdf.size(), spliced.pdf.size());
        MyanmarPdfText::clear();
        QCOMPARE(PdfPictureEmbed::readyCount(), 0);
    }

    // Both streams inflate to the coverage and to as many zero bytes (the black block).
    void preparedStreamsInflateToTheirPixels_data()
    {
        QTest::addColumn<QSize>("size");
        // A zero run of 259 bytes fits one literal and one match of 258, the longest deflate
        // allows; 260 and 261 leave one or two bytes, too few for another match. Odd widths leave
        // half a byte at the row's end.
        for (const QSize& s : {QSize(1, 1), QSize(2, 1), QSize(3, 1), QSize(11, 1), QSize(12, 1), QSize(258, 1),
                               QSize(259, 1), QSize(260, 1), QSize(261, 1), QSize(211, 45), QSize(1000, 300)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()))) << s;
    }

    void preparedStreamsInflateToTheirPixels()
    {
        QFETCH(QSize, size);
        QImage coverage(size, QImage::Format_Alpha8);
        QByteArray expected;
        // Each value is a multiple of 17 from 0 to 255, so it survives reduction to 16 steps
        // exactly: x = 1, y = 0 gives 7 * 17 = 119, step 7. The expected bytes are packed without
        // the padding QImage puts at the end of scan lines.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                expected.append(char(coverage.scanLine(y)[x] = uchar((x * 7 + y * 13) % 16 * 17)));
        const auto mask = PdfMaskSplice::prepare(coverage);
        QVERIFY(mask);
        QCOMPARE(mask->width, size.width());
        QCOMPARE(mask->height, size.height());
        // qUncompress wants the inflated length as four big-endian bytes before the zlib data:
        // 211x45 is 9495 pixels, so 00 00 25 17.
        const auto inflate = [&](const QByteArray& z) {
            const quint32 n = quint32(expected.size());
            QByteArray framed;
            for (int shift = 24; shift >= 0; shift -= 8)
                framed.append(char((n >> shift) & 0xFF));
            return qUncompress(framed + z);
        };
        // Coverage in 16 steps: two pixels a byte, high half first, each row on whole bytes.
        const int rowBytes = (size.width() + 1) / 2;
        QByteArray nibbles(qsizetype(rowBytes) * size.height(), '\0');
        // In row 0, pixels 2 and 3 hold steps 14 and 5 and make the byte 0xE5. With width 11 a row
        // takes 6 bytes and the last low half stays zero.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                nibbles[y * rowBytes + x / 2] = char(uchar(nibbles.at(y * rowBytes + x / 2)) |
                                                     (uchar(expected.at(y * size.width() + x)) / 17) << (x % 2 ? 0 : 4));
        QCOMPARE(mask->alphaBits, 4);
        // The length is that of the packed rows here, not one byte per pixel as in the helper
        // above.
        const quint32 n = quint32(nibbles.size());
        QByteArray framed;
        for (int shift = 24; shift >= 0; shift -= 8)
            framed.append(char((n >> shift) & 0xFF));
        QCOMPARE(qUncompress(framed + mask->alpha), nibbles);
        QCOMPARE(inflate(mask->black), QByteArray(expected.size(), '\0'));
    }

    void refusesFilesNotLaidOutAsTheWriterLaysThemOut_data()
    {
        QTest::addColumn<int>("damage");
        // The numbers select the cases of the switch in the test; 3 falls to its default.
        QTest::newRow("no cross-reference table") << 0;
        QTest::newRow("region on another object") << 1;
        QTest::newRow("region cut short") << 2;
        QTest::newRow("regions out of order") << 3;
    }

    void refusesFilesNotLaidOutAsTheWriterLaysThemOut()
    {
        QFETCH(int, damage);
        // The regions a real document noted, taken from a writer run by hand.
        const PdfTextImage note = MyanmarPdfText::cached(QStringLiteral("မှတ်ချက်"), 9, 120);
        const PdfTextImage name = MyanmarPdfText::cached(QStringLiteral("ဒေါ်လှ"), 9, 120);
        QByteArray pdf;
        std::vector<PdfMaskSplice::Region> regions;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            QPainter p(&writer);
            p.setRenderHint(QPainter::LosslessImageRendering);
            for (const PdfTextImage* picture : {&note, &name}) {
                QImage coverage = picture->image.convertToFormat(QImage::Format_Alpha8);
                // The array's size before and after the draw call bounds the bytes that call
                // wrote. Later output is only appended, so these offsets stay valid.
                const qsizetype before = pdf.size();
                p.drawImage(QRectF(QPointF(10, 10), picture->size), PdfMaskSplice::standIn());
                regions.push_back({before, pdf.size(), PdfMaskSplice::prepare(coverage)});
            }
            p.end();
        }
        QVERIFY(regions[0].mask && regions[0].end > regions[0].start);
        QByteArray good = pdf;
        // Applied to a copy first: this shows the undamaged file and regions are accepted, so a
        // later refusal comes from the damage, and leaves pdf untouched for it.
        QVERIFY(PdfMaskSplice::apply(good, regions));
        QVERIFY(good != pdf);

        switch (damage) {
        case 0:
            // Same length as the original word, so no offset in the file moves.
            pdf.replace("startxref", "startxraf");
            break;
        case 1:
            regions[0].start = pdf.indexOf("2 0 obj");
            // Covers the six letters of endobj and the line end after them, so the region is a
            // whole object, but not the picture's.
            regions[0].end = pdf.indexOf("endobj", regions[0].start) + 7;
            break;
        case 2:
            regions[1].end -= 5;
            break;
        default:
            std::swap(regions[0], regions[1]);
            break;
        }
        // Taken after the damage, so the comparison shows that a refusing apply() changes no byte.
        const QByteArray before = pdf;
        QVERIFY(!PdfMaskSplice::apply(pdf, regions));
        QCOMPARE(pdf, before);
    }
};

QTEST_MAIN(TestPdfMaskSplice)
#include "tst_pdf_mask_splice.moc"
