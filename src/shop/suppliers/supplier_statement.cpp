/*
 * Works out a supplier's credit figures from its purchases, payments and stored debt, and lays
 * them out as a report that can be turned into PDF bytes. document draws on figures for the
 * summary boxes and on the purchase rows for the table, and pdf only renders what document
 * returns. The opening debt is not read from anywhere: it is worked backwards from the current
 * debt.
 */
#include "shop/suppliers/supplier_statement.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/report_document.h"
#include "documents/report_share.h"
#include "documents/report_table.h"
#include "ground/f.h"
#include "ground/row_value.h"

#include <QJsonObject>

namespace {

// Gives empty text for null and missing values, so callers can test isEmpty to choose a fallback
// or a dash.
QString supplierStatementText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString supplierStatementName(const Row& supplier)
{
    const QString name = supplierStatementText(supplier.value(QStringLiteral("name")));
    return name.isEmpty() ? QStringLiteral("-") : name;
}

}  // namespace

QString SupplierStatement::fileName(const Row& supplier)
{
    return QStringLiteral("supplier_credit_") + ReportShare::namePart(supplierStatementName(supplier))
           + QStringLiteral(".pdf");
}

bool SupplierStatement::isCreditPurchase(const Row& purchase)
{
    QString payment = supplierStatementText(purchase.value(QStringLiteral("purchase_payment_type")));
    // The general field is read only when the purchase-specific one is empty, so a
    // purchase_payment_type of "cash" wins over a payment_type of "credit".
    if (payment.isEmpty())
        payment = supplierStatementText(purchase.value(QStringLiteral("payment_type")));
    return payment.trimmed().toUpper() == QLatin1String("CREDIT");
}

SupplierStatement::Figures SupplierStatement::figures(const Input& input)
{
    Figures f;
    for (const Row& row : input.purchases) {
        const double total = F::asDouble(row.value(QStringLiteral("line_total")));
        f.purchase += total;
        // Whatever is not marked as credit counts as paid on the spot, including a purchase with
        // no payment type at all.
        if (!isCreditPurchase(row))
            f.paidAtPurchase += total;
    }
    // Taken from the caller as it is. The opening debt comes out right only if this total covers
    // the same span as the listed purchases.
    f.paid = input.paidTotal;
    f.balance = F::asDouble(input.supplier.value(QStringLiteral("debt")));
    // Undoes the listed movements to get back to the earlier debt. With a balance of 700,
    // purchases of 500, of which 200 were paid at purchase, and payments of 100: 700 - (500 - 200)
    // + 100 = 500.
    f.opening = f.balance - (f.purchase - f.paidAtPurchase) + f.paid;
    return f;
}

ReportDocument SupplierStatement::document(const Input& input)
{
    const PdfTextImage namePicture = MyanmarPdfText::cached(supplierStatementName(input.supplier), 14, 300);
    std::vector<PdfTextImage> items;
    for (const Row& row : input.purchases) {
        const QJsonValue item = row.value(QStringLiteral("items"));
        const QString name
            = item.isObject() ? supplierStatementText(item.toObject().value(QStringLiteral("name_mm"))) : QString();
        // Adds one picture per purchase, a dash where the name is missing, so that items[i]
        // belongs to purchases[i] when the table rows are built. Skipping a nameless item would
        // shift every later name to the wrong row.
        items.push_back(MyanmarPdfText::cached(name.isEmpty() ? QStringLiteral("-") : name, 9, 160));
    }
    const Figures sums = figures(input);

    ReportDocument doc;
    doc.setTitle(QStringLiteral("Supplier Credit"));
    // The same stored value is printed as Current Debt and in the Balance box, so the two cannot
    // differ.
    const QJsonValue debt = input.supplier.value(QStringLiteral("debt"));
    doc.add(ReportBlock::box(
        {ReportBlock::text(input.shopName + QStringLiteral(" Supplier Credit"), {22, true}), ReportBlock::spacing(6),
         ReportBlock::row({ReportBlock::fixed(ReportBlock::text(QStringLiteral("Supplier: "), {14})),
                           ReportBlock::flex(ReportBlock::picture(namePicture))}),
         ReportBlock::text(QStringLiteral("Current Debt: ") + F::mmk(debt), {14})},
        {Qt::transparent, QColor(0, 0, 0), 1.2, 0, 14}));
    doc.add(ReportBlock::spacing(12));
    const ReportSummaryStyle box{{Qt::transparent, QColor(0, 0, 0), 0.6, 0, 10}, {10}, 0, {12, true}};
    doc.add(ReportBlock::summaryRow({ReportBlock::summaryBox(QStringLiteral("Opening Debt"), F::mmk(sums.opening), box),
                                     ReportBlock::summaryBox(QStringLiteral("Purchase"), F::mmk(sums.purchase), box),
                                     ReportBlock::summaryBox(QStringLiteral("Paid"), F::mmk(sums.paid), box),
                                     ReportBlock::summaryBox(QStringLiteral("Balance"), F::mmk(debt), box)},
                                    8));
    // How the boxes add up, in words.
    QString sum = QStringLiteral("Opening Debt + Purchase");
    // No box shows the amount paid at purchase, so the line names it whenever it is not 0;
    // otherwise the four boxes would not seem to add up. With the figures 500, 500, 200 and 100 it
    // reads as 500 + 500 - 200 - 100 = 700.
    if (sums.paidAtPurchase != 0)
        sum += QStringLiteral(" - Paid at purchase (") + F::mmk(sums.paidAtPurchase) + QLatin1Char(')');
    sum += QStringLiteral(" - Paid = Balance");
    doc.add(ReportBlock::spacing(4));
    doc.add(ReportBlock::text(sum, {9}));
    doc.add(ReportBlock::spacing(14));
    doc.add(ReportBlock::heading(QStringLiteral("Purchase Items"), 16));

    ReportTable table;
    QStringList captions{QStringLiteral("Date"), QStringLiteral("Item"), QStringLiteral("Qty")};
    // The Cost caption and the cost cell below hang on the same flag and sit at the same place,
    // before Total. Changing one without the other would put values under the wrong heading.
    if (input.isAdmin)
        captions << QStringLiteral("Cost");
    captions << QStringLiteral("Total");
    for (const QString& c : captions) {
        table.columns.push_back(ReportColumn::content());
        table.header.push_back(ReportCell::of(c));
    }
    for (qsizetype i = 0; i < input.purchases.size(); ++i) {
        const Row& row = input.purchases[i];
        std::vector<ReportCell> cells{ReportCell::of(F::dateTime(row.value(QStringLiteral("moved_at")))),
                                      ReportCell::of(items[size_t(i)]),
                                      ReportCell::of(F::numOnly(row.value(QStringLiteral("qty"))))};
        if (input.isAdmin)
            cells.push_back(ReportCell::of(F::mmk(row.value(QStringLiteral("cost_price")))));
        // With the quantity beside it, a line's total gives the unit cost away: blank for staff.
        cells.push_back(ReportCell::of(input.isAdmin ? F::mmk(row.value(QStringLiteral("line_total"))) : QStringLiteral("-")));
        table.rows.push_back(std::move(cells));
    }
    doc.add(ReportBlock::table(std::move(table)));
    return doc;
}

QByteArray SupplierStatement::pdf(const Input& input)
{
    return document(input).toPdf();
}
