// The receipts section of the customer profile: the cards' texts, the detail dialog, and a
// reprint through each output of the receipt sheet (printing into a PDF file), with the card's
// spinner meanwhile and a receipt number that would leave the app's folder kept inside it.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "data/safe_file_name.h"
#include "features/customers/customer_receipts_section.h"
#include "support/output_doubles.h"
#include "support/page_driving.h"
#include "support/page_shots.h"
#include "support/pdf_pages.h"
#include "views/receipt_card_delegate.h"
#include "widgets/empty_state.h"
#include "widgets/modal_overlay.h"

#include <QJsonArray>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Builds one receipt as the section receives it. paid is a JSON value and not a number, so a
// caller can pass null for a receipt without a paid amount. subtotal is derived: a total of 10000
// with a discount of 500 gives 10500. The lines do not follow total; only the price of the second
// one changes, with the discount.
Row receiptRow(const QString& id, const QString& no, double total, QJsonValue paid, double discount,
               const QString& type = QStringLiteral("CASH"))
{
    return Row{{"id", id},
               {"receipt_no", no},
               {"payment_type", type},
               {"created_at", "2026-03-14T04:05:00.000Z"},
               {"customer_name", "ဒေါ်မြမြ"},
               {"subtotal", total + discount},
               {"discount_amount", discount},
               {"total", total},
               {"amount_paid", paid},
               {"tender", "KBZPAY"},
               {"created_by_name", " Ko Aung "},
               {"lines", QJsonArray{QJsonObject{{"name", "ဆန် ၅ ကီလို"}, {"qty", 2}, {"price", 4000}},
                                    QJsonObject{{"name", "Oil"}, {"brand", "Golden"}, {"qty", 1}, {"price", 2000 - discount}}}}};
}

}  // namespace

// The folder and the two output services live for the whole run, while host and section are built
// anew for each test function and each data row. What the services record therefore carries over
// from one pass to the next.
class TestCustomerReceipts : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Borrowed pointers: initTestCase hands the ownership of both services to the shared holders
    // and keeps these to read what was recorded.
    FolderShareService* share = nullptr;
    PdfFilePrintService* print = nullptr;
    std::unique_ptr<QWidget> host;
    CustomerReceiptsSection* section = nullptr;

    // The tests address these by position, so the order matters: 0 is a credit sale with a
    // discount and a part payment, 1 is pending with the number "../x", and 2 has an empty number.
    Rows rows()
    {
        Row pending = receiptRow(QStringLiteral("local:1"), QStringLiteral("../x"), 5000, QJsonValue(), 0);
        pending.insert(QStringLiteral("_pending"), true);
        return {receiptRow(QStringLiteral("11"), QStringLiteral("R260314-0007"), 10000, 4000, 500, QStringLiteral("CREDIT")),
                pending, receiptRow(QStringLiteral("12"), QString(), 3000, QJsonValue(), 0)};
    }

    // Looks the index up afresh on each call, because a plain model index must not be kept across
    // a change of the model.
    QModelIndex cardOf(int row) { return section->list()->model()->index(row, 0); }

private slots:
    void initTestCase()
    {
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
        share = new FolderShareService(dir.path());
        ShareService::setShared(std::unique_ptr<ShareService>(share));
        print = new PdfFilePrintService(dir.path());
        PrintService::setShared(std::unique_ptr<PrintService>(print));
    }
    void init()
    {
        // The app font is sized in pixels: a font scaled through its point size would be set to
        // a negative size.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Point size <= 0")));
        // The tests compare shown texts and find the "Reprint" button by its English label, so the
        // language is set before the section is built.
        PageDriving::setLanguage(QStringLiteral("en"));
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        section = new CustomerReceiptsSection(host.get());
        layout->addWidget(section);
        layout->addStretch();
        // section was taken before the move and is used after it, so the widget that comes back
        // must be the same object.
        host = PageDriving::shown(std::move(host), QSize(420, 860));
    }
    // Deletes the section along with its host; the section pointer dangles until the next init
    // sets it again.
    void cleanup() { host.reset(); }

    void cardsAndEmptyState()
    {
        section->setReceipts({});
        QVERIFY(section->empty()->isVisible());
        QCOMPARE(section->empty()->title(), QStringLiteral("No receipts yet"));
        savePageShots(host.get(), QStringLiteral("customer_receipts_empty"));

        section->setReceipts(rows());
        QVERIFY(section->list()->isVisible());
        QCOMPARE(section->list()->model()->rowCount(), 3);
        QCOMPARE(cardOf(0).data(ReceiptCardDelegate::TitleRole).toString(), QStringLiteral("R260314-0007"));
        // The third receipt has an empty number, and its card shows a dash as the title.
        QCOMPARE(cardOf(2).data(ReceiptCardDelegate::TitleRole).toString(), QStringLiteral("-"));
        QCOMPARE(cardOf(0).data(ReceiptCardDelegate::SubtitleRole).toString(), QStringLiteral("CREDIT"));
        const QString credit = cardOf(0).data(ReceiptCardDelegate::DetailRole).toString();
        QVERIFY(credit.contains(QStringLiteral(" • Discount 500 MMK")));
        QVERIFY(credit.contains(QStringLiteral(" • Paid 4,000 MMK")));
        // The second receipt has a discount of 0 and a null paid amount, so both parts must be
        // left out of its detail line.
        const QString cash = cardOf(1).data(ReceiptCardDelegate::DetailRole).toString();
        QVERIFY(!cash.contains(QStringLiteral("Discount")));
        QVERIFY(!cash.contains(QStringLiteral("Paid")));  // amount_paid holds no value
        QVERIFY(cardOf(1).data(ReceiptCardDelegate::PendingRole).toBool());
        QVERIFY(!cardOf(0).data(ReceiptCardDelegate::PendingRole).toBool());
        QCOMPARE(cardOf(0).data(ReceiptCardDelegate::AmountRole).toString(), QStringLiteral("10,000 MMK"));
        savePageShots(host.get(), QStringLiteral("customer_receipts"));
    }

    // The detail's "Reprint" closes the dialog before the output sheet opens; the card spins
    // while the sheet is open and the others keep their print buttons.
    void detailThenReprintAsPdf()
    {
        section->setReceipts(rows());
        // Both spies are attached before the first click, so no signal sent during the steps below
        // is missed.
        QSignalSpy closed(section, &CustomerReceiptsSection::detailClosed);
        QSignalSpy done(section, &CustomerReceiptsSection::reprintFinished);
        // Item views take mouse events on their viewport, and visualRect answers in viewport
        // coordinates. The offset puts the click inside the first card, 40 pixels from its left
        // edge and 20 from its top.
        QTest::mouseClick(section->list()->viewport(), Qt::LeftButton, {},
                          section->list()->visualRect(cardOf(0)).topLeft() + QPoint(40, 20));
        QTRY_VERIFY(PageDriving::openOverlay(host.get()));
        QTest::qWait(300);
        savePageShots(host.get(), QStringLiteral("customer_receipt_dialog"));
        ModalOverlay* dialog = PageDriving::openOverlay(host.get());
        QPushButton* reprint = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Reprint"))
                reprint = b;
        QVERIFY(reprint);
        reprint->click();
        QTRY_COMPARE(closed.count(), 1);
        // The closed dialog may already be deleted, so its pointer is only compared and not
        // followed. An open overlay with another address is the output sheet.
        QTRY_VERIFY(PageDriving::openOverlay(host.get()) && PageDriving::openOverlay(host.get()) != dialog);
        QCOMPARE(section->reprintingId(), std::optional<QString>(QStringLiteral("11")));
        QVERIFY(cardOf(0).data(ReceiptCardDelegate::BusyRole).toBool());
        QVERIFY(!cardOf(1).data(ReceiptCardDelegate::BusyRole).toBool());
        PageDriving::openOverlay(host.get())->findChild<QPushButton*>(QStringLiteral("receiptShare.pdf"))->click();
        // Making the PDF can take longer than the default five seconds of QTRY_VERIFY, so the
        // limit is 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
        QVERIFY(!section->reprintingId());
        QVERIFY(!cardOf(0).data(ReceiptCardDelegate::BusyRole).toBool());
        const QString written = SafeFileName::tempPath(QStringLiteral("receipt_R260314-0007"), QStringLiteral("pdf"));
        QVERIFY(QFileInfo::exists(written));
        PdfPages pdf(PdfPages::readFile(written));
        QCOMPARE(pdf.count(), 1);
        QVERIFY(pdf.flatText(0).contains(QStringLiteral("R260314-0007")));
        pdf.savePngs(QStringLiteral("customer_receipt_reprint"));
        // The sheet may or may not still be open once the output is made; both are accepted.
        if (auto* sheet = PageDriving::openOverlay(host.get()))
            sheet->close();
    }

    // Each output for the receipt numbered "../x": printing into a PDF file, the picture and the
    // PDF, all under "receipt____x" inside the app's folder.
    void reprintThroughEachOutput_data()
    {
        // The value is the end of a button's object name: "system" leads to the button
        // "receiptShare.system".
        QTest::addColumn<QString>("output");
        QTest::newRow("print") << QStringLiteral("system");
        QTest::newRow("picture") << QStringLiteral("image");
        QTest::newRow("pdf") << QStringLiteral("pdf");
    }
    void reprintThroughEachOutput()
    {
        QFETCH(QString, output);
        section->setReceipts(rows());
        const Row row = rows()[1];
        // The two dots and the slash of "../x" each become an underscore, which gives "___x" after
        // the prefix "receipt_", four underscores in a row.
        QCOMPARE(CustomerReceiptsSection::fileBaseName(row), QStringLiteral("receipt____x"));
        QSignalSpy done(section, &CustomerReceiptsSection::reprintFinished);
        // The print service is shared by the whole run, so the check below counts from here and
        // not from zero.
        const int jobs = print->jobs.size();
        // Sends the delegate's signal directly, without a click on the card. No detail dialog
        // comes first, so the overlay awaited next is the output sheet.
        emit static_cast<ReceiptCardDelegate*>(section->list()->itemDelegate())->printClicked(cardOf(1));
        QTRY_VERIFY(PageDriving::openOverlay(host.get()));
        QVERIFY(cardOf(1).data(ReceiptCardDelegate::BusyRole).toBool());
        PageDriving::openOverlay(host.get())->findChild<QPushButton*>(QStringLiteral("receiptShare.") + output)->click();
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
        // Printing is checked through the job name and the file the service recorded. The picture
        // and the PDF are looked up at the temp path built from the same base name, with "image"
        // stored as png.
        if (output == QLatin1String("system")) {
            QCOMPARE(print->jobs.size(), jobs + 1);
            QCOMPARE(print->jobs.last(), QStringLiteral("receipt____x"));
            QVERIFY(PdfPages(PdfPages::readFile(print->outputs.last())).count() == 1);
        } else {
            const QString written = SafeFileName::tempPath(QStringLiteral("receipt____x"),
                                                           output == QLatin1String("image") ? QStringLiteral("png")
                                                                                            : QStringLiteral("pdf"));
            QVERIFY2(QFileInfo::exists(written), qPrintable(written));
            // That the file exists does not show which folder it is in, so the path itself is
            // checked as well.
            QVERIFY(SafeFileName::isOwnTempFile(written));
        }
        if (auto* sheet = PageDriving::openOverlay(host.get()))
            sheet->close();
    }
};

TOLVANE_TEST_MAIN(TestCustomerReceipts)
#include "tst_customer_receipts.moc"
