/*
 * Breaks text into lines by a width that the caller's measure function defines. The text is split
 * into paragraphs, each paragraph into pieces at the places where a line may start, and the pieces
 * are joined greedily while they fit. Only a piece too wide for a line of its own is cut further,
 * between letter clusters. The widest-piece query uses the same splitting, so its answer agrees
 * with the filling.
 */
#include "l10n/line_fill.h"

#include "l10n/myanmar_breaks.h"

#include <QTextBoundaryFinder>

namespace {

bool lineFillIsSectionMark(QChar c) { return c.unicode() == 0x104A || c.unicode() == 0x104B; }

bool lineFillIsParagraphEnd(QChar c) { return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator; }

QStringList lineFillParagraphs(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (lineFillIsParagraphEnd(text.at(i))) {
            QString piece = text.mid(start, i - start);
            // "a\r\nb" gives "a" and "b"; a carriage return without a line feed does not end a
            // paragraph.
            if (piece.endsWith(QLatin1Char('\r')))
                piece.chop(1);
            out << piece;
            start = i + 1;
        }
    }
    // Added even when empty: empty text is one empty paragraph, and a final newline opens one
    // more.
    out << text.mid(start);
    return out;
}

QString lineFillTrimEnd(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// Cuts a piece too wide for a line between its letter clusters; the last part is returned as the
// line still open, the full ones are appended to out.
QString lineFillCutAnywhere(const QString& piece, qreal width, const LineFill::Measure& measure, QStringList& out)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, piece);
    QString line;
    qsizetype start = 0;
    // toNextBoundary() returns -1 past the end, which ends the loop.
    for (qsizetype pos = clusters.toNextBoundary(); pos > 0; pos = clusters.toNextBoundary()) {
        const QString cluster = piece.mid(start, pos - start);
        start = pos;
        // Even a cut line never starts with a section mark.
        if (!line.isEmpty() && !lineFillIsSectionMark(cluster.at(0)) && measure(QString(line + cluster)) > width) {
            // The line is closed only when it already holds something, so a single cluster wider
            // than width still gets a line and the cut moves on. A section mark stays on its line
            // even if that runs over the width.
            out << line;
            line.clear();
        }
        line += cluster;
    }
    return line;
}

QStringList lineFillPieces(const QString& paragraph)
{
    // Spaces stay at the end of the piece before them, since no line may start with one: "ab cd"
    // gives "ab " and "cd".
    const QList<bool> places = LineFill::breakPlaces(paragraph);
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 1; i < paragraph.size(); ++i) {
        if (places.at(i)) {
            pieces << paragraph.mid(start, i - start);
            start = i;
        }
    }
    if (start < paragraph.size())
        pieces << paragraph.mid(start);
    return pieces;
}

}  // namespace

QList<bool> LineFill::breakPlaces(const QString& paragraph)
{
    QList<bool> places(paragraph.size(), false);
    if (paragraph.size() < 2)
        return places;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    for (qsizetype i = 1; i < paragraph.size(); ++i) {
        const QChar c = paragraph.at(i);
        const QChar before = paragraph.at(i - 1);
        if (lineFillIsSectionMark(c) || c.isSpace() || c.isMark() || c == QChar(0x200D) || c == QChar(0x2060))
            continue;  // a line never starts with a section mark, a space or a mark
        // Between two Myanmar letters the syllable rules alone decide; the Unicode line breaker is
        // not asked.
        if (MyanmarBreaks::isMyanmarLetter(c) && MyanmarBreaks::isMyanmarLetter(before)) {
            places[i] = MyanmarBreaks::startsSyllable(paragraph, i);
            continue;
        }
        // The zero-width space is tested by itself because isSpace() does not count it as a space.
        if (before.isSpace() || before == MyanmarBreaks::kZeroWidthSpace) {
            places[i] = true;
            continue;
        }
        // Covers what is left, such as the place after a hyphen or where Myanmar and Latin letters
        // meet.
        finder.setPosition(i);
        places[i] = finder.isAtBoundary();
    }
    return places;
}

QStringList LineFill::lines(const QString& text, qreal width, const Measure& measure)
{
    QStringList out;
    for (const QString& paragraph : lineFillParagraphs(text)) {
        QString line;
        for (const QString& piece : lineFillPieces(paragraph)) {
            // Measured without trailing spaces, so a space alone never pushes a piece to the next
            // line. At one unit a character and width 5, "ab cd ef" gives "ab cd" and "ef".
            if (!line.isEmpty() && measure(lineFillTrimEnd(line + piece)) <= width) {
                line += piece;
                continue;
            }
            if (!line.isEmpty()) {
                out << lineFillTrimEnd(line);
                line.clear();
            }
            // The tail of a cut piece stays open as the current line, so the next piece can still
            // join it.
            if (measure(lineFillTrimEnd(piece)) <= width)
                line = piece;
            else
                line = lineFillCutAnywhere(piece, width, measure, out);
        }
        out << lineFillTrimEnd(line);
    }
    return out;
}

// At this width or more, lines() finds that each piece fits and cuts none; empty text gives 0.
qreal LineFill::widestPiece(const QString& text, const Measure& measure)
{
    qreal widest = 0;
    for (const QString& paragraph : lineFillParagraphs(text)) {
        for (const QString& piece : lineFillPieces(paragraph))
            widest = std::max(widest, measure(lineFillTrimEnd(piece)));
    }
    return widest;
}
