/*
 * Checks how Zawgyi-encoded Burmese text is told apart from Unicode and converted to it. The
 * tables spell their text as hex code points, which cp() turns into strings, and hex() turns
 * results back for readable failure messages. looksLikeZawgyi() is the gate: normalise() must
 * equal toUnicode() for text it accepts and return other text untouched. The tests therefore check
 * the detector, the conversion rules and the two combined.
 */
#include "l10n/zawgyi.h"
#include "support/test_support.h"

namespace {

// Builds a text from code points written as hex numbers: "1031 1000 102C". Plain ASCII words
// may stand between them.
QString cp(const char* spec)
{
    QString out;
    // Spaces only separate the parts and do not reach the result, which is why a real space is
    // written as an underscore.
    const QStringList parts = QString::fromLatin1(spec).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const uint code = part.toUInt(&ok, 16);
        // The length test keeps short words that also parse as hex: "500" and "abc" stay text. A
        // four-letter word made of hex digits would become a single character.
        if (ok && part.size() == 4)
            out += QChar(char16_t(code));
        else if (part == QLatin1String("_"))
            out += QLatin1Char(' ');
        else if (part == QLatin1String("\\n"))
            out += QLatin1Char('\n');
        else
            out += part;
    }
    return out;
}

// Works on UTF-16 units and leaves ASCII readable, so "a" followed by U+1031 gives "a 1031".
QString hex(const QString& text)
{
    QStringList parts;
    for (const QChar c : text)
        parts << (c.unicode() < 0x80 ? QString(c) : QString::number(c.unicode(), 16).toUpper());
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TstZawgyi : public QObject {
    Q_OBJECT
private slots:
    void detection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("zawgyi");
        QTest::newRow("ASCII") << cp("Rice _ 5kg") << false;
        QTest::newRow("empty") << QString() << false;
        // Unicode stores the e-vowel 1031 after its consonant, although it is drawn before it.
        QTest::newRow("Unicode e-vowel after consonant") << cp("1019 1031 102C 1004 103A") << false;
        QTest::newRow("Unicode stacked consonant") << cp("1019 1004 103A 1039 1002 101C 102C") << false;
        QTest::newRow("Unicode medial ra") << cp("1019 103C 1014 103A 1019 102C") << false;
        // This row and the next two fix the range of Zawgyi-only forms: 1060 and 1097 belong to
        // it, 1098 does not.
        QTest::newRow("presentation form alone") << cp("1060") << true;
        QTest::newRow("last presentation form") << cp("1097") << true;
        QTest::newRow("just past the forms") << cp("1098") << false;
        // With no consonant before it, 1031 stands in visual order, which points to Zawgyi. The
        // rows below list the characters after which a new word is taken to start.
        QTest::newRow("starts with e-vowel") << cp("1031 1000 102C") << true;
        QTest::newRow("starts with 103B") << cp("103B 1019") << true;
        QTest::newRow("e-vowel after space") << cp("1000 _ 1031 1000") << true;
        QTest::newRow("e-vowel after no-break space") << cp("1000 00A0 1031 1000") << true;
        QTest::newRow("e-vowel after ideographic space") << cp("1000 3000 1031 1000") << true;
        QTest::newRow("e-vowel after line end") << cp("1000 \\n 1031 1000") << true;
        QTest::newRow("e-vowel after section sign") << cp("1000 104A 1031 1000") << true;
        QTest::newRow("e-vowel after full stop") << cp("1000 104B 1031 1000") << true;
        QTest::newRow("e-vowel after bracket") << cp("( 1031 1000") << true;
        QTest::newRow("e-vowel after square bracket") << cp("[ 1031 1000") << true;
        QTest::newRow("e-vowel after quote") << cp("\" 1031 1000") << true;
        QTest::newRow("e-vowel after apostrophe") << cp("' 1031 1000") << true;
        // A Latin letter and a zero-width space do not count as a word start, so the 1031 behind
        // them proves nothing.
        QTest::newRow("e-vowel after letter") << cp("a 1031 1000") << false;
        QTest::newRow("e-vowel after zero-width space") << cp("1000 200B 1031 1000") << false;
        // In Unicode 1039 stacks the consonant that follows it. At the end of the text, before a
        // vowel or before 1022 there is nothing to stack, so it must be the Zawgyi asat. 1021 is
        // the last code that still counts as a consonant.
        QTest::newRow("1039 as asat") << cp("1019 1014 1039") << true;
        QTest::newRow("1039 before vowel") << cp("1014 1039 102C") << true;
        QTest::newRow("1039 before last consonant") << cp("1014 1039 1021") << false;
        QTest::newRow("1039 before 1022") << cp("1014 1039 1022") << true;
    }
    void detection()
    {
        QFETCH(QString, text);
        QFETCH(bool, zawgyi);
        QCOMPARE(Zawgyi::looksLikeZawgyi(text), zawgyi);
        // Each row judged as not Zawgyi also proves that normalise() leaves it alone.
        if (!zawgyi)
            QCOMPARE(Zawgyi::normalise(text), text);
    }

    void conversion_data()
    {
        QTest::addColumn<QString>("zawgyi");
        QTest::addColumn<QString>("unicode");
        QTest::newRow("e-vowel moves behind") << cp("1031 1000 102C") << cp("1000 1031 102C");
        // Both signs stand before the consonant in Zawgyi. They move behind it, 103B becomes 103C,
        // and the medial goes before the vowel.
        QTest::newRow("medial ra and e-vowel") << cp("1031 103B 1000") << cp("1000 103C 1031");
        QTest::newRow("kinzi, optional groups empty") << cp("1000 1064") << cp("1004 103A 1039 1000");
        // 1064 follows its consonant in Zawgyi, but its Unicode sequence 1004 103A 1039 goes in
        // front. The e-vowel ends up last.
        QTest::newRow("kinzi after e-vowel") << cp("1031 1000 1064") << cp("1004 103A 1039 1000 1031");
        // Zawgyi 103D is Unicode 103E and Zawgyi 103C is Unicode 103D, and 103D has to come first.
        QTest::newRow("medials joined then split") << cp("103D 103C") << cp("103D 103E");
        QTest::newRow("doubled i-vowel") << cp("102D 102D") << cp("102D");
        QTest::newRow("tripled dot below") << cp("1000 1037 1037 1037") << cp("1000 1037");
        QTest::newRow("zero-width space removed") << cp("1031 1000 200B 102C") << cp("1000 1031 102C");
        QTest::newRow("Maung") << cp("1031 1019 102C 1004 1039") << cp("1019 1031 102C 1004 103A");
        QTest::newRow("Myanmar") << cp("103B 1019 1014 1039 1019 102C") << cp("1019 103C 1014 103A 1019 102C");
        QTest::newRow("school") << cp("1031 1000 103A 102C 1004 1039 1038") << cp("1000 103B 1031 102C 1004 103A 1038");
        // 107F is another form of the medial ra, and 1033 and 1095 are variants of 102F and 1037,
        // so several codes map to one.
        QTest::newRow("town") << cp("107F 1019 102D 1033 1095") << cp("1019 103C 102D 102F 1037");
        QTest::newRow("I") << cp("1000 107D 103C 1014 1039 1031 1010 102C 1039") << cp("1000 103B 103D 1014 103A 1010 1031 102C 103A");
        QTest::newRow("stacked form before e-vowel") << cp("1031 1000 1060") << cp("1000 1039 1000 1031");
        QTest::newRow("mixed with ASCII") << cp("Price _ 1031 1005 103A 1038 _ 500") << cp("Price _ 1008 1031 1038 _ 500");
        QTest::newRow("brackets and English") << cp("abc _ ( 1031 1000 102C )") << cp("abc _ ( 1000 1031 102C )");
        // The digit 1040 looks like the letter 101D. It is read as the letter when it ends a word
        // at the end of the text or line, but stays a digit within a number such as 1041 1040
        // 1040.
        QTest::newRow("zero digit as wa, end of text") << cp("1031 1000 1040") << cp("1000 1031 101D");
        QTest::newRow("zero digit as wa, before line end") << cp("1031 1000 _ 1000 1040 \\n x") << cp("1000 1031 _ 1000 101D \\n x");
        QTest::newRow("zero digit in a number stays") << cp("1031 1000 _ 1041 1040 1040") << cp("1000 1031 _ 1041 1040 1040");
        QTest::newRow("seven before vowel as ra") << cp("1031 1000 _ 1047 102C") << cp("1000 1031 _ 101B 102C");
        QTest::newRow("ASCII alone") << cp("Rice _ 5kg") << cp("Rice _ 5kg");
    }
    void conversion()
    {
        QFETCH(QString, zawgyi);
        QFETCH(QString, unicode);
        const QString converted = Zawgyi::toUnicode(zawgyi);
        // The message prints code points because differently encoded strings can look the same on
        // screen.
        QVERIFY2(converted == unicode, qPrintable(hex(converted) + QStringLiteral(" != ") + hex(unicode)));
        // Some rows, such as the doubled i-vowel, test a rule on text that the detector does not
        // accept. normalise() must then return the input.
        if (Zawgyi::looksLikeZawgyi(zawgyi))
            QCOMPARE(Zawgyi::normalise(zawgyi), unicode);
        else
            QCOMPARE(Zawgyi::normalise(zawgyi), zawgyi);
    }

    // Text that does not look like Zawgyi passes unchanged, even where the rules would have
    // rewritten it.
    void normaliseLeavesUnicode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("stacked consonant") << cp("1019 1004 103A 1039 1002 101C 102C");
        QTest::newRow("zero-width space") << cp("1000 200B 1031 1000 102C");
        // toUnicode() turns this same pair into 103D 103E in the conversion table, so the detector
        // alone protects it here.
        QTest::newRow("medial pair") << cp("103D 103C");
        QTest::newRow("digits zero") << cp("1000 1040");
        QTest::newRow("English and Unicode") << cp("Tea _ 101C 1000 103A 1016 1000 103A _ 1000 103B 1031 102C 1004 103A 1038");
    }
    void normaliseLeavesUnicode()
    {
        QFETCH(QString, text);
        QVERIFY(!Zawgyi::looksLikeZawgyi(text));
        QCOMPARE(Zawgyi::normalise(text), text);
    }

    void presentationFormConvertsWholeText()
    {
        // One Zawgyi-only form makes the whole text Zawgyi: the e-vowel inside also moves.
        const QString text = cp("1000 1031 1001 _ 1060");
        QVERIFY(Zawgyi::looksLikeZawgyi(text));
        QCOMPARE(hex(Zawgyi::normalise(text)), hex(Zawgyi::toUnicode(text)));
        // Without this check the test would also pass if both calls returned their input.
        QVERIFY(Zawgyi::normalise(text) != text);
    }

    void brokenTextPassesUnchanged()
    {
        // A lone surrogate (broken UTF-16) makes no rule match; the text is kept as it was.
        const QString text = QString(QChar(0xD800)) + cp("1031 1000 102C");
        QVERIFY(!Zawgyi::looksLikeZawgyi(text));
        QCOMPARE(Zawgyi::normalise(text), text);
        // Without the surrogate the same codes convert to 1000 1031 102C.
        QCOMPARE(Zawgyi::toUnicode(text), text);
    }

    void convertedTextIsStable()
    {
        // Unicode output never reads as Zawgyi again, so normalising twice changes nothing.
        const QStringList samples{cp("1031 1019 102C 1004 1039"), cp("103B 1019 1014 1039 1019 102C"),
                                  cp("1031 1000 103A 102C 1004 1039 1038"), cp("107F 1019 102D 1033 1095")};
        for (const QString& sample : samples) {
            const QString once = Zawgyi::normalise(sample);
            // A second conversion would damage the text. In the first sample 1031 now follows 1019
            // and the final 1039 has become 103A, so neither sign of Zawgyi is left.
            QVERIFY(!Zawgyi::looksLikeZawgyi(once));
            QCOMPARE(Zawgyi::normalise(once), once);
        }
    }
};

TOLVANE_TEST_MAIN(TstZawgyi)
#include "tst_zawgyi.moc"
