/*
 * Gathers the item names, the notes and the refund total from the returns first, then lays out the
 * heading blocks and a table with one row per return. The prepared names and notes are kept in the
 * order of the returns, so the table picks them by index. The PDF bytes are rendered from that
 * same document.
 */
#include "shop/returns/return_report.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/report_document.h"
#include "documents/report_share.h"
#include "documents/report_table.h"
#include "ground/f.h"
#include "ground/row_value.h"

namespace {

// A null or absent value becomes an empty string, which the item name and payment type columns
// then show as a dash.
QString returnReportText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

}  // namespace

QString ReturnReport::fileName(const QDateTime& at)
{
    return QStringLiteral("varnhedge_return_refund_") + ReportShare::stamp(at) + QStringLiteral(".pdf");
}

ReportDocument ReturnReport::document(const Input& input)
{
    std::vector<PdfTextImage> items, notes;
    double total = 0;
    // The total is summed here because it is printed above the table, before any row is built.
    for (const Row& row : input.returns) {
        const QString id = returnReportText(row.value(QStringLiteral("item_id")));
        const auto it = input.itemsById.constFind(id);
        // A return whose item is not in the map still gets an entry, shown as a dash. Skipping it
        // would shift the later names onto the wrong rows.
        const QString name = it == input.itemsById.constEnd()
                                 ? QString()
                                 : returnReportText(it->value(QStringLiteral("name_mm")));
        items.push_back(MyanmarPdfText::cached(name.isEmpty() ? QStringLiteral("-") : name, 9, 140));
        total += F::asDouble(row.value(QStringLiteral("refund_amount")));
    }
    for (const Row& row : input.returns)
        notes.push_back(MyanmarPdfText::cached(returnReportText(row.value(QStringLiteral("note"))), 9, 160));

    ReportDocument doc;
    doc.setTitle(QStringLiteral("Return / Refund Report"));
    doc.add(ReportBlock::text(input.shopName + QStringLiteral(" Return / Refund Report"), {18, true}));
    doc.add(ReportBlock::spacing(6));
    doc.add(ReportBlock::text(QStringLiteral("Date: ") + F::date(input.start) + QStringLiteral(" to ") + F::date(input.end)));
    if (input.filterLabel)
        doc.add(ReportBlock::picture(MyanmarPdfText::cached(QStringLiteral("Filter: ") + *input.filterLabel, 11, 400)));
    doc.add(ReportBlock::text(QStringLiteral("Total refund: ") + F::mmk(total)));
    doc.add(ReportBlock::spacing(12));

    ReportTable table;
    // Each caption adds one column and one header cell, so the cells of every row below must
    // follow this order and number.
    for (const char* caption : {"Date", "Item", "Qty", "Refund", "Pay", "Note"}) {
        table.columns.push_back(ReportColumn::content());
        table.header.push_back(ReportCell::of(QString::fromLatin1(caption)));
    }
    for (qsizetype i = 0; i < input.returns.size(); ++i) {
        const Row& row = input.returns[i];
        const QString pay = returnReportText(row.value(QStringLiteral("payment_type")));
        table.rows.push_back({ReportCell::of(F::dateTime(row.value(QStringLiteral("returned_at")))),
                              ReportCell::of(items[size_t(i)]),
                              ReportCell::of(F::numOnly(row.value(QStringLiteral("qty")))),
                              ReportCell::of(F::mmk(row.value(QStringLiteral("refund_amount")))),
                              ReportCell::of(pay.isEmpty() ? QStringLiteral("-") : pay),
                              ReportCell::of(notes[size_t(i)])});
    }
    doc.add(ReportBlock::table(std::move(table)));
    return doc;
}

QByteArray ReturnReport::pdf(const Input& input)
{
    return document(input).toPdf();
}
