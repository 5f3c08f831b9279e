// What counts as a scanned code rather than a typed name.

#include "shop/sales/scanned_code.h"
#include "support/test_support.h"

// Checks how ScannedCode::looksLikeCode tells a code from a typed name: the data slot fills a
// table of texts with their verdicts, and Qt Test runs the slot of the same name once per row.
class TstScannedCode : public QObject {
    Q_OBJECT
private slots:
    void looksLikeCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("code");
        QTest::newRow("a barcode") << QStringLiteral("8851000009") << true;
        QTest::newRow("with blanks around") << QStringLiteral(" 8851000009 ") << true;
        // Digits of the Myanmar script count like 0 to 9, so a test for ASCII digits alone would
        // fail this row.
        QTest::newRow("Myanmar digits") << QStringLiteral("၁၂၃၄") << true;
        QTest::newRow("a name") << QStringLiteral("Daw Hla") << false;
        QTest::newRow("a name with a number") << QStringLiteral("Ko Ko 2") << false;
        QTest::newRow("a Myanmar name") << QStringLiteral("ဒေါ်လှ") << false;
        // Blanks are forgiven only at the ends; one between digits makes the text no code.
        QTest::newRow("digits with a space inside") << QStringLiteral("885 100") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
    }
    void looksLikeCode()
    {
        QFETCH(QString, text);
        QFETCH(bool, code);
        QCOMPARE(ScannedCode::looksLikeCode(text), code);
    }
};

TOLVANE_TEST_MAIN(TstScannedCode)
#include "tst_scanned_code.moc"
