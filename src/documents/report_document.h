#pragma once

#include "documents/report_block.h"

#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QString>

#include <vector>

class QPainter;

// The A4 portrait report: blocks flow from the top of page 1 and break onto as many pages as
// they need. Layout runs in two passes: every block is measured and placed on pages first, so
// the footer knows the page count, then the pages are painted on a QPdfWriter at 72 dpi (one
// painter unit is one point; Qt keeps the page in whole points, 595 x 842).
//
// A block that does not fit in what is left of a page moves whole to the next page; a table
// (the one block that splits) breaks between its rows and never puts its header alone at the
// foot of a page. A spacing block that meets a page break is dropped.
//
//   ReportDocument doc(QMarginsF(24, 24, 24, 24));
//   doc.setFooter({ReportDocument::kPageCompact, 9, QColor("#757575")});   // "Page 2/7"
//   doc.add(ReportBlock::heading("Purchase History"));
//   doc.add(ReportBlock::table(std::move(table)));
//   const QByteArray pdf = doc.toPdf();
class ReportDocument {
public:
    static constexpr double kPageWidth = 595;
    static constexpr double kPageHeight = 842;
    static constexpr double kTwoCentimetres = 56.69;

    // Footer patterns: %1 the page number, %2 the page count.
    static constexpr const char* kPageCompact = "Page %1/%2";
    static constexpr const char* kPageSpaced = "Page %1 / %2";

    // A footer on every page: the pattern filled in, at the bottom of the page inside the
    // margins, `gap` points below the content.
    struct Footer {
        QString pattern;  // empty: no footer
        double size = 9;
        QColor color = QColor(0x75, 0x75, 0x75);
        Qt::Alignment align = Qt::AlignRight;
        double gap = 6;
    };

    // A running header on every page but the first: a text at the left (bold), one at the
    // right, a thin line under them and a gap before the content.
    struct RunningHeader {
        QString left;
        QString right;
        double size = 8;
        QColor color = QColor(0, 0, 0);
        QColor lineColor = QColor(0x9E, 0x9E, 0x9E);
        double lineWidth = 0.5;
        double gap = 6;
    };

    // Where the pieces of one block stand: rows [from, to) of a table (0, 1 for another block),
    // on page `page` at y, with the table header above when withHeader.
    struct Placement {
        int block = 0;
        int page = 0;
        double y = 0;
        double height = 0;
        int from = 0;
        int to = 1;
        bool withHeader = false;
    };

    explicit ReportDocument(const QMarginsF& margins = QMarginsF(kTwoCentimetres, kTwoCentimetres, kTwoCentimetres,
                                                                  kTwoCentimetres));

    void setFooter(const Footer& footer) { m_footer = footer; }
    void setRunningHeader(const RunningHeader& header) { m_header = header; }
    void setTitle(const QString& title) { m_title = title; }
    void add(const ReportBlock& block) { m_blocks.push_back(block); }

    // The content's width between the margins.
    double contentWidth() const;

    // Measures and places every block; the placements in order, and the page count.
    std::vector<Placement> paginate() const;
    int pageCount() const;

    // The PDF bytes; throws StateError when the writer fails.
    QByteArray toPdf() const;

    // "Page 3/7" for a pattern.
    static QString footerText(const QString& pattern, int page, int pages);

private:
    double contentTop(int page) const;
    double contentBottom() const;
    double headerBandHeight() const;
    double headerLineHeight() const;
    double footerBandHeight() const;
    void paintPageFrame(QPainter& painter, int page, int pages) const;
    // The file; with splice, black pictures go in through PdfMaskSplice (empty when the
    // writer's file could not take them).
    QByteArray writePdf(const std::vector<Placement>& placements, bool splice) const;

    QMarginsF m_margins;
    Footer m_footer;
    RunningHeader m_header;
    QString m_title;
    std::vector<ReportBlock> m_blocks;
};
