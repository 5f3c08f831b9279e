/*
 * Lays out the sales report's PDF from an input whose totals are already worked out; the best
 * sellers are derived here from the lines. build() loads the font, renders the item texts as
 * pictures, then adds blocks to one ReportDocument from top to bottom and returns its bytes. The
 * pictures wait in vectors parallel to the lines until the table picks them up by index. The font
 * path and the record of loaded fonts are function-local statics that outlast one export, so
 * setFontAsset() affects the builds that follow it.
 */
#include "shop/reports/sales_report_pdf.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/pdf_fonts.h"
#include "documents/report_block.h"
#include "documents/report_document.h"
#include "documents/report_table.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "shop/reports/figure_basis.h"
#include "shop/reports/sales_report_figures.h"

#include <QFontDatabase>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSalesPdfAmber(0xFF, 0xC1, 0x07);
const QColor kSalesPdfOrange(0xFB, 0x8C, 0x00);
const QColor kSalesPdfDark(0x21, 0x21, 0x21);
const QColor kSalesPdfLight(0xEE, 0xEE, 0xEE);
const QColor kSalesPdfBoxFill(0xF5, 0xF5, 0xF5);
const QColor kSalesPdfBorder(0xBD, 0xBD, 0xBD);
const QColor kSalesPdfLabel(0x42, 0x42, 0x42);
const QColor kSalesPdfBarRest(0xE0, 0xE0, 0xE0);

// Returns a reference so that setFontAsset() can assign through it. The default path is taken on
// the first call, not at program start.
QString& salesPdfFontAsset()
{
    static QString path = QString::fromLatin1(PdfFonts::kRegularPath);
    return path;
}

// A missing column and a JSON null both give a null string, so one isEmpty() test at the caller
// covers both.
QString salesPdfText(const QJsonObject& o, QLatin1String column)
{
    const QJsonValue v = o.value(column);
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString salesPdfOrDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

// Loads the document's font once per path; a path that does not load fails the export.
void salesPdfLoadFont(const QString& path)
{
    static QHash<QString, int> loaded;
    if (loaded.contains(path))
        return;
    const int id = QFontDatabase::addApplicationFont(path);
    // addApplicationFont() gives -1 on failure; the second test also rejects a file that registers
    // without any family. The throw comes before the insert, so a failed path is not remembered
    // and the next export tries it again.
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
        throw StateError(QStringLiteral("The report font could not be loaded: %1").arg(path));
    loaded.insert(path, id);
}

// The box part is also the frame around the best sellers in build(), so a change here alters both
// places.
ReportSummaryStyle salesPdfSummaryStyle()
{
    ReportSummaryStyle s;
    s.box = ReportBoxStyle{kSalesPdfBoxFill, kSalesPdfBorder, 0.5, 6, 8};
    s.label = ReportTextStyle{9, false, kSalesPdfLabel};
    s.gap = 2;
    s.value = ReportTextStyle{13, true, QColor(0, 0, 0)};
    return s;
}

}  // namespace

QString SalesReportPdf::fontAsset() { return salesPdfFontAsset(); }

void SalesReportPdf::setFontAsset(const QString& path) { salesPdfFontAsset() = path; }

QList<SalesReportPdf::BestSeller> SalesReportPdf::bestSellers(const Rows& lines)
{
    QList<BestSeller> all;
    // Maps a name to its index in the list, not to a pointer, because append() may move the
    // elements.
    QHash<QString, qsizetype> byName;
    for (const Row& line : lines) {
        // The dash is put in before grouping, so all lines without an item name join in one "-"
        // entry.
        const QString name = salesPdfOrDash(salesPdfText(SalesReportFigureMath::itemOf(line), QLatin1String("name_mm")));
        auto it = byName.find(name);
        if (it == byName.end()) {
            all.append(BestSeller{name, 0, 0});
            it = byName.insert(name, all.size() - 1);
        }
        // Lines of A 2, B 5 and A 4 give A 6 and B 5, with A still first until the sort.
        all[*it].quantity += RowValue::number(line.value(QLatin1String("qty")));
        all[*it].revenue += RowValue::number(line.value(QLatin1String("line_total")));
    }
    // Has to run before the cut below, or the entries kept would be the first met and not the
    // largest. The stable sort is what keeps ties in the order met.
    std::stable_sort(all.begin(), all.end(), [](const BestSeller& a, const BestSeller& b) { return a.quantity > b.quantity; });
    // The guard matters: resize() on a shorter list would pad it with empty entries, which build()
    // would print as blank best sellers.
    if (all.size() > kBestSellers)
        all.resize(kBestSellers);
    return all;
}

// With a scale of 12, a quantity of 3 gives 250, and 0.1 gives about 8.3, which is raised to 30 so
// that a sliver of the bar stays visible.
int SalesReportPdf::barWeight(double quantity, double scale)
{
    // Written as a negation so that a NaN scale is caught too; scale <= 0 would let it through.
    if (!(scale > 0))
        return 30;
    const double w = quantity / scale * 1000;
    // Catches a NaN or infinite result, which could not be rounded to a meaningful int.
    if (!std::isfinite(w))
        return 30;
    return int(std::lround(std::clamp(w, 30.0, 1000.0)));
}

QByteArray SalesReportPdf::build(const SalesReportPdfInput& in)
{
    // Comes first, so a font that does not load ends the export before any picture is rendered.
    salesPdfLoadFont(fontAsset());
    // Rendered in white because it is placed on the dark header band.
    const PdfTextImage title =
        MyanmarPdfText::cached(QStringLiteral("အရောင်းစာရင်း / Sales Report"), 16, 300, false, qRgb(255, 255, 255));
    // Entry i of both vectors belongs to in.lines[i]. The loop below pushes exactly one picture to
    // each per line; skipping a line here would shift the names in the table.
    std::vector<PdfTextImage> names;
    std::vector<PdfTextImage> categories;
    names.reserve(in.lines.size());
    categories.reserve(in.lines.size());
    for (const Row& line : in.lines) {
        const QJsonObject item = SalesReportFigureMath::itemOf(line);
        names.push_back(MyanmarPdfText::cached(salesPdfOrDash(salesPdfText(item, QLatin1String("name_mm"))), 8, 160));
        // Each half gets its own dash, so an item with a category but no sub-category reads
        // "category / -".
        categories.push_back(MyanmarPdfText::cached(salesPdfOrDash(salesPdfText(item, QLatin1String("category"))) + QStringLiteral(" / ") +
                                                        salesPdfOrDash(salesPdfText(item, QLatin1String("sub_category"))),
                                                    8, 140));
    }
    const QList<BestSeller> best = bestSellers(in.lines);
    // The list is sorted, so the first entry has the largest quantity and its bar is full; one
    // with half that quantity gets a weight of 500.
    const double scale = best.isEmpty() ? 0 : best.first().quantity;

    ReportDocument doc(QMarginsF(24, 24, 24, 24));
    doc.setTitle(QStringLiteral("Sales Report"));
    ReportDocument::Footer footer;
    footer.pattern = QString::fromLatin1(ReportDocument::kPageCompact);
    footer.size = 9;
    footer.color = QColor(0x75, 0x75, 0x75);
    footer.align = Qt::AlignRight;
    doc.setFooter(footer);

    const QString category = in.category == SalesReportFilter::kAll ? QStringLiteral("All") : in.category;
    // The two filters mark "everything" differently: the category by the value kAll, the
    // sub-category by an absent or empty optional. Both print as "All".
    const QString sub = in.subCategory && !in.subCategory->isEmpty() ? *in.subCategory : QStringLiteral("All");
    doc.add(ReportBlock::box({ReportBlock::text(in.shopName, ReportTextStyle{24, true, kSalesPdfAmber}),
                              ReportBlock::spacing(4), ReportBlock::picture(title), ReportBlock::spacing(4),
                              ReportBlock::text(QStringLiteral("Date: ") + in.rangeText + QStringLiteral("   |   Category: ") + category +
                                                    QStringLiteral("   |   Sub: ") + sub,
                                                ReportTextStyle{10, false, kSalesPdfLight}),
                              ReportBlock::text(QStringLiteral("Printed: ") + F::dateTime(in.printedAt),
                                                ReportTextStyle{10, false, kSalesPdfLight})},
                             ReportBoxStyle{kSalesPdfDark, QColor(0, 0, 0), 0, 12, 14}));
    doc.add(ReportBlock::spacing(14));

    const ReportSummaryStyle summary = salesPdfSummaryStyle();
    std::vector<ReportBlock> boxes;
    boxes.push_back(ReportBlock::summaryBox(QStringLiteral("Total Sales"), F::mmk(in.revenue), summary));
    // Profit is for admins alone. The same flag guards the profit boxes of the returns and the
    // table's Profit column, so a new profit figure needs it as well.
    if (in.isAdmin)
        boxes.push_back(ReportBlock::summaryBox(
            FigureBasis::labelled(Tx{"Total Profit", "Total Profit"}, FigureBasis::profit(FigureBasis::Returns::after, FigureBasis::Cost::whenSold)).en,
            F::mmk(in.profit), summary));
    boxes.push_back(ReportBlock::summaryBox(QStringLiteral("Total Qty (before returns)"), F::numOnly(in.quantity), summary));
    boxes.push_back(ReportBlock::summaryBox(QStringLiteral("Transactions"), F::numOnly(qint64(in.lines.size())), summary));
    doc.add(ReportBlock::summaryRow(std::move(boxes), 8));
    // Returns stand as their own boxes, so that the table's lines less the returns give the totals.
    const bool profitShown = in.isAdmin && in.profitReturned != 0;
    // profitShown already includes the role, so a non-admin whose range has only returned profit
    // gets no returns row that would hint at it.
    if (in.revenueReturned != 0 || profitShown) {
        std::vector<ReportBlock> returned;
        returned.push_back(ReportBlock::summaryBox(QStringLiteral("Sales before returns"),
                                                   F::mmk(in.revenue + in.revenueReturned), summary));
        // Negated so that the boxes add up: with revenue 90000 and returns 10000 they show 100000
        // and -10000, and Total Sales above shows 90000.
        returned.push_back(ReportBlock::summaryBox(QStringLiteral("Returns"), F::mmk(-in.revenueReturned), summary));
        // Tests the role and not profitShown, so an admin sees both profit boxes even when only
        // revenue was returned.
        if (in.isAdmin) {
            returned.push_back(ReportBlock::summaryBox(QStringLiteral("Profit before returns"),
                                                       F::mmk(in.profit + in.profitReturned), summary));
            returned.push_back(ReportBlock::summaryBox(QStringLiteral("Profit returned"), F::mmk(-in.profitReturned), summary));
        }
        doc.add(ReportBlock::spacing(8));
        doc.add(ReportBlock::summaryRow(std::move(returned), 8));
        doc.add(ReportBlock::spacing(6));
        doc.add(ReportBlock::text(in.isAdmin ? QStringLiteral("Total Sales and Total Profit are after returns; the quantity, the best "
                                                              "sellers and the table are the sales before returns.")
                                             : QStringLiteral("Total Sales is after returns; the quantity, the best sellers and the "
                                                              "table are the sales before returns."),
                                  ReportTextStyle{9, false, QColor(0x61, 0x61, 0x61)}));
    }
    doc.add(ReportBlock::spacing(14));

    if (!best.isEmpty()) {
        std::vector<ReportBlock> rows;
        // The same condition as for the returns row above, so the heading and that row's note
        // appear together.
        rows.push_back(ReportBlock::text(in.revenueReturned != 0 || profitShown ? QStringLiteral("Best Sellers (before returns)")
                                                                                 : QStringLiteral("Best Sellers"),
                                         ReportTextStyle{12, true}));
        for (int i = 0; i < best.size(); ++i) {
            const BestSeller& b = best[i];
            const int w = barWeight(b.quantity, scale);
            rows.push_back(ReportBlock::spacing(6));
            rows.push_back(ReportBlock::row(
                {ReportBlock::fixed(ReportBlock::text(QStringLiteral("#%1").arg(i + 1), ReportTextStyle{9, true, kSalesPdfOrange})),
                 ReportBlock::fixed(ReportBlock::picture(MyanmarPdfText::cached(b.name, 10, 160, true))),
                 ReportBlock::flex(ReportBlock::spacing(0)),
                 ReportBlock::fixed(ReportBlock::text(F::numOnly(b.quantity) + QStringLiteral(" pcs  •  ") + F::mmk(b.revenue),
                                                      ReportTextStyle{9}))},
                6));
            rows.push_back(ReportBlock::spacing(3));
            // The 1000 is the full weight that barWeight() scales to; the two must change
            // together.
            rows.push_back(ReportBlock::bar(w, 1000, 6, kSalesPdfAmber, kSalesPdfBarRest, true));
        }
        doc.add(ReportBlock::box(std::move(rows), summary.box));
        doc.add(ReportBlock::spacing(14));
    }

    ReportTable table;
    // The columns, the heads and the cells of each row are separate lists matched only by
    // position, so a column added to one must be added at the same place in the others.
    table.columns = {ReportColumn::content(), ReportColumn::flex(3), ReportColumn::content(), ReportColumn::flex(2),
                     ReportColumn::content(Qt::AlignLeft), ReportColumn::content(), ReportColumn::content()};
    QStringList heads{QStringLiteral("Date"), QStringLiteral("Item"), QStringLiteral("Barcode"), QStringLiteral("Category"),
                      QStringLiteral("Qty"), QStringLiteral("Unit Price"), QStringLiteral("Sales")};
    // Profit stands between Sales and Payment, which is why Payment is appended after this branch
    // and not listed with the fixed columns.
    if (in.isAdmin) {
        table.columns.push_back(ReportColumn::content());
        heads << QStringLiteral("Profit");
    }
    table.columns.push_back(ReportColumn::content());
    heads << QStringLiteral("Payment");
    for (const QString& h : heads)
        table.header.push_back(ReportCell::of(h));
    table.headerStyle = ReportTextStyle{9, true};
    table.rowStyle = ReportTextStyle{8};
    table.headerFill = QColor(0xEE, 0xEE, 0xEE);
    table.gridColor = kSalesPdfBorder;
    table.gridWidth = 0.5;
    table.repeatHeader = true;
    table.rows.reserve(in.lines.size());
    for (qsizetype i = 0; i < in.lines.size(); ++i) {
        const Row& line = in.lines[i];
        const QJsonObject item = SalesReportFigureMath::itemOf(line);
        std::vector<ReportCell> cells;
        cells.push_back(ReportCell::of(F::dateTime(line.value(QLatin1String("moved_at")))));
        // Takes the picture rendered before the layout began, by the line's own index.
        cells.push_back(ReportCell::of(names[size_t(i)]));
        cells.push_back(ReportCell::of(salesPdfOrDash(salesPdfText(item, QLatin1String("barcode")))));
        cells.push_back(ReportCell::of(categories[size_t(i)]));
        cells.push_back(ReportCell::of(F::numOnly(line.value(QLatin1String("qty")))));
        cells.push_back(ReportCell::of(F::mmk(line.value(QLatin1String("unit_price")))));
        cells.push_back(ReportCell::of(F::mmk(line.value(QLatin1String("line_total")))));
        // Must follow the same flag as the header, or Payment would land under the wrong heading.
        if (in.isAdmin)
            cells.push_back(ReportCell::of(F::mmk(line.value(QLatin1String("profit_amount")))));
        const QString payment = salesPdfText(line, QLatin1String("payment_type"));
        // A line with no payment type, or an empty one, is printed as CASH and not as a dash.
        cells.push_back(ReportCell::of(payment.isEmpty() ? QStringLiteral("CASH") : payment));
        table.rows.push_back(std::move(cells));
    }
    doc.add(ReportBlock::table(std::move(table)));
    return doc.toPdf();
}
