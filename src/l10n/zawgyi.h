#pragma once

#include <QString>

// Legacy Zawgyi-encoded Myanmar text: detection and conversion to standard Unicode Myanmar.
// Forms pass typed names and notes through normalise() before storing them, so the shop's data
// holds one encoding whatever keyboard was used.
class Zawgyi {
public:
    // True when the text holds a Zawgyi-only form: a presentation form U+1060..U+1097, U+1031 or
    // U+103B before its consonant at the start or after a blank or opening mark, or U+1039 used
    // as the asat (not followed by a consonant).
    static bool looksLikeZawgyi(const QString& text);
    // Converts Zawgyi text to Unicode by the ordered rewrite rules.
    static QString toUnicode(const QString& text);
    // toUnicode() for text that looks like Zawgyi; any other text unchanged.
    static QString normalise(const QString& text);
};
