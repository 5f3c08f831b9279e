// Icons on buttons and check boxes stand out from what they sit on by at least 3:1, in light
// and dark themes alike: measured on the drawn widgets.

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_preset.h"
#include "support/heading_icons.h"
#include "support/test_support.h"
#include "support/page_shots.h"
#include "views/receipt_card_delegate.h"
#include "widgets/card_list_model.h"
#include "widgets/card_list_view.h"
#include "widgets/line_icons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Draws small pages of widgets and card lists under one theme per data row, grabs the page as an
// image and measures the contrast of each mark inside a rectangle of that image. The tests share
// the same path: set the theme, build and show the page, wait until it is exposed, grab and save
// it, work out where the marks were drawn, then require at least 3.0 for each. Rectangles start in
// the coordinates of a widget or a list's viewport and are mapped to the page, because the grab
// covers the whole page. The theme is application state that outlives a row, so each test sets its
// own before creating widgets.
Q_DECLARE_METATYPE(AppThemeSettings)

namespace {

// Only the top left corner is mapped and the size is kept, so an empty local rectangle stays empty
// and can still be caught by the caller. For list views the widget passed is the viewport, since
// item rectangles are relative to it.
QRect inside(QWidget* widget, QWidget* window, const QRect& local)
{
    return QRect(widget->mapTo(window, local.topLeft()), local.size());
}

}  // namespace

class TstIconContrast : public QObject {
    Q_OBJECT

private slots:
    // The indices count from 0 and the row names from 1, so index 13 becomes "preset 14" and 16 to
    // 19 become "preset 17" to "preset 20". The preset list must therefore hold at least 20
    // entries, and reordering it changes which themes are measured. The card button test takes its
    // rows from here too.
    void marksReadInEveryTheme_data()
    {
        QTest::addColumn<AppThemeSettings>("theme");
        QTest::newRow("light default") << AppThemeSettings::lightDefault();
        QTest::newRow("dark default") << AppThemeSettings::darkDefault();
        for (int i : {13, 16, 17, 18, 19})
            QTest::newRow(qPrintable(QStringLiteral("preset %1").arg(i + 1))) << appThemePresets().at(i).settings;
    }

    void marksReadInEveryTheme()
    {
        QFETCH(AppThemeSettings, theme);
        // Set before the page and its icons are created, so that both are made with this row's
        // theme in force.
        useTheme(theme);

        QWidget page;

        auto* column = themedPageColumn(page);
        auto* back = new QToolButton(&page);  // a back arrow on the page
        back->setAutoRaise(true);
        back->setIcon(LineIcons::icon(LineIcons::Icon::ArrowBack));
        back->setIconSize(QSize(24, 24));
        column->addWidget(back);
        auto* card = new QFrame(&page);
        card->setProperty("card", true);
        auto* row = new QHBoxLayout(card);
        auto* pencil = new QToolButton(card);  // a pencil and a clear cross on a card
        pencil->setAutoRaise(true);
        pencil->setIcon(LineIcons::icon(LineIcons::Icon::Edit));
        pencil->setIconSize(QSize(20, 20));
        row->addWidget(pencil);
        auto* sync = new QPushButton(QStringLiteral("Sync now"), card);  // a tonal button with its icon
        sync->setIcon(LineIcons::icon(LineIcons::Icon::Sync));
        sync->setIconSize(QSize(20, 20));
        row->addWidget(sync);
        auto* off = new QCheckBox(QStringLiteral("Stock"), card);  // permission boxes, off and on
        auto* on = new QCheckBox(QStringLiteral("Sales"), card);
        on->setChecked(true);
        row->addWidget(off);
        row->addWidget(on);
        column->addWidget(card);
        page.resize(520, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Handles events still queued after the window is exposed, so the grab and the widget
        // sizes read below belong to the same settled layout.
        QApplication::processEvents();
        const QImage shot = page.grab().toImage();
        saveScreenshot(&page, QStringLiteral("icon_contrast_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));

        // A tool button's icon is taken as centred: a 24 pixel icon in a button 40 wide starts 8
        // in from its left edge. A push button also has text, so its icon is looked for near the
        // left edge instead, from 14 in, with 8 pixels of extra width: a 20 pixel icon is searched
        // for in a strip 28 wide and 20 tall.
        auto iconRect = [&](QAbstractButton* b) {
            const QSize s = b->iconSize();
            if (auto* tool = qobject_cast<QToolButton*>(b))
                return inside(b, &page, QRect(QPoint((tool->width() - s.width()) / 2, (tool->height() - s.height()) / 2), s));
            return inside(b, &page, QRect(QPoint(14, (b->height() - s.height()) / 2), QSize(s.width() + 8, s.height())));
        };
        // Covers the 20 by 20 indicator at the left edge, centred vertically, and leaves out the
        // label, whose text would otherwise count as part of the mark.
        auto boxRect = [&](QCheckBox* box) { return inside(box, &page, QRect(0, (box->height() - 20) / 2, 20, 20)); };
        const QList<std::pair<const char*, QRect>> marks{{"back arrow", iconRect(back)},
                                                         {"pencil", iconRect(pencil)},
                                                         {"sync icon", iconRect(sync)},
                                                         {"check box off", boxRect(off)},
                                                         {"check box on", boxRect(on)}};
        for (const auto& [name, rect] : marks) {
            // Growing the rectangle by one pixel up and left moves its top left corner off the
            // mark's own box and onto what surrounds it. This matters for the check boxes, whose
            // rectangle otherwise begins right at the indicator's edge.
            const double contrast = markContrast(shot, rect.adjusted(-1, -1, 0, 0));
            // The first mark below the limit ends the row, so later marks go unmeasured. The
            // message rounds to two decimals: 2.996 fails but is printed as 3.00.
            QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(contrast, 0, 'f', 2)));
        }
        useTheme(AppThemeSettings::lightDefault());
    }

    // A card's row buttons as the delegate paints them: the glyph against the card, and the check
    // cut out of a filled disc (the settle button of a debt row) against the disc around it.
    void cardButtonIconsRead_data() { marksReadInEveryTheme_data(); }

    void cardButtonIconsRead()
    {
        QFETCH(AppThemeSettings, theme);
        useTheme(theme);

        QWidget page;

        auto* column = themedPageColumn(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* view = new CardListView(&page);
        auto* model = new CardListModel(&page);
        column->addWidget(view);
        view->setModel(model);
        CardRow row;
        row.key = 1;
        row.title = QStringLiteral("Daw Hla");
        row.lines = {QStringLiteral("Debt: 12,000 MMK")};
        row.icon = int(LineIcons::Icon::People);
        // The order here fixes the indices passed to buttonRect below: 0 is the pencil, 1 the
        // filled disc with the check.
        row.buttons = {CardRowButton{QStringLiteral("edit"), QStringLiteral("Edit"), int(LineIcons::Icon::Edit)},
                       CardRowButton{QStringLiteral("pay"), QStringLiteral("Pay debt"), int(LineIcons::Icon::CheckCircle)}};
        model->setRows({row});
        page.resize(480, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        const QImage shot = page.grab().toImage();
        saveScreenshot(&page, QStringLiteral("card_icon_contrast_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));

        // The view itself is asked where its buttons are, so these rectangles follow changes in
        // the card's layout without numbers repeated here.
        const QRect edit = inside(view->viewport(), &page, view->buttonRect(model->index(0), 0));
        const QRect pay = inside(view->viewport(), &page, view->buttonRect(model->index(0), 1));
        QVERIFY(!edit.isEmpty() && !pay.isEmpty());
        const double pencil = markContrast(shot, edit);
        QVERIFY2(pencil >= 3.0, qPrintable(QStringLiteral("pencil: %1").arg(pencil, 0, 'f', 2)));
        // Measures the whole button against the card; the check inside the disc is measured
        // separately, as a disc that stands out says nothing about the glyph in it.
        const double disc = markContrast(shot, pay);
        QVERIFY2(disc >= 3.0, qPrintable(QStringLiteral("settle disc: %1").arg(disc, 0, 'f', 2)));
        // Inside the disc around the check; its top left corner lies on the disc, clear of the check.
        const double check = markContrast(shot, QRect(pay.center() + QPoint(-3, -5), QSize(7, 9)));
        QVERIFY2(check >= 3.0, qPrintable(QStringLiteral("settle check: %1").arg(check, 0, 'f', 2)));
        useTheme(AppThemeSettings::lightDefault());
    }

    // The receipt icon of a receipt card against the circle it sits on, in every theme.
    void receiptCardIconReads_data()
    {
        QTest::addColumn<AppThemeSettings>("theme");
        QTest::newRow("light default") << AppThemeSettings::lightDefault();
        QTest::newRow("dark default") << AppThemeSettings::darkDefault();
        // Goes through the full preset list, so a new preset is covered without a change here. The
        // row name also goes into the screenshot's name, where the brightness keeps a light and a
        // dark preset of the same name apart.
        for (const AppThemePreset& preset : appThemePresets())
            QTest::newRow(qPrintable(preset.name + (preset.settings.brightness() == AppBrightness::dark ? QStringLiteral(" dark")
                                                                                                      : QStringLiteral(" light"))))
                << preset.settings;
    }

    void receiptCardIconReads()
    {
        QFETCH(AppThemeSettings, theme);
        useTheme(theme);

        QWidget page;
        auto* column = themedPageColumn(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* view = new QListView(&page);
        view->setFrameShape(QFrame::NoFrame);
        auto* model = new QStandardItemModel(&page);
        auto* item = new QStandardItem;
        item->setData(QStringLiteral("R-0001"), ReceiptCardDelegate::TitleRole);
        item->setData(QStringLiteral("Walk-in • Cash"), ReceiptCardDelegate::SubtitleRole);
        item->setData(QStringLiteral("09:30"), ReceiptCardDelegate::DetailRole);
        item->setData(QStringLiteral("5,000 MMK"), ReceiptCardDelegate::AmountRole);
        model->appendRow(item);
        view->setModel(model);
        // A view does not take ownership of its delegate, so the view is also given as its parent
        // to have it deleted along with the view.
        view->setItemDelegate(new ReceiptCardDelegate(view));
        column->addWidget(view);
        page.resize(480, 160);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        const QImage shot = page.grab().toImage();
        saveScreenshot(&page, QStringLiteral("receipt_icon_contrast_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));

        // The card stands 12 in from the cell; the circle, 40 wide, 12 in from the card's left edge
        // and centred on it; the icon 8 in from the circle's box. The top left of the icon's box
        // lies on the circle.
        const QRect cell = view->visualRect(model->index(0, 0));
        const QRect circle(cell.left() + 12 + 12, cell.center().y() - 20, 40, 40);
        // For a cell at (0, 0) that is 80 tall, center().y() is 39, so the circle's box starts at
        // (24, 19) and the icon's at (32, 27), 24 wide and tall. These offsets repeat the
        // delegate's painting by hand and must change together with it.
        const QRect icon = inside(view->viewport(), &page, circle.adjusted(8, 8, -8, -8));
        const double contrast = markContrast(shot, icon);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("receipt icon: %1").arg(contrast, 0, 'f', 2)));
        useTheme(AppThemeSettings::lightDefault());
    }
};


TOLVANE_TEST_MAIN(TstIconContrast)
#include "tst_icon_contrast.moc"
