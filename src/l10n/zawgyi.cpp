/*
 * Tells Myanmar text in the Zawgyi encoding from Unicode text and rewrites it as Unicode. One test
 * pattern makes the decision, and normalise() joins it to the conversion. The conversion sends the
 * whole text through a fixed table of rewrite rules, the output of one being the input of the
 * next, so the order of the table is part of the result. On first use the table is turned into
 * pattern objects and ready-split replacements, which later calls share and only read.
 */
#include "l10n/zawgyi.h"

#include <QList>
#include <QRegularExpression>

#include <iterator>

// The patterns are written for PCRE2: \x{XXXX} is the character U+XXXX, \z the end of the
// whole text (PCRE2's "$" would also match before a final line end), and white space is spelt
// out in full (PCRE2's \s knows only ASCII white space). None of the patterns can match the
// empty text, so a match always moves the scan forward. All characters involved lie in the
// Basic Multilingual Plane.

namespace {

// White space as JavaScript and Unicode know it, for use inside a character class.
#define ZAWGYI_SPACE R"z(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})z"

// One hit of three kinds is enough. The first is a code from U+1060 to U+1097. The second is
// U+1031 or U+103B at the start of the text or after white space, a section mark, an opening
// bracket or a quote: Unicode stores these signs after their consonant, so a word does not begin
// with one. The third is U+1039 with no consonant after it, since in Unicode that sign stacks the
// consonant that follows.
const QRegularExpression& _zawgyiOnly()
{
    // Without the multiline option "^" means the start of the whole text; a word on a later line
    // is caught by the \n in the white space class.
    static const QRegularExpression pattern(QStringLiteral(
        R"z([\x{1060}-\x{1097}]|(?:^|[)z" ZAWGYI_SPACE R"z(\x{104A}\x{104B}(\['"])[\x{1031}\x{103B}]|\x{1039}(?![\x{1000}-\x{1021}]))z"));
    return pattern;
}

#undef ZAWGYI_SPACE

// A group reference in a replacement: "#" and one digit.
const QRegularExpression& _group()
{
    // Takes a single digit, so "#12" would be group 1 followed by a literal 2.
    static const QRegularExpression pattern(QStringLiteral("#([0-9])"));
    return pattern;
}

// A replacement, split once into literal text and capture-group references.
struct _Piece {
    QString text; // used when group < 0
    // A literal is marked by -1 and not by 0, because 0 is a valid capture number, the whole
    // match.
    int group = -1;
};

// A rule ready to run; one whose replacement has no pieces deletes what its pattern matched.
struct _Rule {
    QRegularExpression pattern;
    QList<_Piece> replacement;
};

// Decodes the \x{XXXX} escapes of a rule's replacement.
QString _decode(const QString& escaped)
{
    // Takes exactly four hex digits, so each escape becomes one UTF-16 unit: "\x{103C}" is eight
    // characters in the table and one after decoding.
    static const QRegularExpression codePoint(QStringLiteral(R"(\\x\{([0-9A-Fa-f]{4})\})"));
    QString out;
    qsizetype last = 0;
    for (auto it = codePoint.globalMatch(escaped); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // What stands between escapes, such as "#1", is copied as it is and left for _pieces to
        // split.
        out += escaped.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += escaped.mid(last);
    return out;
}

// Rule 43's "#1\x{103C}#2" becomes group 1, the literal U+103C and group 2, in that order. An
// empty replacement gives an empty list. No escape in the table stands for "#", so decoding first
// cannot create a false reference.
QList<_Piece> _pieces(const QString& replacement)
{
    const QString text = _decode(replacement);
    QList<_Piece> pieces;
    qsizetype last = 0;
    for (auto it = _group().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // References in a row, as in "#2#1", have no text between them, so no empty literal is
        // added.
        if (m.capturedStart() > last)
            pieces.append({text.mid(last, m.capturedStart() - last), -1});
        pieces.append({QString(), m.captured(1).toInt()});
        last = m.capturedEnd();
    }
    if (last < text.size())
        pieces.append({text.mid(last), -1});
    return pieces;
}

// A rule as the table spells it: a pattern and its replacement, both in ASCII with the Myanmar
// characters as escapes. Some rules work in pairs: rule 3 parks U+103D U+103C as U+108A so that
// rules 4 and 5 leave it alone, and rule 41 unpacks it as U+103D U+103E.
struct _RuleText {
    const char* from;
    const char* to;
};

// The rewrite rules, applied one after another to the whole text, in this order. In a
// replacement "#d" is capture group d of the match (nothing when that group took no part).
constexpr _RuleText _ruleTexts[] = {
    {R"z(([\x{102D}\x{102E}\x{103D}\x{102F}\x{1037}\x{1095}])\1+)z", R"z(#1)z"}, // 1
    {R"z(\x{200B})z", R"z()z"}, // 2
    {R"z(\x{103D}\x{103C})z", R"z(\x{108A})z"}, // 3
    {R"z((\x{103D}|\x{1087}))z", R"z(\x{103E})z"}, // 4
    {R"z(\x{103C})z", R"z(\x{103D})z"}, // 5
    {R"z((\x{103B}|\x{107E}|\x{107F}|\x{1080}|\x{1081}|\x{1082}|\x{1083}|\x{1084}))z", R"z(\x{103C})z"}, // 6
    {R"z((\x{103A}|\x{107D}))z", R"z(\x{103B})z"}, // 7
    {R"z(\x{1039})z", R"z(\x{103A})z"}, // 8
    {R"z((\x{1066}|\x{1067}))z", R"z(\x{1039}\x{1006})z"}, // 9
    {R"z(\x{106A})z", R"z(\x{1009})z"}, // 10
    {R"z(\x{106B})z", R"z(\x{100A})z"}, // 11
    {R"z(\x{106C})z", R"z(\x{1039}\x{100B})z"}, // 12
    {R"z(\x{106D})z", R"z(\x{1039}\x{100C})z"}, // 13
    {R"z(\x{106E})z", R"z(\x{100D}\x{1039}\x{100D})z"}, // 14
    {R"z(\x{106F})z", R"z(\x{100D}\x{1039}\x{100E})z"}, // 15
    {R"z(\x{1070})z", R"z(\x{1039}\x{100F})z"}, // 16
    {R"z((\x{1071}|\x{1072}))z", R"z(\x{1039}\x{1010})z"}, // 17
    {R"z(\x{1060})z", R"z(\x{1039}\x{1000})z"}, // 18
    {R"z(\x{1061})z", R"z(\x{1039}\x{1001})z"}, // 19
    {R"z(\x{1062})z", R"z(\x{1039}\x{1002})z"}, // 20
    {R"z(\x{1063})z", R"z(\x{1039}\x{1003})z"}, // 21
    {R"z(\x{1065})z", R"z(\x{1039}\x{1005})z"}, // 22
    {R"z(\x{1068})z", R"z(\x{1039}\x{1007})z"}, // 23
    {R"z(\x{1069})z", R"z(\x{1039}\x{1008})z"}, // 24
    {R"z((\x{1073}|\x{1074}))z", R"z(\x{1039}\x{1011})z"}, // 25
    {R"z(\x{1075})z", R"z(\x{1039}\x{1012})z"}, // 26
    {R"z(\x{1076})z", R"z(\x{1039}\x{1013})z"}, // 27
    {R"z(\x{1077})z", R"z(\x{1039}\x{1014})z"}, // 28
    {R"z(\x{1078})z", R"z(\x{1039}\x{1015})z"}, // 29
    {R"z(\x{1079})z", R"z(\x{1039}\x{1016})z"}, // 30
    {R"z(\x{107A})z", R"z(\x{1039}\x{1017})z"}, // 31
    {R"z(\x{107C})z", R"z(\x{1039}\x{1019})z"}, // 32
    {R"z(\x{1085})z", R"z(\x{1039}\x{101C})z"}, // 33
    {R"z(\x{1033})z", R"z(\x{102F})z"}, // 34
    {R"z(\x{1034})z", R"z(\x{1030})z"}, // 35
    {R"z(\x{103F})z", R"z(\x{1030})z"}, // 36
    {R"z(\x{1086})z", R"z(\x{103F})z"}, // 37
    {R"z(\x{1036}\x{1088})z", R"z(\x{1088}\x{1036})z"}, // 38
    {R"z(\x{1088})z", R"z(\x{103E}\x{102F})z"}, // 39
    {R"z(\x{1089})z", R"z(\x{103E}\x{1030})z"}, // 40
    {R"z(\x{108A})z", R"z(\x{103D}\x{103E})z"}, // 41
    {R"z(\x{103B}\x{1064})z", R"z(\x{1064}\x{103B})z"}, // 42
    {R"z(\x{103C}([\x{1000}-\x{1021}])(\x{1064}|\x{108B}))z", R"z(#1\x{103C}#2)z"}, // 43
    {R"z((\x{1031})?([\x{1000}-\x{1021}\x{1040}-\x{1049}])(\x{103C})?\x{1064})z", R"z(\x{1004}\x{103A}\x{1039}#1#2#3)z"}, // 44
    {R"z((\x{1031})?([\x{1000}-\x{1021}])(\x{103B}|\x{103C})?\x{108B})z", R"z(\x{1004}\x{103A}\x{1039}#1#2#3\x{102D})z"}, // 45
    {R"z((\x{1031})?([\x{1000}-\x{1021}])(\x{103B})?\x{108C})z", R"z(\x{1004}\x{103A}\x{1039}#1#2#3\x{102E})z"}, // 46
    {R"z((\x{1031})?([\x{1000}-\x{1021}])(\x{103B})?\x{108D})z", R"z(\x{1004}\x{103A}\x{1039}#1#2#3\x{1036})z"}, // 47
    {R"z(\x{108E})z", R"z(\x{102D}\x{1036})z"}, // 48
    {R"z(\x{108F})z", R"z(\x{1014})z"}, // 49
    {R"z(\x{1090})z", R"z(\x{101B})z"}, // 50
    {R"z(\x{1091})z", R"z(\x{100F}\x{1039}\x{100D})z"}, // 51
    {R"z(\x{1092})z", R"z(\x{100B}\x{1039}\x{100C})z"}, // 52
    {R"z(\x{1019}\x{102C}(\x{107B}|\x{1093}))z", R"z(\x{1019}\x{1039}\x{1018}\x{102C})z"}, // 53
    {R"z((\x{107B}|\x{1093}))z", R"z(\x{1039}\x{1018})z"}, // 54
    {R"z((\x{1094}|\x{1095}))z", R"z(\x{1037})z"}, // 55
    {R"z(([\x{1000}-\x{1021}])\x{1037}\x{1032})z", R"z(#1\x{1032}\x{1037})z"}, // 56
    {R"z(\x{1096})z", R"z(\x{1039}\x{1010}\x{103D})z"}, // 57
    {R"z(\x{1097})z", R"z(\x{100B}\x{1039}\x{100B})z"}, // 58
    {R"z(\x{103C}([\x{1000}-\x{1021}])([\x{1000}-\x{1021}])?)z", R"z(#1\x{103C}#2)z"}, // 59
    {R"z(([\x{1000}-\x{1021}])\x{103C}\x{103A})z", R"z(\x{103C}#1\x{103A})z"}, // 60
    {R"z(\x{1047}(?=[\x{102C}-\x{1030}\x{1032}\x{1036}-\x{1038}\x{103D}\x{1038}]))z", R"z(\x{101B})z"}, // 61
    {R"z(\x{1031}\x{1047})z", R"z(\x{1031}\x{101B})z"}, // 62
    {R"z(\x{1040}(\x{102E}|\x{102F}|\x{102D}\x{102F}|\x{1030}|\x{1036}|\x{103D}|\x{103E}))z", R"z(\x{101D}#1)z"}, // 63
    {R"z(([^\x{1040}\x{1041}\x{1042}\x{1043}\x{1044}\x{1045}\x{1046}\x{1047}\x{1048}\x{1049}])\x{1040}\x{102B})z", R"z(#1\x{101D}\x{102B})z"}, // 64
    {R"z(([\x{1040}\x{1041}\x{1042}\x{1043}\x{1044}\x{1045}\x{1046}\x{1047}\x{1048}\x{1049}])\x{1040}\x{102B}(?!\x{1038}))z", R"z(#1\x{101D}\x{102B})z"}, // 65
    {R"z(^\x{1040}(?=\x{102B}))z", R"z(\x{101D})z"}, // 66
    {R"z(\x{1040}\x{102D}(?!\x{0020}?/))z", R"z(\x{101D}\x{102D})z"}, // 67
    {R"z(([^\x{1040}-\x{1049}])\x{1040}([^\x{1040}-\x{1049}\x{0020}]|[\x{104A}\x{104B}]))z", R"z(#1\x{101D}#2)z"}, // 68
    {R"z(([^\x{1040}-\x{1049}])\x{1040}(?=[\f\n\r]))z", R"z(#1\x{101D})z"}, // 69
    {R"z(([^\x{1040}-\x{1049}])\x{1040}\z)z", R"z(#1\x{101D})z"}, // 70
    {R"z(\x{1031}([\x{1000}-\x{1021}\x{103F}])(\x{103E})?(\x{103B})?)z", R"z(#1#2#3\x{1031})z"}, // 71
    {R"z(([\x{1000}-\x{1021}])\x{1031}([\x{103B}\x{103C}\x{103D}\x{103E}]+))z", R"z(#1#2\x{1031})z"}, // 72
    {R"z(\x{1032}\x{103D})z", R"z(\x{103D}\x{1032})z"}, // 73
    {R"z(([\x{102D}\x{102E}])\x{103B})z", R"z(\x{103B}#1)z"}, // 74
    {R"z(\x{103D}\x{103B})z", R"z(\x{103B}\x{103D})z"}, // 75
    {R"z(\x{103A}\x{1037})z", R"z(\x{1037}\x{103A})z"}, // 76
    {R"z(\x{102F}(\x{102D}|\x{102E}|\x{1036}|\x{1037})\x{102F})z", R"z(\x{102F}#1)z"}, // 77
    {R"z((\x{102F}|\x{1030})(\x{102D}|\x{102E}))z", R"z(#2#1)z"}, // 78
    {R"z((\x{103E})(\x{103B}|\x{103C}))z", R"z(#2#1)z"}, // 79
    {R"z(\x{1025}(?=[\x{1037}]?[\x{103A}\x{102C}]))z", R"z(\x{1009})z"}, // 80
    {R"z(\x{1025}\x{102E})z", R"z(\x{1026})z"}, // 81
    {R"z(\x{1005}\x{103B})z", R"z(\x{1008})z"}, // 82
    {R"z(\x{1036}(\x{102F}|\x{1030}))z", R"z(#1\x{1036})z"}, // 83
    {R"z(\x{1031}\x{1037}\x{103E})z", R"z(\x{103E}\x{1031}\x{1037})z"}, // 84
    {R"z(\x{1031}\x{103E}\x{102C})z", R"z(\x{103E}\x{1031}\x{102C})z"}, // 85
    {R"z(\x{105A})z", R"z(\x{102B}\x{103A})z"}, // 86
    {R"z(\x{1031}\x{103B}\x{103E})z", R"z(\x{103B}\x{103E}\x{1031})z"}, // 87
    {R"z((\x{102D}|\x{102E})(\x{103D}|\x{103E}))z", R"z(#2#1)z"}, // 88
    {R"z(\x{102C}\x{1039}([\x{1000}-\x{1021}]))z", R"z(\x{1039}#1\x{102C})z"}, // 89
    {R"z(\x{1039}\x{103C}\x{103A}\x{1039}([\x{1000}-\x{1021}]))z", R"z(\x{103A}\x{1039}#1\x{103C})z"}, // 90
    {R"z(\x{103C}\x{1039}([\x{1000}-\x{1021}]))z", R"z(\x{1039}#1\x{103C})z"}, // 91
    {R"z(\x{1036}\x{1039}([\x{1000}-\x{1021}]))z", R"z(\x{1039}#1\x{1036})z"}, // 92
    {R"z(\x{104E})z", R"z(\x{104E}\x{1004}\x{103A}\x{1038})z"}, // 93
    {R"z(\x{1040}(\x{102B}|\x{102C}|\x{1036}))z", R"z(\x{101D}#1)z"}, // 94
    {R"z(\x{1025}\x{1039})z", R"z(\x{1009}\x{1039})z"}, // 95
    {R"z(([\x{1000}-\x{1021}])\x{103C}\x{1031}\x{103D})z", R"z(#1\x{103C}\x{103D}\x{1031})z"}, // 96
    {R"z(([\x{1000}-\x{1021}])\x{103B}\x{1031}\x{103D}(\x{103E})?)z", R"z(#1\x{103B}\x{103D}#2\x{1031})z"}, // 97
    {R"z(([\x{1000}-\x{1021}])\x{103D}\x{1031}\x{103B})z", R"z(#1\x{103B}\x{103D}\x{1031})z"}, // 98
    {R"z(([\x{1000}-\x{1021}])\x{1031}(\x{1039}[\x{1000}-\x{1021}]))z", R"z(#1#2\x{1031})z"}, // 99
    {R"z(\x{1038}\x{103A})z", R"z(\x{103A}\x{1038})z"}, // 100
    {R"z(\x{102D}\x{103A}|\x{103A}\x{102D})z", R"z(\x{102D})z"}, // 101
    {R"z(\x{102D}\x{102F}\x{103A})z", R"z(\x{102D}\x{102F})z"}, // 102
    {R"z(\x{0020}\x{1037})z", R"z(\x{1037})z"}, // 103
    {R"z(\x{1037}\x{1036})z", R"z(\x{1036}\x{1037})z"}, // 104
    {R"z([\x{102D}]+)z", R"z(\x{102D})z"}, // 105
    {R"z([\x{103A}]+)z", R"z(\x{103A})z"}, // 106
    {R"z([\x{103D}]+)z", R"z(\x{103D})z"}, // 107
    {R"z([\x{1037}]+)z", R"z(\x{1037})z"}, // 108
    {R"z([\x{102E}]+)z", R"z(\x{102E})z"}, // 109
    {R"z(\x{102D}\x{102E}|\x{102E}\x{102D})z", R"z(\x{102E})z"}, // 110
    {R"z(\x{102F}\x{102D})z", R"z(\x{102D}\x{102F})z"}, // 111
    {R"z(\x{1037}\x{1037})z", R"z(\x{1037})z"}, // 112
    {R"z(\x{1032}\x{1032})z", R"z(\x{1032})z"}, // 113
    {R"z(\x{1044}\x{1004}\x{103A}\x{1038})z", R"z(\x{104E}\x{1004}\x{103A}\x{1038})z"}, // 114
    {R"z(([\x{102D}\x{102E}])\x{1039}([\x{1000}-\x{1021}]))z", R"z(\x{1039}#2#1)z"}, // 115
    {R"z((\x{103C}\x{1031})\x{1039}([\x{1000}-\x{1021}]))z", R"z(\x{1039}#2#1)z"}, // 116
    {R"z(\x{1036}\x{103D})z", R"z(\x{103D}\x{1036})z"}, // 117
    {R"z(\x{1047}((?=[\x{1000}-\x{1021}]\x{103A})|(?=[\x{102C}-\x{1030}\x{1032}\x{1036}-\x{1038}\x{103D}\x{103E}])))z", R"z(\x{101B})z"}, // 118
};

const QList<_Rule>& _rules()
{
    // Built on the first call and kept, so the patterns are not constructed again for each text;
    // C++ runs this initialisation once even when several threads arrive together.
    static const QList<_Rule> rules = [] {
        QList<_Rule> list;
        list.reserve(std::size(_ruleTexts));
        // The pattern keeps its escapes for PCRE2 to read; the replacement is not a pattern, so
        // _pieces decodes it. Appending keeps the order of the table, which toUnicode depends on.
        for (const _RuleText& rule : _ruleTexts)
            list.append({QRegularExpression(QString::fromLatin1(rule.from)), _pieces(QString::fromLatin1(rule.to))});
        return list;
    }();
    return rules;
}

// Replaces every match of the rule, left to right, by its replacement.
QString _apply(const _Rule& rule, const QString& text)
{
    // Matches are looked for in the text as it came in, so what this rule inserts is seen by later
    // rules but not by this one.
    QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
    // A rule that finds nothing hands back the same string, which Qt shares without copying its
    // characters.
    if (!it.hasNext())
        return text;
    QString out;
    // The extra room is only a head start: rule 14 turns one character into three, and the string
    // grows by itself when it needs more.
    out.reserve(text.size() + 8);
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the stretch since the last match unchanged. With rule 2 on U+1000 U+200B U+1001
        // this adds U+1000, the empty replacement adds nothing, last becomes 2, and the tail after
        // the loop adds U+1001.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // With rule 44 on U+1000 U+1064 only group 2 takes part: #1 adds nothing, #2 adds U+1000,
        // and #3 lies beyond the last captured index and is skipped, which gives U+1004 U+103A
        // U+1039 U+1000.
        for (const _Piece& piece : rule.replacement) {
            if (piece.group < 0)
                out += piece.text;
            else if (piece.group <= m.lastCapturedIndex())
                out += m.capturedView(piece.group); // empty when the group took no part
        }
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

// Empty text and text without Myanmar characters give false, since each alternative of the pattern
// needs one.
bool Zawgyi::looksLikeZawgyi(const QString& text) { return _zawgyiOnly().match(text).hasMatch(); }

// Expects Zawgyi. Unicode text would be damaged, because the two encodings use the same codes for
// different signs: rule 8 would turn its stacking sign U+1039 into U+103A. For Zawgyi U+103B
// U+1000, rule 6 gives U+103C U+1000 and rule 59 moves the sign behind its consonant, U+1000
// U+103C.
QString Zawgyi::toUnicode(const QString& text)
{
    QString out = text;
    // Rules 4 to 8 move signs up by one code, from U+103D to U+103E first and from U+1039 to
    // U+103A last, so each later one writes a code the one before has emptied. In reverse order
    // U+1039 would climb all the way to U+103E. Rules from 9 on write U+1039 as the stacking sign
    // and must follow rule 8, which would otherwise change it to U+103A.
    for (const _Rule& rule : _rules())
        out = _apply(rule, out);
    return out;
}

// The test comes first so that text without Zawgyi signs is returned untouched. It decides for the
// whole text, not word by word.
QString Zawgyi::normalise(const QString& text) { return looksLikeZawgyi(text) ? toUnicode(text) : text; }
