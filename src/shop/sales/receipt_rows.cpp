/*
 * Reads stored receipts and their lines from the backend and turns a stored receipt into the input
 * of a reprint. The list is read without the lines, which are fetched for a single receipt when
 * needed and can be put back on its row, so that a second request is answered from memory. Stored
 * lines then become receipt lines, which go with the row, the profile and the labels into the
 * reprint input.
 */
#include "shop/sales/receipt_rows.h"

#include "data/db.h"
#include "data/paged_reader.h"
#include "ground/failures.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QJsonArray>

namespace {

QCoro::Task<Rows> readList(QString columns)
{
    // Captures the columns by copy, so the factory can build a fresh query at any call without
    // depending on this function's parameter.
    PagedReader::QueryFactory factory = [columns] {
        return Db::from(QStringLiteral("sales_receipts")).select(columns);
    };
    // Receipts may share a created_at; the id settles their order, so that a page boundary between
    // them neither repeats nor skips one.
    QList<QueryOrder> orders{QueryOrder{QStringLiteral("created_at"), false}, QueryOrder{QStringLiteral("id"), true}};
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    Rows rows = co_await std::move(read);
    co_return rows;
}

// An exception_ptr can only be examined by throwing it again. PGRST204 is PostgREST's code for an
// unknown column and 42703 is PostgreSQL's; any other refusal or exception answers false.
bool isUnknownColumn(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendRefusal& refusal) {
        return refusal.code() == QLatin1String("PGRST204") || refusal.code() == QLatin1String("42703");
    } catch (...) {
        return false;
    }
}

std::optional<QString> optionalText(const Row& row, const char* column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return RowValue::text(v);
}

}  // namespace

QCoro::Task<Rows> ReceiptRows::list()
{
    // co_await is not allowed inside a catch handler, so the error is kept here and the second
    // read happens after the try block.
    std::exception_ptr first;
    try {
        QCoro::Task<Rows> read = readList(kListColumns);
        Rows rows = co_await std::move(read);
        co_return rows;
    } catch (...) {
        first = std::current_exception();
    }
    // Only the unknown column leads to a second attempt; any other failure goes to the caller as
    // it came. An error of the second read is not caught.
    if (!isUnknownColumn(first))
        std::rethrow_exception(first);
    QCoro::Task<Rows> again = readList(kListColumnsBefore0068);
    Rows rows = co_await std::move(again);
    co_return rows;
}

Rows ReceiptRows::linesFrom(const QJsonValue& lines)
{
    Rows out;
    // A value that is not an array counts as an empty list, whereas one element that is not an
    // object refuses the whole list.
    for (const QJsonValue& v : lines.toArray()) {
        if (!v.isObject())
            throw ArgumentError(QStringLiteral("type error: a stored receipt line is not a map"));
        out.append(v.toObject());
    }
    return out;
}

// Takes the row by value, so the coroutine owns it while it waits for the read.
QCoro::Task<Rows> ReceiptRows::linesOf(Row row)
{
    const QJsonValue lines = row.value(QLatin1String("lines"));
    // An empty array counts as held too, so a receipt known to have no lines is not read again.
    if (lines.isArray())
        co_return linesFrom(lines);
    const QJsonValue id = row.value(QLatin1String("id"));
    if (id.isNull() || id.isUndefined())
        co_return Rows();
    DbQuery query = Db::from(QStringLiteral("sales_receipts")).select(QStringLiteral("id,lines"));
    query.eq(QStringLiteral("id"), id);
    QCoro::Task<std::optional<Row>> read = query.maybeSingle();
    const std::optional<Row> found = co_await std::move(read);
    if (!found || !found->value(QLatin1String("lines")).isArray())
        co_return Rows();
    co_return linesFrom(found->value(QLatin1String("lines")));
}

void ReceiptRows::keepLines(Rows& rows, const QString& id, const Rows& lines)
{
    if (id.isEmpty())
        return;
    for (Row& row : rows) {
        if (RowValue::text(row.value(QLatin1String("id"))) != id)
            continue;
        // Lines already on the row are left as they are, and the search ends at the first row with
        // this id.
        if (!row.value(QLatin1String("lines")).isArray()) {
            QJsonArray kept;
            for (const Row& line : lines)
                kept.append(line);
            row.insert(QStringLiteral("lines"), kept);
        }
        return;
    }
}

QList<ReceiptLine> ReceiptRows::receiptLines(const Rows& stored)
{
    QList<ReceiptLine> lines;
    lines.reserve(stored.size());
    for (const Row& r : stored)
        lines.append(ReceiptLine::fromJson(r));
    return lines;
}

std::optional<QString> ReceiptRows::seller(const Row& row)
{
    const QString name = RowValue::text(row.value(QLatin1String("created_by_name"))).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

ReceiptPdfInput ReceiptRows::reprintInput(const Row& row, const QList<ReceiptLine>& lines, const ShopProfile& profile,
                                          const ReceiptLabels& labels)
{
    ReceiptPdfInput in;
    const QJsonValue paid = row.value(QLatin1String("amount_paid"));
    // amountPaid stays unset when nothing is stored, which keeps it distinct from a stored payment
    // of 0.
    if (!paid.isNull() && !paid.isUndefined())
        in.amountPaid = RowValue::number(paid);
    const QDateTime created = IsoTime::parse(RowValue::text(row.value(QLatin1String("created_at"))));
    in.createdAt = created.isValid() ? created.toLocalTime() : QDateTime::currentDateTime();
    in.customerName = optionalText(row, "customer_name");
    in.labels = labels;
    in.lines = lines;
    // The default steps in for a null or absent column, as does the "-" for the receipt number
    // below.
    in.paymentType = optionalText(row, "payment_type").value_or(QStringLiteral("CASH"));
    in.discount = RowValue::number(row.value(QLatin1String("discount_amount")));
    in.subtotal = RowValue::number(row.value(QLatin1String("subtotal")));
    in.total = RowValue::number(row.value(QLatin1String("total")));
    in.receiptNo = optionalText(row, "receipt_no").value_or(QStringLiteral("-"));
    in.profile = profile;
    in.soldBy = seller(row);
    in.tender = optionalText(row, "tender");
    in.tenderRef = optionalText(row, "tender_ref");
    in.forPrinter = false;
    return in;
}
