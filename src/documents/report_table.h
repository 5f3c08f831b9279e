#pragma once

#include "documents/pdf_text_image.h"
#include "documents/report_block.h"

#include <QColor>
#include <QString>

#include <vector>

// A column of a report table: its width and where its cells stand across it.
//   Content: as wide as its widest cell (header included); Fixed: `value` points;
//   Flex: a share (`value`, the weight) of the width the other columns leave.
// Content columns are scaled down together when the table would be wider than its room (their
// texts then wrap), and up to fill the room only when the table has no flex column and asks for
// fillWidth. (Stretched columns leave wide gaps that make some PDF readers, PDFium among them,
// take the page's text for vertical writing when copying or searching it.)
struct ReportColumn {
    enum class Width { Content, Fixed, Flex };
    Width width = Width::Content;
    double value = 0;
    Qt::Alignment align = Qt::AlignLeft;

    static ReportColumn content(Qt::Alignment align = Qt::AlignLeft) { return {Width::Content, 0, align}; }
    static ReportColumn fixed(double points, Qt::Alignment align = Qt::AlignLeft)
    {
        return {Width::Fixed, points, align};
    }
    static ReportColumn flex(double weight, Qt::Alignment align = Qt::AlignLeft) { return {Width::Flex, weight, align}; }
};

// One cell: a plain text in a style (the table's row style when none is given) or a Myanmar
// text picture; a default cell is empty.
struct ReportCell {
    QString text;
    bool styled = false;
    ReportTextStyle style;
    PdfTextImage picture;

    static ReportCell of(const QString& text)
    {
        ReportCell c;
        c.text = text;
        return c;
    }
    static ReportCell of(const QString& text, const ReportTextStyle& style)
    {
        ReportCell c;
        c.text = text;
        c.styled = true;
        c.style = style;
        return c;
    }
    static ReportCell of(const PdfTextImage& picture)
    {
        ReportCell c;
        c.picture = picture;
        return c;
    }
};

// A bordered table: a header row (none when `header` is empty) and rows of cells, each row at
// the height of its tallest cell, cells centred in height. A row is never split; the table
// breaks between rows, and its header row stands at its top only unless repeatHeader.
struct ReportTable {
    std::vector<ReportColumn> columns;
    std::vector<ReportCell> header;
    std::vector<std::vector<ReportCell>> rows;

    ReportTextStyle headerStyle{12, true};
    ReportTextStyle rowStyle{9};
    QColor headerFill = Qt::transparent;
    QColor gridColor = QColor(0, 0, 0);
    double gridWidth = 1;  // 0: no grid lines
    double padLeftRight = 4;
    double padTopBottom = 3;
    bool repeatHeader = false;
    bool fillWidth = false;
};
