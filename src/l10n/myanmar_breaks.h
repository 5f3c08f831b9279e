#pragma once

#include <QString>
#include <QStringList>

// Line breaks in Myanmar text. Myanmar writes no spaces between words; a line must break between
// syllables, never inside one (ထ|ည့်), and never start with "။" or "၊". This segmenter finds the
// syllables and marks the places between them with zero-width spaces for a layout that breaks
// at those marks (the PDF text layout).
//
// A syllable starts at a consonant that is not followed by an asat (a dot below may come
// between) or a stacking mark and does not follow a stacking mark, or at an independent vowel,
// a digit or a symbol. The section marks "၊" and "။" stay with the syllable before them, and a
// number is not split.
class MyanmarBreaks {
public:
    static constexpr QChar kZeroWidthSpace = QChar(0x200B);

    // The text cut into syllables (other text between them kept as it is).
    static QStringList syllables(const QString& text);
    // The text with a zero-width space between every two Myanmar syllables that touch (none
    // where a space or a break already is). Text without Myanmar letters comes back unchanged.
    static QString forLayout(const QString& text);
    // The text without the zero-width spaces forLayout put in.
    static QString plain(const QString& text);
    // True when a new Myanmar syllable starts at i: i lies between two Myanmar letters and a
    // line may break there.
    static bool startsSyllable(const QString& text, qsizetype i);
    // True for a letter, mark, digit or sign of the Myanmar block.
    static bool isMyanmarLetter(QChar c);
};
