#pragma once

#include "documents/pdf_text_image.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class ReportBlockNode;
struct ReportTable;

// How a plain text of a report is set: size in points, weight, colour and its place across the
// width it is given. Plain text is drawn in the built-in Noto Sans Myanmar family (bold text in
// its Bold face); it wraps at word boundaries when it is wider than its room.
struct ReportTextStyle {
    double size = 12;
    bool bold = false;
    QColor color = QColor(0, 0, 0);
    Qt::Alignment align = Qt::AlignLeft;
};

// The frame of a box: fill (none when transparent), border (none when its width is 0), corner
// radius and the inner space on each side.
struct ReportBoxStyle {
    QColor fill = Qt::transparent;
    QColor border = QColor(0, 0, 0);
    double borderWidth = 0;
    double radius = 0;
    double padding = 0;
};

// One summary box: the box, its label above its value with a gap between them.
struct ReportSummaryStyle {
    ReportBoxStyle box;
    ReportTextStyle label{10};
    double gap = 0;
    ReportTextStyle value{13, true};
};

// A child of a row: its natural width, or a share of the width the fixed children leave.
struct ReportRowItem {
    std::shared_ptr<const ReportBlockNode> node;
    double flex = 0;  // above 0: this child's weight in the width left over
};

// One element of a report's flow. Blocks are values (they share their immutable content) made
// by the factories below and handed to ReportDocument::add, or nested in columns, rows and
// boxes. A block measures its height at a width and paints itself there; only a table can be
// split between pages (between its rows).
//
//   ReportBlock band = ReportBlock::box({ReportBlock::text(shopName, {24, true, QColor("#FFC107")}),
//                                        ReportBlock::spacing(4),
//                                        ReportBlock::picture(MyanmarPdfText::cached(title, 16, 320, false,
//                                                                                    0xFFFFFFFF))},
//                                       {QColor("#212121"), {}, 0, 12, 16});
class ReportBlock {
public:
    ReportBlock();

    // Empty space of a height.
    static ReportBlock spacing(double points);
    // A plain text line (it wraps when it is wider than its room).
    static ReportBlock text(const QString& text, const ReportTextStyle& style = {});
    // A Myanmar text picture (MyanmarPdfText) at its laid-out size; an empty one takes no room.
    static ReportBlock picture(const PdfTextImage& image);
    // Children one under the other, each as wide as the column.
    static ReportBlock column(std::vector<ReportBlock> children);
    // Children side by side with a gap between them, centred in height: each child takes its
    // natural width unless it is given a flex weight, and flex children share what is left.
    static ReportRowItem fixed(const ReportBlock& block);
    static ReportRowItem flex(const ReportBlock& block, double weight = 1);
    static ReportBlock row(std::vector<ReportRowItem> items, double gap = 0);
    // A framed or filled box around a column of children, as wide as its room.
    static ReportBlock box(std::vector<ReportBlock> content, const ReportBoxStyle& style);
    // A summary box (label over value) and a row of them of equal width.
    static ReportBlock summaryBox(const QString& label, const QString& value, const ReportSummaryStyle& style);
    static ReportBlock summaryRow(std::vector<ReportBlock> boxes, double gap = 8);
    // A bold heading line.
    static ReportBlock heading(const QString& text, double size = 16);
    // A horizontal bar of a height across its room, split into a filled part of `filled` out of
    // `total` and the rest; the rest is left out when filled reaches total. Rounded ends when
    // rounded is set.
    static ReportBlock bar(double filled, double total, double height, const QColor& fill, const QColor& rest,
                           bool rounded = true);
    // A thin horizontal line across its room.
    static ReportBlock rule(double width, const QColor& color);
    // A table (report_table.h): it splits between rows across pages.
    static ReportBlock table(ReportTable table);

    double naturalWidth() const;
    double measure(double width) const;
    void paint(QPainter& painter, const QPointF& topLeft, double width) const;

    const std::shared_ptr<const ReportBlockNode>& node() const { return m_node; }

private:
    explicit ReportBlock(std::shared_ptr<const ReportBlockNode> node);
    std::shared_ptr<const ReportBlockNode> m_node;
};

// What every block is underneath; ReportDocument reads its units to split it between pages.
class ReportBlockNode {
public:
    virtual ~ReportBlockNode() = default;
    virtual double naturalWidth() const = 0;
    virtual double measure(double width) const = 0;
    virtual void paint(QPainter& painter, const QPointF& topLeft, double width) const = 0;

    // A block that can be split has units (a table: its header and its rows) placed on pages in
    // order; others are one unit. A spacing block is dropped where a page breaks.
    virtual bool isSpacing() const { return false; }
    virtual bool splits() const { return false; }
    // Splitting blocks: the height of the header unit (0 without one) and of each row at width.
    virtual double headerHeight(double width) const;
    virtual std::vector<double> rowHeights(double width) const;
    // Paints rows [from, to) from topLeft, with the header above them when withHeader.
    virtual void paintRows(QPainter& painter, const QPointF& topLeft, double width, int from, int to,
                           bool withHeader) const;
    virtual bool repeatsHeader() const { return false; }
};
