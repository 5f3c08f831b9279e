// The header bar of pages: the back arrow on every kind, back and refresh as signals,
// actions between the title and refresh in the order added, tips that follow the app language.

#include "support/test_support.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"

#include "support/page_driving.h"
#include "support/page_shots.h"
#include "widgets/page_header_bar.h"
#include "widgets/page_title_label.h"

#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

class TstPageHeaderBar : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { PageDriving::setLanguage(QStringLiteral("en")); }

    void iconsStandOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The back arrow and the refresh arrows, as drawn, stand out from the bar by 3:1 or more:
    // their strokes on the whole (the mean of the pixels they touch), not only their darkest pixel.
    void iconsStandOut()
    {
        QFETCH(bool, dark);
        const AppThemeSettings theme = dark ? AppThemeSettings::darkDefault() : AppThemeSettings::lightDefault();
        useTheme(theme);
        QWidget page;
        auto* column = themedPageColumn(page);
        auto* bar = new PageHeaderBar(PageHeaderBar::Kind::pushed, &page);
        bar->setTitle(QStringLiteral("Receipt History"));
        column->addWidget(bar);
        column->addStretch();
        page.resize(600, 120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        QStringList faults;
        for (QToolButton* button : {bar->backButton(), bar->refreshButton()}) {
            const QImage shot = button->grab().toImage();
            const QColor ground = shot.pixelColor(1, 1);
            double sum = 0;
            int inked = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (ColorMath::contrast(ground, shot.pixelColor(x, y)) > 1.1) {
                        sum += ColorMath::luminance(shot.pixelColor(x, y));
                        ++inked;
                    }
            QVERIFY(inked > 0);
            const double ink = sum / inked;
            const double back = ColorMath::luminance(ground);
            const double contrast = (std::max(ink, back) + 0.05) / (std::min(ink, back) + 0.05);
            if (contrast < 3.0)
                faults << button->objectName() + QStringLiteral(": %1").arg(contrast, 0, 'f', 2);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        useTheme(AppThemeSettings::lightDefault());
    }

    void kinds_data()
    {
        QTest::addColumn<PageHeaderBar::Kind>("kind");
        QTest::newRow("pushed") << PageHeaderBar::Kind::pushed;
        QTest::newRow("book") << PageHeaderBar::Kind::book;
    }

    // A book is a page opened from a menu too: it has the same way back as any pushed page.
    void kinds()
    {
        QFETCH(PageHeaderBar::Kind, kind);
        QWidget page;
        auto* bar = new PageHeaderBar(kind, &page);
        bar->setTitle(QStringLiteral("Low Stock Items"));
        QCOMPARE(bar->titleLabel()->text(), QStringLiteral("Low Stock Items"));
        QVERIFY(bar->backButton());
        QCOMPARE(page.findChild<QToolButton*>(QStringLiteral("back")), bar->backButton());
        QCOMPARE(page.findChild<QToolButton*>(QStringLiteral("refresh")), bar->refreshButton());

        QSignalSpy back(bar, &PageHeaderBar::backRequested);
        QSignalSpy refresh(bar, &PageHeaderBar::refreshRequested);
        bar->refreshButton()->click();
        QCOMPARE(refresh.size(), 1);
        bar->backButton()->click();
        QCOMPARE(back.size(), 1);
        QCOMPARE(refresh.size(), 1);
    }

    // Actions stand after the title and before refresh, in the order added.
    void actionsBeforeRefresh()
    {
        PageHeaderBar bar;
        QToolButton* undo = bar.addAction(LineIcons::Icon::Undo, QStringLiteral("recover"), Tx{"Recover", "ပြန်ယူရန်"});
        QToolButton* pdf = bar.addTextAction(QStringLiteral("PDF"), QStringLiteral("exportPdf"));
        auto* row = qobject_cast<QHBoxLayout*>(bar.layout());
        QVERIFY(row);
        QCOMPARE(row->indexOf(bar.backButton()), 0);
        QCOMPARE(row->indexOf(bar.titleLabel()), 1);
        QCOMPARE(row->indexOf(undo), 2);
        QCOMPARE(row->indexOf(pdf), 3);
        QCOMPARE(row->indexOf(bar.refreshButton()), 4);
        QCOMPARE(pdf->text(), QStringLiteral("PDF"));
        QVERIFY(!undo->icon().isNull());
    }

    void tipsFollowLanguage()
    {
        PageHeaderBar bar;
        QToolButton* undo = bar.addAction(LineIcons::Icon::Undo, QStringLiteral("recover"), Tx{"Recover", "ပြန်ယူရန်"});
        QCOMPARE(bar.backButton()->toolTip(), QStringLiteral("Back"));
        QCOMPARE(bar.refreshButton()->toolTip(), QStringLiteral("Refresh"));
        QCOMPARE(undo->toolTip(), QStringLiteral("Recover"));
        PageDriving::setLanguage(QStringLiteral("my"));
        QCOMPARE(bar.backButton()->toolTip(), QStringLiteral("နောက်သို့"));
        QCOMPARE(bar.refreshButton()->toolTip(), QStringLiteral("ပြန်ဖွင့်ရန်"));
        QCOMPARE(undo->toolTip(), QStringLiteral("ပြန်ယူရန်"));
    }
};

TOLVANE_TEST_MAIN(TstPageHeaderBar)
#include "tst_page_header_bar.moc"
