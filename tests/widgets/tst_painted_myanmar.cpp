/*
 * Paints rows through the real delegates, grabs the list's viewport and judges the pixels. Each
 * test fills a model, shows the view, waits until it is exposed, and then takes row rectangles and
 * the grab from the same layout. One test holds the card's text against a QLabel with the same
 * font and colours, one looks for ink at and below a receipt card's lower edge, and one compares
 * row heights. The text size is set on the application, so it carries over from row to row unless
 * init() puts it back.
 */
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_settings.h"
#include "core/theme/color_math.h"
#include "support/image_difference.h"
#include "support/test_support.h"
#include "widgets/card_delegate.h"
#include "widgets/card_list_view.h"
#include "widgets/card_row.h"
#include "views/receipt_card_delegate.h"
#include "views/receipt_cards.h"
#include "support/row_heights.h"

#include <QDir>
#include <QListView>

#include <QLabel>
#include <QStandardItemModel>

// Text painted by the card list reads as the same text in a label: the same letters, with every
// mark and medial whole.
namespace {

// The smallest rectangle holding every pixel of image that differs from background.
QRect paintedInk(const QImage& image, const QColor& background)
{
    // Format_RGB32 stores one QRgb per pixel, which is what the cast of the scan line below relies
    // on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb bg = background.rgb();
    // Starts null, and uniting a null rectangle with a pixel gives that pixel. An image without
    // ink therefore returns an empty rectangle, which callers test with isEmpty().
    QRect ink;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = line[x];
            // The channel that differs most decides. A difference of 8 still counts as background
            // and 9 as ink, so slight shading is passed over while the soft edges of letters are
            // kept.
            if (std::max({std::abs(qRed(c) - qRed(bg)), std::abs(qGreen(c) - qGreen(bg)), std::abs(qBlue(c) - qBlue(bg))}) > 8)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// Writes a picture for looking at by eye when the environment variable names a folder that exists
// or can be made; otherwise it does nothing. No check depends on it.
void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("TOLVANE_TEST_OUTPUT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace

class TstPaintedMyanmar : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every data row, so a row that applied the large size does not hand
    // it to the next one.
    void init()
    {
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }
    void initTestCase()
    {
        appThemeNotifier().set(AppThemeSettings::lightDefault());
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize::medium);
    }

    void cardTextReadsAsLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("title");
        QTest::newRow("name line") << QString::fromUtf8("ဒေါ်မြ") << false;
        QTest::newRow("debt line") << QString::fromUtf8("09704444444 • ကြွေး: 15,000 MMK") << false;
        QTest::newRow("hint line") << QString::fromUtf8("အသေးစိတ်ကြည့်ရန် နှိပ်ပါ") << false;
        QTest::newRow("stock line") << QString::fromUtf8("Stock: 40 | ပည့်") << false;
        QTest::newRow("title") << QString::fromUtf8("ဒေါ်မြ ကြွေး") << true;
    }
    void cardTextReadsAsLabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, title);
        QStandardItemModel model;
        auto* item = new QStandardItem(title ? text : QString());
        item->setEditable(false);
        // A subtitle is a list of lines, and here it has one. The item's own text stays empty for
        // these rows, so the card paints a single piece of text and its ink can be measured alone.
        if (!title)
            item->setData(QStringList{text}, CardRoles::SubtitleRole);
        model.appendRow(item);
        CardListView view;
        view.setModel(&model);
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // visualRect() is in viewport coordinates, so the viewport is what gets grabbed. The
        // rectangle also serves to cut the image, which needs one image pixel per logical pixel.
        const QRect card = CardDelegate::cardRect(view.visualRect(model.index(0, 0)));
        QVERIFY(!card.isEmpty());
        const QImage shot = view.viewport()->grab().toImage();
        saveShot(shot, QStringLiteral("painted_myanmar_card_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));

        // The card's text as a label shows it: the same font, colour and surface.
        const AppColors colors = AppColors::inForce();
        const QColor surface = colors.cardBg();
        // These must be the colours the delegate paints with: a title in the accent tuned for
        // cards, other lines in near-black made readable on the card. Another colour would change
        // the edge pixels and fail the comparison.
        const QColor ink = title ? colors.tunedForCard(colors.accentColor())
                                 : ColorMath::readableOn(surface, QColor::fromRgba(0xFF1A1A1A));
        QLabel label(text);
        QFont font = view.font();
        font.setBold(title);
        label.setFont(font);
        label.setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; }").arg(ink.name(), surface.name()));
        label.adjustSize();
        // Leaves spare room round the text, so marks that reach past the measured text box are not
        // cut off in the grab.
        label.resize(label.width() + 20, label.height() + 20);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QImage labelShot = label.grab().toImage();

        // Inside the card's border only the text is painted.
        const QImage inside = shot.copy(card.adjusted(13, 3, -13, -3));
        // Both ink boxes are found against the same surface colour, and the text is then compared
        // box to box. Where it stood in the card or in the label does not matter.
        const QRect cardInk = paintedInk(inside, surface);
        const QRect labelInk = paintedInk(labelShot, surface);
        QVERIFY(!cardInk.isEmpty());
        QVERIFY(!labelInk.isEmpty());
        // Equal sizes come first: a clipped mark or a differently shaped cluster usually shows
        // here, and the pixel comparison after it needs crops that match.
        QCOMPARE(cardInk.size(), labelInk.size());
        QVERIFY2(changedShare(inside.copy(cardInk), labelShot.copy(labelInk)) < 0.01,
                 qPrintable(QStringLiteral("the card's text differs from the label's")));
    }

    // A receipt card holds its three lines at every text size, in either language: nothing is
    // painted in the room under the card.
    void receiptCardHoldsItsLines_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("myanmar");
        QTest::newRow("medium, en") << int(AppFontSize::medium) << false;
        QTest::newRow("large, en") << int(AppFontSize::large) << false;
        QTest::newRow("medium, my") << int(AppFontSize::medium) << true;
        QTest::newRow("large, my") << int(AppFontSize::large) << true;
    }
    void receiptCardHoldsItsLines()
    {
        QFETCH(int, size);
        QFETCH(bool, myanmar);
        // Replaces the medium size from init() before the view and its delegate exist, so the row
        // is measured and painted with the size under test.
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize(size));
        QStandardItemModel model;
        auto* item = new QStandardItem;
        item->setData(QStringLiteral("#000123"), ReceiptCardDelegate::TitleRole);
        item->setData(myanmar ? QString::fromUtf8("ဒေါ်မြ • အကြွေး") : QStringLiteral("Daw Mya • Credit"), ReceiptCardDelegate::SubtitleRole);
        item->setData(myanmar ? QString::fromUtf8("၂ ခု • ပြန်ပေးပြီး • 2026-12-17 09:30") : QStringLiteral("2 items • returned • 2026-12-17 09:30"),
                      ReceiptCardDelegate::DetailRole);
        item->setData(QStringLiteral("12,000 MMK"), ReceiptCardDelegate::AmountRole);
        model.appendRow(item);
        QListView view;
        // setItemDelegate() does not take ownership; the view as parent is what deletes the
        // delegate.
        view.setItemDelegate(new ReceiptCardDelegate(&view));
        view.setModel(&model);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect itemRect = view.visualRect(model.index(0, 0));
        const QImage shot = view.viewport()->grab().toImage();
        // The row's tag becomes part of the file name: "medium, en" turns into "medium,_en" and
        // then "medium_en".
        saveShot(shot, QStringLiteral("painted_myanmar_receipt_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(','));
        // The card stands 6 px inside its row. Its text is clear of the card's bottom border: the
        // card's own colour just above the border, the list's own under it.
        const QRect card = itemRect.adjusted(12, 6, -12, -6);
        // Covers the three pixel lines just above the card's last one, 14 px in from either side
        // to miss the side borders. In a row 600 px wide starting at 0 the card spans 12 to 587
        // and this strip 26 to 573.
        const QRect above(card.left() + 14, card.bottom() - 3, card.width() - 28, 3);
        const QRect inkAbove = paintedInk(shot.copy(above), AppColors::inForce().cardBg());
        QVERIFY2(inkAbove.isEmpty(), "text painted over the card's bottom edge");
        // Two pixels in from the row's left edge lies outside the card, which starts at 12, so
        // this is the list's own colour.
        const QColor background = shot.pixelColor(itemRect.left() + 2, itemRect.bottom());
        // With the card ending 6 px above the row's end, this is 5 px high: from the second line
        // under the card to the row's last line.
        const QRect under(card.left() + 14, card.bottom() + 2, card.width() - 28, itemRect.bottom() - card.bottom() - 1);
        const QRect ink = paintedInk(shot.copy(under), background);
        QVERIFY2(ink.isEmpty(), qPrintable(QStringLiteral("text painted under the card, %1 px high").arg(ink.height())));
    }

    // A list of receipt cards as the receipt history and the customer's receipts set it up: each
    // card is as tall as its own lines, at every text size. The sale to a Latin-named customer is
    // shorter than the one to a Myanmar-named customer, with no gap under its last line; the
    // Myanmar one is not cut to the Latin one's height.
    void receiptCardsTakeTheirOwnHeight_data()
    {
        // The order matters because a list that gave every row the first one's height would cut
        // the Myanmar card when Latin comes first, and leave a gap under the Latin card when it
        // comes second.
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("latinFirst");
        QTest::newRow("medium, Latin first") << int(AppFontSize::medium) << true;
        QTest::newRow("medium, Myanmar first") << int(AppFontSize::medium) << false;
        QTest::newRow("large, Latin first") << int(AppFontSize::large) << true;
    }
    void receiptCardsTakeTheirOwnHeight()
    {
        QFETCH(int, size);
        QFETCH(bool, latinFirst);
        AppTheme::from(AppThemeSettings::lightDefault()).applyTo(*qApp, AppFontSize(size));
        // The two sales differ in number and customer name alone, so a difference in height comes
        // from the script of the name.
        const auto sale = [](const char* no, const char* customer) {
            return Row{{"receipt_no", no}, {"customer_name", QString::fromUtf8(customer)}, {"payment_type", "CREDIT"},
                       {"created_at", "2026-12-17T09:30:00Z"}, {"total", 26400}, {"amount_paid", 2000}};
        };
        const QList<Row> rows = latinFirst ? QList<Row>{sale("R1", "Daw Aye Aye"), sale("R2", "ဒေါ်အေးအေး")}
                                           : QList<Row>{sale("R2", "ဒေါ်အေးအေး"), sale("R1", "Daw Aye Aye")};
        QStandardItemModel model;
        QListView view;
        ReceiptCards::setUpList(&view, &model);
        for (int i = 0; i < rows.size(); ++i)
            model.appendRow(ReceiptCards::item(rows[i], ReceiptCards::text(rows[i], "customer_name") + QStringLiteral(" • CREDIT"), i, false));
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int latin = latinFirst ? 0 : 1;
        // Holds for exactly two rows: 0 gives 1 and 1 gives 0.
        const int myanmar = 1 - latin;
        // Without this difference the checks at the end would pass even if both rows shared one
        // height.
        QVERIFY(RowHeights::own(&view, latin) < RowHeights::own(&view, myanmar));
        RowHeights::settle(&view, latin);
        saveShot(view.viewport()->grab().toImage(),
                 QStringLiteral("painted_myanmar_receipt_list_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(','));
        // Too tall a row means a gap under the Latin card, too short a row a cut Myanmar one;
        // equality rules out both.
        QCOMPARE(RowHeights::shown(&view, latin), RowHeights::own(&view, latin));
        QCOMPARE(RowHeights::shown(&view, myanmar), RowHeights::own(&view, myanmar));
    }
};

QTEST_MAIN(TstPaintedMyanmar)
#include "tst_painted_myanmar.moc"
