/*
 * Turns the loaded report rows into a CSV text or a laid-out PDF. Both read numbers through
 * AdvancedReportFigures::asNum and add profit only when the admin flag is set. The CSV keeps the
 * rows in the order given, while the PDF sorts a copy with pdfOrder. The PDF is built from top to
 * bottom: page header and footer, title block, summary boxes, the ranked sections that have
 * entries, then the item table or a line saying that there is no data. Totals and rankings arrive
 * ready in the input and are not worked out again from the rows.
 */
#include "shop/reports/advanced_report_export.h"

#include "documents/csv_writer.h"
#include "documents/myanmar_pdf_text.h"
#include "documents/report_block.h"
#include "documents/report_document.h"
#include "documents/report_table.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/reports/figure_basis.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor kAdvPdfAmber(0xFF, 0xB3, 0x00);
const QColor kAdvPdfNavy(0x00, 0x1F, 0x3F);
const QColor kAdvPdfGrey(0xBD, 0xBD, 0xBD);
const QColor kAdvPdfLabelGrey(0x75, 0x75, 0x75);
const QColor kAdvPdfSection(0xF5, 0xF5, 0xF5);

QString advPdfDay(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd"));
}

// One ranked line: "#i", the name picture, the figures at the right, and the bar under it.
ReportBlock advPdfRankLine(int rank, const QString& name, const QString& right, int weight)
{
    // The rank and the name picture take fixed cells and the flex cell takes the width left over,
    // so the right-aligned figures end at the same edge on each line. The bar's scale of 1000
    // below must stay the one barWeight() counts in.
    const ReportBlock head = ReportBlock::row(
        {ReportBlock::fixed(ReportBlock::text(QStringLiteral("#%1").arg(rank), {9, true, kAdvPdfAmber})),
         ReportBlock::fixed(ReportBlock::picture(MyanmarPdfText::cached(name, 9, 160, true))),
         ReportBlock::flex(ReportBlock::text(right, {9, false, QColor(0, 0, 0), Qt::AlignRight}))},
        6);
    return ReportBlock::column({head, ReportBlock::spacing(3), ReportBlock::bar(weight, 1000, 6, kAdvPdfAmber, QColor(0xE0, 0xE0, 0xE0)),
                                ReportBlock::spacing(8)});
}

// Takes the lines by value so that the caller can move them in; they are then moved on into the
// grey box under the title.
ReportBlock advPdfSection(const QString& title, std::vector<ReportBlock> lines)
{
    std::vector<ReportBlock> content{ReportBlock::text(title, {12, true}), ReportBlock::spacing(8)};
    for (ReportBlock& line : lines)
        content.push_back(std::move(line));
    return ReportBlock::box(std::move(content), {kAdvPdfSection, kAdvPdfGrey, 0.6, 8, 10});
}

}  // namespace

QString AdvancedReportExport::csvFileName(const QDateTime& now)
{
    return QStringLiteral("advanced_report_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".csv");
}

QString AdvancedReportExport::pdfFileName(const QDateTime& now)
{
    return QStringLiteral("varnhedge_item_detail_report_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".pdf");
}

int AdvancedReportExport::barWeight(double value, double max)
{
    // Written as a negation so that a NaN max also lands here, which max <= 0 would let through to
    // the division.
    if (!(max > 0))
        return 30;
    // A value of 5 against a max of 8 gives 625. A value of 1 against 100 gives 10, which is
    // lifted to 30 so that a small entry still shows a bar. The finite check comes before the
    // cast, because converting NaN or infinity to int is undefined.
    const double w = std::round(value / max * 1000.0);
    return std::isfinite(w) ? int(std::clamp(w, 30.0, 1000.0)) : 30;
}

QByteArray AdvancedReportExport::csv(const Rows& rows, bool admin)
{
    CsvWriter csv(CsvWriter::NumberStyle::AlwaysPoint);
    // A row's quantity is as sold while its money has the returns taken off: each column says so.
    QStringList header{QStringLiteral("Day"), QStringLiteral("Item"), QStringLiteral("Category"), QStringLiteral("Sub Category"),
                       QStringLiteral("Qty (") + FigureBasis::returns(FigureBasis::Returns::before).en + QLatin1Char(')'),
                       QStringLiteral("Revenue (") + FigureBasis::returns(FigureBasis::Returns::after).en + QLatin1Char(')')};
    // The profit heading and the profit cell of each row hang on the same flag; changing one
    // without the other would leave rows with more or fewer cells than the header.
    if (admin)
        header << QStringLiteral("Profit (") + FigureBasis::profit(FigureBasis::Returns::after, FigureBasis::Cost::today).en + QLatin1Char(')');
    csv.header(header);
    for (const Row& row : rows) {
        // The calls run in the header's order, because a cell is tied to its column by position
        // alone.
        csv.text(RowValue::text(row.value(QLatin1String("day"))))
            .text(RowValue::text(row.value(QLatin1String("name_mm"))))
            .text(RowValue::text(row.value(QLatin1String("category"))))
            .text(RowValue::text(row.value(QLatin1String("sub_category"))))
            // Read as this screen reads numbers (no Myanmar digits), then written bare.
            .number(AdvancedReportFigures::asNum(row.value(QLatin1String("qty"))))
            .number(AdvancedReportFigures::asNum(row.value(QLatin1String("revenue"))));
        if (admin)
            csv.number(AdvancedReportFigures::asNum(row.value(QLatin1String("profit"))));
        csv.endLine();
    }
    return csv.toUtf8();
}

// Sorts a copy, so the caller's rows keep their load order. Days compare as text, which equals
// calendar order for zero-padded, year-first days: "2024-01-09" comes before "2024-01-10". The
// sort is stable, so rows with the same day and name stay in load order.
Rows AdvancedReportExport::pdfOrder(const Rows& rows)
{
    Rows sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
        const int byDay = QString::compare(RowValue::text(a.value(QLatin1String("day"))), RowValue::text(b.value(QLatin1String("day"))));
        if (byDay != 0)
            return byDay < 0;
        return QString::compare(RowValue::text(a.value(QLatin1String("name_mm"))), RowValue::text(b.value(QLatin1String("name_mm")))) < 0;
    });
    return sorted;
}

// Blocks appear in the document in the order they are added, so moving an add() call moves that
// part of the report. Apart from the sorted copy of the rows, the input is used as it stands.
QByteArray AdvancedReportExport::pdf(const PdfInput& in)
{
    ReportDocument doc(QMarginsF(18, 20, 18, 22));
    const QString title = QStringLiteral("Item Sales Detail Report");
    doc.setTitle(in.shopName + QStringLiteral(" - ") + title);
    ReportDocument::RunningHeader header;
    header.left = in.shopName + QStringLiteral(" - ") + title;
    header.right = advPdfDay(in.from) + QStringLiteral(" ~ ") + advPdfDay(in.to);
    header.size = 8;
    header.gap = 6;
    doc.setRunningHeader(header);
    ReportDocument::Footer footer;
    footer.pattern = QString::fromLatin1(ReportDocument::kPageSpaced);
    footer.size = 7;
    doc.setFooter(footer);

    // The title block.
    doc.add(ReportBlock::box({ReportBlock::row({ReportBlock::flex(ReportBlock::text(in.shopName, {20, true, kAdvPdfAmber})),
                                                ReportBlock::fixed(ReportBlock::text(title, {13, true, QColor(Qt::white), Qt::AlignRight}))},
                                               12)},
                             {kAdvPdfNavy, kAdvPdfNavy, 0, 10, 14}));
    doc.add(ReportBlock::spacing(8));
    doc.add(ReportBlock::text(QStringLiteral("Period: ") + advPdfDay(in.from) + QStringLiteral("  ~  ") + advPdfDay(in.to), {9}));
    // The label is printed only for an active filter; without one the line is left out altogether.
    if (in.filterActive)
        doc.add(ReportBlock::text(QStringLiteral("Filter: ") + in.filterLabel, {9}));
    doc.add(ReportBlock::text(QStringLiteral("Generated: ") + in.generatedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")), {8}));
    doc.add(ReportBlock::spacing(8));
    ReportSummaryStyle box;
    box.box = {Qt::transparent, kAdvPdfGrey, 0.6, 6, 8};
    box.label = {9, false, kAdvPdfLabelGrey};
    box.gap = 3;
    box.value = {12, true};
    // One style serves all the boxes. Revenue and Qty are always present; Profit and Margin go
    // between them for the admin only, so the row holds two boxes or four.
    std::vector<ReportBlock> boxes{ReportBlock::summaryBox(QStringLiteral("Revenue"), F::mmk(in.revenue), box)};
    if (in.admin) {
        boxes.push_back(ReportBlock::summaryBox(QStringLiteral("Profit"), F::mmk(in.profit), box));
        // The margin comes from the two totals in the input, not from an average over rows: a
        // profit of 250 on a revenue of 1000 reads "25.0%".
        boxes.push_back(ReportBlock::summaryBox(QStringLiteral("Margin"),
                                                AdvancedReportFigures::percentText(AdvancedReportFigures::margin(in.profit, in.revenue)), box));
    }
    boxes.push_back(ReportBlock::summaryBox(QStringLiteral("Qty"), F::numOnly(in.qty), box));
    doc.add(ReportBlock::summaryRow(std::move(boxes), 8));
    doc.add(ReportBlock::spacing(4));
    // Says on which basis the boxes above count, since money and quantities treat returns
    // differently. The text without profit is used when no profit is shown; keep both in step with
    // the figures if their basis changes.
    doc.add(ReportBlock::text(in.admin ? QStringLiteral("Revenue and profit are after returns, the profit at today's cost; "
                                                        "quantities are as sold, before returns.")
                                       : QStringLiteral("Revenue is after returns; quantities are as sold, before returns."),
                              {8, false, kAdvPdfLabelGrey}));
    doc.add(ReportBlock::spacing(10));
    doc.add(ReportBlock::text(QStringLiteral("Item Breakdown (%1 rows)").arg(in.rows.size()), {12, true}));
    doc.add(ReportBlock::spacing(8));

    if (!in.bestSellers.isEmpty()) {
        // Starts at 0, so when no entry has a positive quantity the max stays 0 and barWeight()
        // gives each bar its minimum of 30.
        double max = 0;
        for (const auto& b : in.bestSellers)
            max = std::max(max, b.qty);
        std::vector<ReportBlock> lines;
        for (int i = 0; i < in.bestSellers.size(); ++i) {
            const auto& b = in.bestSellers[i];
            // The rank is the position in the input list plus one. The list is not sorted here, so
            // the caller has to pass it best first for the numbers to be right.
            lines.push_back(advPdfRankLine(i + 1, b.name,
                                           AdvancedReportFigures::bestSellerQtyText(b) + QStringLiteral("  •  ")
                                               + AdvancedReportFigures::bestSellerRevenueText(b),
                                           barWeight(b.qty, max)));
        }
        doc.add(advPdfSection(QStringLiteral("Best Sellers"), std::move(lines)));
        doc.add(ReportBlock::spacing(14));
    }
    if (!in.topCustomers.isEmpty()) {
        // This max is separate from the best sellers' one: customers are scaled by money, items by
        // quantity, so bar lengths compare only within one section.
        double max = 0;
        for (const auto& c : in.topCustomers)
            max = std::max(max, c.total);
        std::vector<ReportBlock> lines;
        for (int i = 0; i < in.topCustomers.size(); ++i) {
            const auto& c = in.topCustomers[i];
            // An empty customer name becomes "-", so that the line still shows something beside
            // its rank.
            lines.push_back(advPdfRankLine(i + 1, c.name.isEmpty() ? QStringLiteral("-") : c.name,
                                           F::numOnly(c.count) + QStringLiteral(" purchase(s)  •  ") + F::mmk(c.total) + QStringLiteral(" (")
                                               + FigureBasis::returns(FigureBasis::Returns::before).en + QLatin1Char(')'),
                                           barWeight(c.total, max)));
        }
        doc.add(advPdfSection(QStringLiteral("Top Customers"), std::move(lines)));
        doc.add(ReportBlock::spacing(14));
    }

    // Ends the report early with a framed message in place of an empty table. Ranked sections
    // added above stay in the document.
    if (in.rows.isEmpty()) {
        doc.add(ReportBlock::box({ReportBlock::text(QStringLiteral("No report data found."), {10})}, {Qt::transparent, kAdvPdfGrey, 0.6, 4, 10}));
        return doc.toPdf();
    }
    ReportTable table;
    // Columns, header cells and the cells of each row must agree in number and order. The item
    // column is the flexible one and takes the width the fixed columns leave.
    table.columns = {ReportColumn::fixed(22, Qt::AlignRight), ReportColumn::fixed(52), ReportColumn::flex(2.6),
                     ReportColumn::fixed(38, Qt::AlignRight), ReportColumn::fixed(72, Qt::AlignRight)};
    table.header = {ReportCell::of(QStringLiteral("No")), ReportCell::of(QStringLiteral("Date")), ReportCell::of(QStringLiteral("Item")),
                    ReportCell::of(QStringLiteral("Qty")), ReportCell::of(QStringLiteral("Revenue"))};
    // Profit is appended last in the columns, in the header and in each row below, under the same
    // flag, so the five common columns keep their places for both kinds of reader.
    if (in.admin) {
        table.columns.push_back(ReportColumn::fixed(68, Qt::AlignRight));
        table.header.push_back(ReportCell::of(QStringLiteral("Profit")));
    }
    table.headerStyle = {7.2, true};
    table.rowStyle = {6.7};
    table.headerFill = QColor(0xE8, 0xEE, 0xF7);
    table.gridColor = kAdvPdfGrey;
    table.gridWidth = 0.5;
    table.padLeftRight = 3;
    table.padTopBottom = 4;
    table.repeatHeader = false;
    // Numbering follows the sorted copy, so "No" counts lines of this table and is not the row's
    // position in the input or in the CSV.
    const Rows sorted = pdfOrder(in.rows);
    table.rows.reserve(sorted.size());
    for (int i = 0; i < sorted.size(); ++i) {
        const Row& r = sorted[i];
        const QString day = RowValue::text(r.value(QLatin1String("day")));
        const QString name = RowValue::text(r.value(QLatin1String("name_mm")));
        // The dashes are put in after sorting. A missing day therefore sorts as empty text, ahead
        // of the dated rows, and only then shows as "-".
        std::vector<ReportCell> cells{ReportCell::of(QString::number(i + 1)), ReportCell::of(day.isEmpty() ? QStringLiteral("-") : day),
                                      ReportCell::of(MyanmarPdfText::cached(name.isEmpty() ? QStringLiteral("-") : name, 6.7, 150)),
                                      ReportCell::of(F::numOnly(AdvancedReportFigures::asNum(r.value(QLatin1String("qty"))))),
                                      ReportCell::of(F::mmk(AdvancedReportFigures::asNum(r.value(QLatin1String("revenue")))))};
        if (in.admin)
            cells.push_back(ReportCell::of(F::mmk(AdvancedReportFigures::asNum(r.value(QLatin1String("profit"))))));
        table.rows.push_back(std::move(cells));
    }
    doc.add(ReportBlock::table(std::move(table)));
    return doc.toPdf();
}
