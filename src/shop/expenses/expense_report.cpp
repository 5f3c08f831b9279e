/*
 * Lays the expense report out as a block document and renders it to PDF. document() first makes
 * text pictures of the category names, titles and notes, in lists parallel to the input's totals
 * and rows, then adds the title box, the summary table and the expense table, fetching each
 * picture by its index. pdf() renders that document. Sums, order and filtering come from the input
 * as given; nothing is recalculated here.
 */
#include "shop/expenses/expense_report.h"

#include "documents/myanmar_pdf_text.h"
#include "documents/report_document.h"
#include "documents/report_share.h"
#include "documents/report_table.h"
#include "ground/f.h"
#include "ground/row_value.h"

namespace {

// Null and absent values both end as empty text here, so expenseReportDash has one case to test
// for.
QString expenseReportText(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

QString expenseReportDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

}  // namespace

QString ExpenseReport::fileName(const QDateTime& at)
{
    return QStringLiteral("varnhedge_expense_report_") + ReportShare::stamp(at) + QStringLiteral(".pdf");
}

ReportDocument ExpenseReport::document(const Input& input)
{
    // The pictures, one after the other: summary categories, then titles, categories, notes.
    std::vector<PdfTextImage> summary, titles, categories, notes;
    // One picture goes in for each entry, in input order. The table loops below fetch them by the
    // entry's position, so skipping an entry here would put later names on the wrong line and make
    // the last index run past the end.
    for (const auto& entry : input.categoryTotals)
        summary.push_back(MyanmarPdfText::cached(entry.first, 10, 200));
    for (const Row& row : input.rows)
        titles.push_back(MyanmarPdfText::cached(expenseReportDash(expenseReportText(row.value(QStringLiteral("title")))), 9, 160));
    for (const Row& row : input.rows)
        categories.push_back(
            MyanmarPdfText::cached(expenseReportDash(expenseReportText(row.value(QStringLiteral("category")))), 9, 120));
    // Notes skip expenseReportDash: a missing note is drawn from empty text, while a missing title
    // or category shows "-".
    for (const Row& row : input.rows)
        notes.push_back(MyanmarPdfText::cached(expenseReportText(row.value(QStringLiteral("note"))), 9, 160));

    ReportDocument doc;
    doc.setTitle(QStringLiteral("Expense Report"));
    doc.add(ReportBlock::box({ReportBlock::text(input.shopName + QStringLiteral(" Expense Report"), {22, true}),
                              ReportBlock::spacing(6),
                              ReportBlock::text(QStringLiteral("Date: ") + F::date(input.start) + QStringLiteral(" to ")
                                                    + F::date(input.end),
                                                {12}),
                              ReportBlock::text(QStringLiteral("Total Expense: ") + F::mmk(input.total), {14, true})},
                             {Qt::transparent, QColor(0, 0, 0), 1.2, 0, 14}));
    doc.add(ReportBlock::spacing(12));
    doc.add(ReportBlock::heading(QStringLiteral("Category Summary"), 16));
    ReportTable byCategory;
    for (const char* caption : {"Category", "Amount"}) {
        byCategory.columns.push_back(ReportColumn::content());
        byCategory.header.push_back(ReportCell::of(QString::fromLatin1(caption)));
    }
    // Index i joins the picture with the amount of the same total. The cast is there because the
    // Qt list counts with a signed type and std::vector with an unsigned one.
    for (qsizetype i = 0; i < input.categoryTotals.size(); ++i)
        byCategory.rows.push_back({ReportCell::of(summary[size_t(i)]), ReportCell::of(F::mmk(input.categoryTotals[i].second))});
    doc.add(ReportBlock::table(std::move(byCategory)));
    doc.add(ReportBlock::spacing(14));
    doc.add(ReportBlock::heading(QStringLiteral("Expense List"), 16));
    ReportTable list;
    for (const char* caption : {"Date", "Title", "Category", "Amount", "Note"}) {
        list.columns.push_back(ReportColumn::content());
        list.header.push_back(ReportCell::of(QString::fromLatin1(caption)));
    }
    for (qsizetype i = 0; i < input.rows.size(); ++i) {
        const Row& row = input.rows[i];
        // The date is printed as the row stores it, without parsing, so its format is whatever the
        // row holds.
        list.rows.push_back({ReportCell::of(expenseReportDash(expenseReportText(row.value(QStringLiteral("expense_date"))))),
                             ReportCell::of(titles[size_t(i)]), ReportCell::of(categories[size_t(i)]),
                             ReportCell::of(F::mmk(row.value(QStringLiteral("amount")))),
                             ReportCell::of(notes[size_t(i)])});
    }
    doc.add(ReportBlock::table(std::move(list)));
    return doc;
}

QByteArray ExpenseReport::pdf(const Input& input)
{
    return document(input).toPdf();
}
