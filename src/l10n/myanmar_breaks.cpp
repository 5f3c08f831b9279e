/*
 * Finds where Myanmar syllables start by looking at a character and its close neighbours, with no
 * dictionary. One test function holds the rules, and cutting into syllables, marking for layout
 * and the single-position query all go through it, so they agree on the places.
 */
#include "l10n/myanmar_breaks.h"

namespace {

bool isMyanmar(QChar c) { return c.unicode() >= 0x1000 && c.unicode() <= 0x109F; }
// U+103F is coded apart from the other consonants but starts a syllable as they do.
bool isConsonant(QChar c) { return (c.unicode() >= 0x1000 && c.unicode() <= 0x1021) || c.unicode() == 0x103F; }
bool isIndependentVowel(QChar c) { return c.unicode() >= 0x1023 && c.unicode() <= 0x102A; }
bool isDigit(QChar c) { return c.unicode() >= 0x1040 && c.unicode() <= 0x1049; }
bool isSectionMark(QChar c) { return c.unicode() == 0x104A || c.unicode() == 0x104B; }
bool isSymbol(QChar c) { return c.unicode() >= 0x104C && c.unicode() <= 0x104F; }
constexpr ushort kAsat = 0x103A;
constexpr ushort kStacker = 0x1039;
constexpr ushort kDotBelow = 0x1037;

// True when a new syllable starts at i (never at the start of the text).
bool myanmarSyllableStartsAt(const QString& t, qsizetype i)
{
    if (i <= 0 || i >= t.size())
        return false;
    const QChar c = t.at(i);
    const QChar before = t.at(i - 1);
    if (!isMyanmar(c) || !isMyanmar(before))
        return false;  // only between two Myanmar letters
    if (isSectionMark(c))
        return false;
    // Tested before the section mark rule: a digit starts a part unless another digit comes before
    // it.
    if (isDigit(c))
        return !isDigit(before);  // a number stays whole
    if (isIndependentVowel(c) || isSymbol(c) || isSectionMark(before))
        return true;
    // A consonant after the stacking sign is written under the one before it and belongs to that
    // syllable.
    if (!isConsonant(c) || before.unicode() == kStacker)
        return false;
    qsizetype next = i + 1;
    if (next < t.size() && t.at(next).unicode() == kDotBelow)
        ++next;  // ည့် is stored consonant, dot below, asat
    // An asat or a stacking sign makes this consonant close the syllable before it. In ထည့် the
    // second consonant is followed by a dot below and then an asat, so the word stays whole.
    if (next < t.size() && (t.at(next).unicode() == kAsat || t.at(next).unicode() == kStacker))
        return false;
    return true;
}

}  // namespace

QStringList MyanmarBreaks::syllables(const QString& text)
{
    QStringList parts;
    qsizetype start = 0;
    // Position 0 is never a cut, and the parts joined again give the text; empty text gives an
    // empty list.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (myanmarSyllableStartsAt(text, i)) {
            parts << text.mid(start, i - start);
            start = i;
        }
    }
    if (start < text.size())
        parts << text.mid(start);
    return parts;
}

QString MyanmarBreaks::forLayout(const QString& text)
{
    bool any = false;
    for (const QChar c : text)
        any = any || isMyanmar(c);
    if (!any)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A zero-width space already there separates the two letters, so running this on its own
        // result adds no second one.
        if (myanmarSyllableStartsAt(text, i))
            out += kZeroWidthSpace;
        out += text.at(i);
    }
    return out;
}

QString MyanmarBreaks::plain(const QString& text)
{
    QString out = text;
    // Removes each zero-width space, also those the text had before forLayout.
    out.remove(kZeroWidthSpace);
    return out;
}

bool MyanmarBreaks::startsSyllable(const QString& text, qsizetype i)
{
    return myanmarSyllableStartsAt(text, i);
}

bool MyanmarBreaks::isMyanmarLetter(QChar c)
{
    return isMyanmar(c);
}
