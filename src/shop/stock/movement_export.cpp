/*
 * Turns the shown movement rows into CSV bytes or a report document that can be rendered as a PDF.
 * Both exports walk the rows by index, because the party names arrive in a parallel list, and both
 * take item fields from the object nested in each row. For staff, the admin's columns are left out
 * entirely, while the price and amount of a purchase are masked cell by cell. Receipt numbers are
 * looked up in the input and not read here, so the caller fills that map before asking for the
 * CSV; the report does not use it.
 */
#include "shop/stock/movement_export.h"

#include "documents/csv_writer.h"
#include "documents/myanmar_pdf_text.h"
#include "documents/report_document.h"
#include "documents/report_share.h"
#include "documents/report_table.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/reports/figure_basis.h"
#include "shop/stock/movement_filter.h"
#include "shop/stock/movement_receipts.h"

#include <QJsonObject>

namespace {

// A null or missing field becomes an empty string here, so callers test isEmpty() to decide on a
// placeholder such as "-".
QString movementExportText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

// When "items" is missing, null or not an object, the result is an empty object. Lookups on it
// give undefined, which movementExportText turns into empty text, so a row without its item still
// exports.
QJsonObject movementExportItem(const Row& row)
{
    const QJsonValue item = row.value(QStringLiteral("items"));
    return item.isObject() ? item.toObject() : QJsonObject();
}

// A parties list shorter than the rows is accepted: positions past its end read as no party. Only
// the upper bound is checked, so i must not be negative.
QString movementExportParty(const MovementExport::Input& input, qsizetype i)
{
    return i < input.parties.size() ? input.parties[i] : QString();
}

}  // namespace

QString MovementExport::reversedText(const Row& row)
{
    return F::isTrue(row.value(QStringLiteral("is_reversed"))) ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString MovementExport::csvFileName(const QDateTime& at)
{
    return QStringLiteral("movement_history_") + ReportShare::stamp(at) + QStringLiteral(".csv");
}

QString MovementExport::pdfFileName(const QDateTime& at)
{
    return QStringLiteral("movement_history_") + ReportShare::stamp(at) + QStringLiteral(".pdf");
}

// The order here must match the order in which csv() writes its cells, including the two admin
// columns on either side of Amount. Adding or moving a column means changing both methods under
// the same condition.
QStringList MovementExport::csvHeader(bool isAdmin)
{
    QStringList h{QStringLiteral("Date"),      QStringLiteral("Item"),      QStringLiteral("Category"),
                  QStringLiteral("Sub Category"), QStringLiteral("Direction"), QStringLiteral("Reason"),
                  QStringLiteral("Qty"),       QStringLiteral("Unit Price")};
    if (isAdmin)
        h << QStringLiteral("Cost Price");
    h << QStringLiteral("Amount");
    if (isAdmin)
        h << QStringLiteral("Profit");
    h << QStringLiteral("Payment Type") << QStringLiteral("Customer/Supplier") << QStringLiteral("Reversed")
      << QStringLiteral("Note");
    return h;
}

QByteArray MovementExport::csv(const Input& input)
{
    CsvWriter csv(CsvWriter::NumberStyle::Plain);
    csv.header(csvHeader(input.isAdmin));
    // The index is needed, not just the row, because the party is found by position.
    for (qsizetype i = 0; i < input.rows.size(); ++i) {
        const Row& row = input.rows[i];
        const QJsonObject item = movementExportItem(row);
        // Kept as the stored code: the payment choice below compares it with "SALE", and only the
        // written cell gets the label.
        const QString reason = movementExportText(row.value(QStringLiteral("reason")));
        // A purchase's price and amount are what the shop paid: blank for whoever may not see costs.
        const bool hidden = !input.isAdmin && MovementFilter::carriesCost(row);
        csv.text(F::dateTime(row.value(QStringLiteral("moved_at"))))
            .text(movementExportText(item.value(QStringLiteral("name_mm"))))
            .text(movementExportText(item.value(QStringLiteral("category"))))
            .text(movementExportText(item.value(QStringLiteral("sub_category"))))
            .text(movementExportText(row.value(QStringLiteral("direction"))))
            .text(MovementFilter::reasonLabel(reason))
            .number(row.value(QStringLiteral("qty")));
        // A hidden price still writes an empty cell. Skipping it would shift the later values of
        // this line one column to the left of their captions.
        if (hidden)
            csv.text(QString());
        else
            csv.number(MovementFilter::unitPriceOf(row));
        // Unlike a hidden price, the cost column does not exist for staff, so no cell is written,
        // just as csvHeader leaves out its caption.
        if (input.isAdmin)
            csv.number(row.value(QStringLiteral("cost_price")));
        if (hidden)
            csv.text(QString());
        else
            csv.number(row.value(QStringLiteral("line_total")));
        if (input.isAdmin)
            csv.number(row.value(QStringLiteral("profit_amount")));
        // Only the exact code "SALE" reads payment_type. Every other reason, adjustments and
        // returns included, reads purchase_payment_type and gets an empty cell when that is null
        // or missing.
        const QString payment = reason == QLatin1String("SALE")
                                    ? movementExportText(row.value(QStringLiteral("payment_type")))
                                    : movementExportText(row.value(QStringLiteral("purchase_payment_type")));
        // The party is the one at this row's position, and the note has its movement id replaced
        // by the receipt number where the map knows it.
        csv.text(payment)
            .text(movementExportParty(input, i))
            .text(reversedText(row))
            .text(MovementReceipts::noteText(movementExportText(row.value(QStringLiteral("note"))), input.receiptBySale))
            .endLine();
    }
    return csv.toUtf8();
}

// Builds the report top to bottom: totals, text pictures, heading band, summary boxes, then the
// table. The pictures are made before the table, whose cells pick them up by row index.
ReportDocument MovementExport::document(const Input& input)
{
    // Totals over the rows: quantity in, every other direction out, profit.
    double inQty = 0, outQty = 0, profit = 0;
    // Reversed rows are not skipped. For example, IN 10, OUT 3 and OUT 2 give 10 in, 5 out and a
    // net change of 5.
    for (const Row& row : input.rows) {
        const double qty = F::asDouble(row.value(QStringLiteral("qty")));
        if (movementExportText(row.value(QStringLiteral("direction"))) == QLatin1String("IN"))
            inQty += qty;
        else
            outQty += qty;
        profit += F::asDouble(row.value(QStringLiteral("profit_amount")));
    }

    // The pictures, one after the other: title, item names, reason labels, parties.
    const PdfTextImage title = MyanmarPdfText::cached(QStringLiteral("လှုပ်ရှားမှု မှတ်တမ်း / Movement History"), 16, 320,
                                                      false, 0xFFFFFFFF);
    const qsizetype n = input.rows.size();
    std::vector<PdfTextImage> names, reasons, parties;
    names.reserve(size_t(n));
    reasons.reserve(size_t(n));
    parties.reserve(size_t(n));
    // Each of the three picture lists gets exactly one entry per row, in row order, with "-"
    // standing in for an empty name. The table loop relies on this when it indexes them with i.
    for (const Row& row : input.rows) {
        const QString name = movementExportText(movementExportItem(row).value(QStringLiteral("name_mm")));
        names.push_back(MyanmarPdfText::cached(name.isEmpty() ? QStringLiteral("-") : name, 8, 150));
    }
    for (const Row& row : input.rows)
        reasons.push_back(MyanmarPdfText::cached(
            MovementFilter::reasonLabel(movementExportText(row.value(QStringLiteral("reason")))), 8, 90));
    for (qsizetype i = 0; i < n; ++i) {
        const QString party = movementExportParty(input, i);
        parties.push_back(MyanmarPdfText::cached(party.isEmpty() ? QStringLiteral("-") : party, 8, 110));
    }

    ReportDocument doc(QMarginsF(24, 24, 24, 24));
    doc.setTitle(QStringLiteral("Movement History"));
    doc.setFooter({QString::fromLatin1(ReportDocument::kPageCompact), 9, QColor(0x75, 0x75, 0x75)});
    const QColor light(0xE0, 0xE0, 0xE0);
    // Direction and reason are printed as the filter codes, and only the category's "ALL" is
    // reworded. With no filter set the line ends "Direction: ALL   |   Reason: ALL   |   Category:
    // All".
    const QString filterLine = QStringLiteral("Date: ") + input.rangeText + QStringLiteral("   |   Direction: ")
                               + input.direction + QStringLiteral("   |   Reason: ") + input.reason
                               + QStringLiteral("   |   Category: ")
                               + (input.category == QLatin1String("ALL") ? QStringLiteral("All") : input.category);
    doc.add(ReportBlock::box({ReportBlock::text(input.shopName, {24, true, QColor(0xFF, 0xC1, 0x07)}),
                              ReportBlock::spacing(4), ReportBlock::picture(title), ReportBlock::spacing(8),
                              ReportBlock::text(filterLine, {10, false, light}),
                              ReportBlock::text(QStringLiteral("Printed: ") + F::dateTime(input.printedAt),
                                                {10, false, light})},
                             {QColor(0x21, 0x21, 0x21), QColor(), 0, 12, 16}));
    doc.add(ReportBlock::spacing(14));
    const ReportSummaryStyle box{{QColor(0xF5, 0xF5, 0xF5), QColor(0x9E, 0x9E, 0x9E), 0.5, 8, 10},
                                 {9, false, QColor(0x61, 0x61, 0x61)},
                                 4,
                                 {13, true}};
    std::vector<ReportBlock> boxes{ReportBlock::summaryBox(QStringLiteral("Total IN Qty"), F::numOnly(inQty), box),
                                   ReportBlock::summaryBox(QStringLiteral("Total OUT Qty"), F::numOnly(outQty), box),
                                   ReportBlock::summaryBox(QStringLiteral("Net Change"), F::numOnly(inQty - outQty), box)};
    // Profit is summed above for everyone, but its box is added only for the admin, which gives
    // four boxes instead of three.
    if (input.isAdmin)
        boxes.push_back(ReportBlock::summaryBox(QStringLiteral("Total Profit (") + FigureBasis::ledgerProfit().en + QLatin1Char(')'),
                                                F::mmk(profit), box));
    doc.add(ReportBlock::summaryRow(std::move(boxes), 8));
    doc.add(ReportBlock::spacing(14));

    ReportTable table;
    table.headerStyle = ReportTextStyle{9, true};
    table.rowStyle = ReportTextStyle{8};
    table.headerFill = QColor(0xE0, 0xE0, 0xE0);
    table.gridColor = QColor(0xBD, 0xBD, 0xBD);
    table.gridWidth = 0.4;
    // These captions must follow the order of the cells built for each row below: nine for the
    // admin, eight for staff, with Profit directly after Amount in both places.
    QStringList captions{QStringLiteral("Date"), QStringLiteral("Item"), QStringLiteral("Dir"),
                         QStringLiteral("Reason"), QStringLiteral("Qty"), QStringLiteral("Amount")};
    if (input.isAdmin)
        captions << QStringLiteral("Profit");
    captions << QStringLiteral("Party") << QStringLiteral("Reversed");
    // Column and header cell are added together, so their counts cannot drift apart.
    for (const QString& c : captions) {
        table.columns.push_back(ReportColumn::content());
        table.header.push_back(ReportCell::of(c));
    }
    table.rows.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const Row& row = input.rows[i];
        const QString dir = movementExportText(row.value(QStringLiteral("direction")));
        // The six cells everyone gets. A purchase's amount shows "-" to staff, under the same
        // condition that blanks it in the CSV.
        std::vector<ReportCell> cells{ReportCell::of(F::dateTime(row.value(QStringLiteral("moved_at")))),
                                      ReportCell::of(names[size_t(i)]),
                                      ReportCell::of(dir.isEmpty() ? QStringLiteral("-") : dir),
                                      ReportCell::of(reasons[size_t(i)]),
                                      ReportCell::of(F::numOnly(row.value(QStringLiteral("qty")))),
                                      ReportCell::of(!input.isAdmin && MovementFilter::carriesCost(row)
                                                         ? QStringLiteral("-")
                                                         : F::mmk(row.value(QStringLiteral("line_total"))))};
        // The same condition as for the caption; otherwise Party and Reversed would sit under the
        // wrong headings.
        if (input.isAdmin)
            cells.push_back(ReportCell::of(F::mmk(row.value(QStringLiteral("profit_amount")))));
        cells.push_back(ReportCell::of(parties[size_t(i)]));
        cells.push_back(ReportCell::of(reversedText(row)));
        table.rows.push_back(std::move(cells));
    }
    doc.add(ReportBlock::table(std::move(table)));
    return doc;
}

QByteArray MovementExport::pdf(const Input& input)
{
    return document(input).toPdf();
}
