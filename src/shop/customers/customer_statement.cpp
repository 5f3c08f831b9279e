/*
 * Lays out a customer's printed statement: a framed header, three summary boxes, the sales table
 * and the payments table, added in reading order. Payments first pass through paymentRows, which
 * folds the lines of one receipt into one, and names and notes are made into pictures before the
 * tables are filled. Pictures and rows are matched by position, so their lists must keep the same
 * length and order. document does the layout and pdf turns its result into bytes.
 */
#include "shop/customers/customer_statement.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/report_document.h"
#include "documents/report_share.h"
#include "documents/report_table.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/customers/credit_texts.h"
#include "shop/customers/customer_profile_data.h"

#include <QJsonObject>

namespace {

// Null and missing both become empty text, so the callers need a single isEmpty test.
QString customerStatementText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString customerStatementName(const Row& customer)
{
    const QString name = customerStatementText(customer.value(QStringLiteral("name")));
    // The dash also ends up in the file name, through fileName, when the customer has no name.
    return name.isEmpty() ? QStringLiteral("-") : name;
}

}  // namespace

QString CustomerStatement::historyHeading(int shown, int loaded)
{
    // Equal counts are taken to mean that no filter hid anything; with 3 shown out of 12 loaded
    // the heading reads "Purchase History (filtered: 3 of 12)".
    if (shown == loaded)
        return QStringLiteral("Purchase History");
    return QStringLiteral("Purchase History (filtered: %1 of %2)").arg(shown).arg(loaded);
}

QString CustomerStatement::fileName(const Row& customer)
{
    return QStringLiteral("customer_profile_") + ReportShare::namePart(customerStatementName(customer))
           + QStringLiteral(".pdf");
}

// Folds neighbouring payment lines of one receipt by adding their amounts: three lines of 1000,
// 2500 and 500 with the same details print as one of 4000. The order of the input matters, since a
// row is compared with the last one kept and not with earlier ones.
Rows CustomerStatement::paymentRows(const Rows& payments)
{
    // A line is an entry tied to a sale; entries without a sale are never folded, even when all
    // their details agree.
    const auto lineOf = [](const Row& row) { return !customerStatementText(row.value(QStringLiteral("stock_movement_id"))).isEmpty(); };
    const auto sameReceipt = [](const Row& a, const Row& b) {
        // A column absent from both rows reads as empty on both sides and so counts as equal.
        for (const char* key : {"paid_at", "kind", "note", "tender", "tender_ref", "customer_id"})
            if (customerStatementText(a.value(QLatin1String(key))) != customerStatementText(b.value(QLatin1String(key))))
                return false;
        // Two rows without a payment time have nothing to show that they belong together, so they
        // stay apart.
        return !customerStatementText(a.value(QStringLiteral("paid_at"))).isEmpty();
    };
    Rows out;
    bool lastIsLine = false;
    for (const Row& row : payments) {
        // lastIsLine is tested before out.last() is read, which matters for the first row, when
        // out is still empty.
        if (lineOf(row) && lastIsLine && sameReceipt(out.last(), row)) {
            Row& held = out.last();
            // Changes the copy in out, not the caller's row. Apart from the amount, the folded row
            // keeps the first line's values, including its id and sale.
            held.insert(QStringLiteral("amount"), F::asDouble(held.value(QStringLiteral("amount")))
                                                      + F::asDouble(row.value(QStringLiteral("amount"))));
            continue;
        }
        out.append(row);
        // Needs no update after a fold, because the held row is itself a line and the flag is
        // already true.
        lastIsLine = lineOf(row);
    }
    return out;
}

ReportDocument CustomerStatement::document(const Input& input)
{
    // The folded list serves both the note pictures and the table rows below; taking
    // input.payments for one of them would shift the notes against their payments.
    const Rows paymentList = paymentRows(input.payments);
    const QString name = customerStatementName(input.customer);
    // The pictures: the name, then per sale its item and its note, then per payment its note.
    const PdfTextImage namePicture = MyanmarPdfText::cached(name, 14, 300);
    // Each list gets one picture per row, even for an empty note, so that index i means the same
    // row in the pictures and in the table.
    std::vector<PdfTextImage> items, saleNotes, paymentNotes;
    for (const Sale& sale : input.sales) {
        const QJsonValue item = sale.row.value(QStringLiteral("items"));
        const QString itemName
            = item.isObject() ? customerStatementText(item.toObject().value(QStringLiteral("name_mm"))) : QString();
        items.push_back(MyanmarPdfText::cached(itemName.isEmpty() ? QStringLiteral("-") : itemName, 9, 140));
    }
    for (const Sale& sale : input.sales)
        saleNotes.push_back(MyanmarPdfText::cached(customerStatementText(sale.row.value(QStringLiteral("note"))), 9, 140));
    for (const Row& payment : paymentList)
        paymentNotes.push_back(MyanmarPdfText::cached(customerStatementText(payment.value(QStringLiteral("note"))), 9, 200));

    ReportDocument doc;
    doc.setTitle(QStringLiteral("Customer Profile"));
    std::vector<ReportBlock> header{
        ReportBlock::text(input.shopName + QStringLiteral(" Customer Profile"), {22, true}),
        ReportBlock::spacing(6),
        ReportBlock::row({ReportBlock::fixed(ReportBlock::text(QStringLiteral("Customer: "), {14})),
                          ReportBlock::flex(ReportBlock::picture(namePicture))}),
    };
    const QString phone = customerStatementText(input.customer.value(QStringLiteral("phone")));
    // A phone of only spaces counts as missing and prints no line; the address is treated
    // likewise.
    if (!phone.trimmed().isEmpty())
        header.push_back(ReportBlock::text(QStringLiteral("Phone: ") + phone, {11}));
    const QString address = customerStatementText(input.customer.value(QStringLiteral("address")));
    if (!address.trimmed().isEmpty())
        header.push_back(ReportBlock::text(QStringLiteral("Address: ") + address, {11}));
    header.push_back(ReportBlock::text(QStringLiteral("Printed: ") + F::dateTime(input.printedAt), {10}));
    // The header is moved into the box here, so further header lines have to be pushed before this
    // point.
    doc.add(ReportBlock::box(std::move(header), {Qt::transparent, QColor(0, 0, 0), 1.2, 0, 14}));
    doc.add(ReportBlock::spacing(12));

    const ReportSummaryStyle box{{Qt::transparent, QColor(0, 0, 0), 0.6, 0, 10}, {10}, 0, {13, true}};
    // Spending and purchase counts are printed as the input gives them, not summed from
    // input.sales. Under a filter the table can therefore show fewer sales than the boxes count.
    doc.add(ReportBlock::summaryRow(
        {ReportBlock::summaryBox(QStringLiteral("Total Spent (lifetime, before returns)"), F::mmk(input.totalSpent), box),
         ReportBlock::summaryBox(QStringLiteral("Purchases"),
                                 QStringLiteral("%1 (%2 cash, %3 credit)")
                                     .arg(input.loadedSales)
                                     .arg(input.cashPurchases)
                                     .arg(input.creditPurchases),
                                 box),
         ReportBlock::summaryBox(QStringLiteral("Current Debt"),
                                 CreditTexts::balance(F::asDouble(input.customer.value(QStringLiteral("debt")))).en, box)},
        8));
    doc.add(ReportBlock::spacing(14));
    doc.add(ReportBlock::heading(historyHeading(int(input.sales.size()), input.loadedSales), 16));

    // The captions fix the number and order of the columns, and the nine cells of each row below
    // must follow them.
    ReportTable sales;
    for (const char* caption : {"Date", "Item", "Type", "Qty", "Price", "Total", "Paid", "Remaining", "Note"}) {
        sales.columns.push_back(ReportColumn::content());
        sales.header.push_back(ReportCell::of(QString::fromLatin1(caption)));
    }
    for (size_t i = 0; i < input.sales.size(); ++i) {
        const Row& row = input.sales[i].row;
        const bool credit = CustomerProfileData::isCredit(row);
        // A sale's returns stand under its quantity and its total, so paid and remaining add up
        // to the total less the refund.
        const Sale& sale = input.sales[i];
        QString qty = F::numOnly(row.value(QStringLiteral("qty")));
        QString total = F::mmk(row.value(QStringLiteral("line_total")));
        // Depends on the returned quantity alone. For 5 pieces with 2 returned the cell reads 5
        // with "(2 returned)" on the next line, and the refund goes under the total in the same
        // way.
        if (sale.returnedQty > 0) {
            qty += QStringLiteral("\n(") + F::numOnly(sale.returnedQty) + QStringLiteral(" returned)");
            total += QStringLiteral("\n(refund ") + F::mmk(sale.refund) + QStringLiteral(")");
        }
        sales.rows.push_back({ReportCell::of(F::dateTime(row.value(QStringLiteral("moved_at")))),
                              ReportCell::of(items[i]),
                              ReportCell::of(credit ? QStringLiteral("Credit") : QStringLiteral("Cash")),
                              ReportCell::of(qty),
                              ReportCell::of(F::mmk(row.value(QStringLiteral("unit_price")))),
                              ReportCell::of(total),
                              ReportCell::of(F::mmk(input.sales[i].paid)),
                              ReportCell::of(F::mmk(input.sales[i].remaining)),
                              ReportCell::of(saleNotes[i])});
    }
    doc.add(ReportBlock::table(std::move(sales)));
    doc.add(ReportBlock::spacing(14));
    doc.add(ReportBlock::heading(QStringLiteral("Payment History"), 16));

    // Four columns here, again in step with the cells pushed for each payment.
    ReportTable payments;
    for (const char* caption : {"Date", "Type", "Amount", "Note"}) {
        payments.columns.push_back(ReportColumn::content());
        payments.header.push_back(ReportCell::of(QString::fromLatin1(caption)));
    }
    for (qsizetype i = 0; i < paymentList.size(); ++i) {
        const Row& row = paymentList[i];
        const QString kind = customerStatementText(row.value(QStringLiteral("kind")));
        payments.rows.push_back({ReportCell::of(F::dateTime(row.value(QStringLiteral("paid_at")))),
                                 ReportCell::of(kind.isEmpty() ? QStringLiteral("-") : kind),
                                 ReportCell::of(F::mmk(row.value(QStringLiteral("amount")))),
                                 ReportCell::of(paymentNotes[size_t(i)])});
    }
    doc.add(ReportBlock::table(std::move(payments)));
    return doc;
}

// Builds the whole document anew on each call and keeps nothing between calls.
QByteArray CustomerStatement::pdf(const Input& input)
{
    return document(input).toPdf();
}
