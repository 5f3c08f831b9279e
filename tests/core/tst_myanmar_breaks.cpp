// Myanmar syllable breaks: a table of texts and their syllables, the section marks "။" and "၊"
// staying with the syllable before them.

#include "l10n/line_fill.h"
#include "l10n/myanmar_breaks.h"
#include "support/test_support.h"


// Each slot ending in _data fills the table for the slot with the same name without that ending,
// and Qt Test runs that slot once per row.
class TstMyanmarBreaks : public QObject {
    Q_OBJECT

private slots:
    void syllables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // the syllables joined by "|"
        // Here ့ is stored before ်, so a rule that looks for ် directly after the consonant would
        // miss that ည closes the syllable and would split before it.
        QTest::newRow("dot below before asat stays whole") << "ထည့်" << "ထည့်";
        QTest::newRow("two syllables") << "ထည့်သွင်း" << "ထည့်|သွင်း";
        QTest::newRow("final consonant with asat") << "မိနစ်" << "မိ|နစ်";
        QTest::newRow("medials and tone") << "စကားဝှက်" << "စ|ကား|ဝှက်";
        // The stacking sign ties the two စ together, so there is no break between them even though
        // the first closes one spoken syllable and the second opens the next.
        QTest::newRow("stacked consonant") << "ပစ္စည်း" << "ပစ္စည်း";
        QTest::newRow("kinzi") << "သင်္ချိုင်း" << "သင်္ချိုင်း";
        QTest::newRow("independent vowel") << "ဥပမာ" << "ဥ|ပ|မာ";
        QTest::newRow("full stop stays with its syllable") << "ပါသည်။" << "ပါ|သည်။";
        QTest::newRow("comma stays, the next word starts") << "ခြင်း၊ပစ္စည်း" << "ခြင်း၊|ပစ္စည်း";
        QTest::newRow("number stays whole") << "ရက်၁၄ရက်" << "ရက်|၁၄|ရက်";
        QTest::newRow("symbol") << "ကို၏" << "ကို|၏";
        QTest::newRow("great sa") << "ပြဿနာ" << "ပြ|ဿ|နာ";
        QTest::newRow("final nya with asat") << "လက်ဖက်ရည်" << "လက်|ဖက်|ရည်";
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
        // Comparing with the joined list also rules out a separator at either end: စကားဝှက် has
        // three syllables and so gets exactly two.
        QCOMPARE(broken, MyanmarBreaks::syllables(text).join(MyanmarBreaks::kZeroWidthSpace));
        QCOMPARE(MyanmarBreaks::plain(broken), text);
        QCOMPARE(MyanmarBreaks::forLayout(broken), broken);  // no second space
    }

    // Lines filled with a measure of one unit a letter (marks take no room).
    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");  // the lines joined by "/"
        QTest::newRow("syllables, not clusters") << "ထည့်သွင်းမည်" << 3 << "ထည့်/သွင်း/မည်";
        QTest::newRow("two syllables fit") << "ထည့်သွင်းမည်" << 5 << "ထည့်သွင်း/မည်";
        // သည်။ measures three units against a width of two, yet it is not cut: the sign may run
        // past the edge rather than open the next line.
        QTest::newRow("full stop never starts a line") << "ပါသည်။" << 2 << "ပါ/သည်။";
        QTest::newRow("stack stays whole") << "ပစ္စည်းစာရင်း" << 4 << "ပစ္စည်း/စာရင်း";
        // "Stock in" is exactly 8 units, so a line may fill the width completely and the space
        // after it must not count.
        QTest::newRow("Latin at spaces, spaces dropped") << "Stock in hand" << 8 << "Stock in/hand";
        QTest::newRow("mixed") << "Stock ပစ္စည်း" << 6 << "Stock/ပစ္စည်း";
        QTest::newRow("newline always breaks") << "ab\ncd" << 10 << "ab/cd";
        QTest::newRow("empty paragraph kept") << "ab\n\ncd" << 10 << "ab//cd";
        QTest::newRow("too wide alone: cut") << "abcdefgh" << 3 << "abc/def/gh";
        // က and ပ would fit together in two units, but the four-unit syllable first moves to a
        // line of its own and is cut there. စ္စ counts two and stays in one piece.
        QTest::newRow("too wide syllable: cut, the stack kept whole") << "ကပစ္စည်း" << 2 << "က/ပ/စ္စ/ည်း";
        QTest::newRow("number stays whole") << "ရက်၁၄၁၅ရက်" << 4 << "ရက်/၁၄၁၅/ရက်";
    }
    void lines()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        const LineFill::Measure measure = [](QStringView s) {
            qreal n = 0;
            for (const QChar c : s)
                n += c.isMark() || c.unicode() == 0x1039 ? 0 : 1;
            return n;
        };
        QCOMPARE(LineFill::lines(text, width, measure).join(QLatin1Char('/')), expected);
    }

    // Every place a line may start in Myanmar text is a syllable start: no place inside ထည့်.
    void breakPlacesFollowSyllables()
    {
        // Offsets are UTF-16 units. The first word has syllables of 4, 5 and 3 units, so lines may
        // start at 4 and 9, and after the space at 12 the next word starts at 13.
        const QString text = QStringLiteral("ထည့်သွင်းမည် ပစ္စည်းစာရင်း။ ရောင်းချမှု၊ ကြွေးကျန်");
        const QList<bool> places = LineFill::breakPlaces(text);
        QSet<qsizetype> starts;
        qsizetype at = 0;
        for (const QString& word : text.split(QLatin1Char(' '))) {
            qsizetype inWord = at;
            for (const QString& syllable : MyanmarBreaks::syllables(word)) {
                // Offset 0 is left out because the text's own start is no break; the starts of
                // later words do count.
                if (inWord > 0)
                    starts.insert(inWord);
                inWord += syllable.size();
            }
            at += word.size() + 1;
        }
        // Testing for equality at each offset catches a missing place as well as an extra one,
        // such as one before a space or before ။.
        for (qsizetype i = 1; i < text.size(); ++i)
            QVERIFY2(places.at(i) == starts.contains(i), qPrintable(QString::number(i) + QLatin1Char(' ') + text.mid(i, 3)));
    }
};

TOLVANE_TEST_MAIN(TstMyanmarBreaks)
#include "tst_myanmar_breaks.moc"
