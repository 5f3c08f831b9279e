#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

// The terms and conditions the app carries in both languages. Texts other than subheadings and
// table cells are rich text: a pair of "**" marks a bold run (no escape, no other markup).
struct TermsText {
    QString text;
};
struct TermsBullets {
    QStringList items;  // at least one
};
struct TermsNote {
    QString text;
};
struct TermsSubheading {
    QString text;
};
struct TermsTable {
    QStringList headers;
    QList<QStringList> rows;  // one text per column
};
using TermsBlock = std::variant<TermsText, TermsBullets, TermsNote, TermsSubheading, TermsTable>;

struct TermsSection {
    QString title;  // begins with the section number
    QList<TermsBlock> blocks;
};

struct TermsDocument {
    QString title;
    QString subtitle;
    QString revision;
    QList<TermsSection> sections;
    QString closing;
};

// One run of rich text.
struct TermsRun {
    QString text;
    bool bold = false;
    bool operator==(const TermsRun&) const = default;
};

class TermsRichText {
public:
    // Splits at every "**"; the pieces alternate normal and bold, starting normal. Empty pieces
    // are left out, so a single "**" makes the rest bold and a text without one is one run.
    static QList<TermsRun> runs(const QString& text);
    // The runs as HTML for a label, every text escaped.
    static QString html(const QString& text);
};

const TermsDocument& kTermsEn();
const TermsDocument& kTermsMy();
