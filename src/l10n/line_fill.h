#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Fills text into lines no wider than a width, breaking where a reader expects a break: Myanmar
// text between syllables (never inside one, never before "။" or "၊"), other text where the
// Unicode line-break rules allow (after spaces, after hyphens). The toolkit's own layout breaks
// Myanmar between any two letter clusters, and zero-width spaces or joiners do not stop it, so
// labels and PDF text lay out the lines made here.
class LineFill {
public:
    LineFill() = delete;

    // measure gives the width of a line's text.
    using Measure = std::function<qreal(QStringView)>;

    // True at i (0 < i < size) when a line may start at i within one paragraph.
    static QList<bool> breakPlaces(const QString& paragraph);

    // The text's lines: a newline (or a line separator) always breaks; a line ends where the next
    // piece would make it wider than width, without the spaces it ends with. A piece wider than
    // width on its own is cut between letter clusters. An empty paragraph is an empty line.
    static QStringList lines(const QString& text, qreal width, const Measure& measure);

    // The widest piece no line can break inside (the narrowest width that cuts nothing).
    static qreal widestPiece(const QString& text, const Measure& measure);
};
