// The notices of the sale screen speak of the computer the app runs on: a sale kept on this
// device while offline is not said to be on a phone, in either language.

#include "support/test_support.h"

#include "features/sale/sale_pane_pieces.h"
#include "support/page_driving.h"
#include "widgets/modal_overlay.h"

#include <QLabel>

class TstSaleNotices : public QObject {
    Q_OBJECT

private slots:
    void queuedSaleSpeaksOfThisComputer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("phoneWords");
        QTest::newRow("en") << "en" << QStringList{"phone", "installed"};
        QTest::newRow("my") << "my" << QStringList{QStringLiteral("ဖုန်း")};
    }
    void queuedSaleSpeaksOfThisComputer()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, phoneWords);
        PageDriving::setLanguage(language);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModalOverlay* overlay = ModalOverlay::open(&window, ModalOverlay::Options{},
                                                   [](ModalOverlay& o) -> QWidget* { return SalePanePieces::queuedSaleDialog(o); });
        QVERIFY(overlay);
        QStringList texts;
        for (const QLabel* label : overlay->findChildren<QLabel*>())
            texts << label->text();
        const QString all = texts.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(language == u"my" ? QStringLiteral("အင်တာနက်") : QStringLiteral("back online")), qPrintable(all));
        for (const QString& word : phoneWords)
            QVERIFY2(!all.contains(word, Qt::CaseInsensitive), qPrintable(all));
        PageDriving::setLanguage(QStringLiteral("en"));
    }
};

TOLVANE_TEST_MAIN(TstSaleNotices)
#include "tst_sale_notices.moc"
