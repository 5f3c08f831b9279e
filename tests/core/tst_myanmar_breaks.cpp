// Myanmar syllable breaks: a table of texts and their syllables, the section marks "။" and "၊"
// staying with the syllable before them.

#include "l10n/myanmar_breaks.h"
#include "support/test_support.h"


class TstMyanmarBreaks : public QObject {
    Q_OBJECT

private slots:
    void syllables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // the syllables joined by "|"
        QTest::newRow("dot below before asat stays whole") << "ထည့်" << "ထည့်";
        QTest::newRow("two syllables") << "ထည့်သွင်း" << "ထည့်|သွင်း";
        QTest::newRow("final consonant with asat") << "မိနစ်" << "မိ|နစ်";
        QTest::newRow("medials and tone") << "စကားဝှက်" << "စ|ကား|ဝှက်";
        QTest::newRow("stacked consonant") << "ပစ္စည်း" << "ပစ္စည်း";
        QTest::newRow("kinzi") << "သင်္ချိုင်း" << "သင်္ချိုင်း";
        QTest::newRow("independent vowel") << "ဥပမာ" << "ဥ|ပ|မာ";
        QTest::newRow("full stop stays with its syllable") << "ပါသည်။" << "ပါ|သည်။";
        QTest::newRow("comma stays, the next word starts") << "ခြင်း၊ပစ္စည်း" << "ခြင်း၊|ပစ္စည်း";
        QTest::newRow("number stays whole") << "ရက်၁၄ရက်" << "ရက်|၁၄|ရက်";
        QTest::newRow("symbol") << "ကို၏" << "ကို|၏";
        QTest::newRow("great sa") << "ပြဿနာ" << "ပြ|ဿ|နာ";
        QTest::newRow("Latin and spaces untouched") << "Stock ပစ္စည်း OK" << "Stock ပစ္စည်း OK";
        QTest::newRow("no Myanmar") << "Help & Support" << "Help & Support";
    }
    void syllables()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MyanmarBreaks::syllables(text).join(QLatin1Char('|')), expected);
        // The layout form has a zero-width space exactly between them, and gives the text back.
        const QString broken = MyanmarBreaks::forLayout(text);
        QCOMPARE(broken, MyanmarBreaks::syllables(text).join(MyanmarBreaks::kZeroWidthSpace));
        QCOMPARE(MyanmarBreaks::plain(broken), text);
        QCOMPARE(MyanmarBreaks::forLayout(broken), broken);  // no second space
    }
};

TOLVANE_TEST_MAIN(TstMyanmarBreaks)
#include "tst_myanmar_breaks.moc"
