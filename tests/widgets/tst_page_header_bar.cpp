// The header bar of pages: the back arrow on every kind, back and refresh as signals,
// actions between the title and refresh in the order added, tips that follow the app language.

#include "support/test_support.h"

#include "support/page_driving.h"
#include "widgets/page_header_bar.h"
#include "widgets/page_title_label.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QToolButton>

class TstPageHeaderBar : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { PageDriving::setLanguage(QStringLiteral("en")); }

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
