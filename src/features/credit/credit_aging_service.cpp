/*
 * Works out how late each owing customer is with credit sales and sums the result into age
 * buckets. load() reads customers itself, while loadFor() takes rows already read; both narrow
 * them with owing(), read the credit sales and payments of those ids in chunks, and hand the rows
 * to build(). build() touches no database: it lets creditRemainingOfRows() spread the payments
 * over the sales and keeps what is left on sales past their due date. summarize() then turns that
 * list into bucket totals.
 */
#include "features/credit/credit_aging_service.h"

#include "core/ground/f.h"
#include "core/ground/row_value.h"
#include "data/db.h"
#include "data/paged_reader.h"
#include "features/customers/credit_allocation.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace {

// Every row of a table whose customer_id is one of ids, read page by page in id order (not a
// coroutine: the read is only handed on).
QCoro::Task<Rows> creditAgingReadChunk(QString table, QString columns, QJsonArray ids, QString column,
                                       QString value)
{
    // The factory builds a fresh query on each call. It captures by value because this function
    // returns its task before the read has finished, when its own parameters are gone.
    PagedReader::QueryFactory factory = [table, columns, ids, column, value] {
        DbQuery q = Db::from(table).select(columns).inFilter(QStringLiteral("customer_id"), ids);
        // Stock movements also hold rows that are not sales, so that table gets one filter more
        // than the payments table.
        if (table == QLatin1String("stock_movements"))
            q.eq(QStringLiteral("reason"), QStringLiteral("SALE"));
        q.eq(column, value);
        return q;
    };
    return PagedReader::readAll(std::move(factory));
}

QCoro::Task<Rows> creditAgingReadChunked(QString table, QString columns, QJsonArray ids, QString column,
                                         QString value)
{
    Rows all;
    // Splits the id list so that no single query carries more than kIdChunk ids. Were the chunk
    // 100, 250 ids would give reads of 100, 100 and 50. Id order holds within a chunk but not
    // across the joined result, so callers must not rely on it; build() sorts the sales itself.
    for (qsizetype from = 0; from < ids.size(); from += CreditAgingService::kIdChunk) {
        QJsonArray chunk;
        for (qsizetype i = from; i < std::min<qsizetype>(ids.size(), from + CreditAgingService::kIdChunk); ++i)
            chunk.append(ids.at(i));
        QCoro::Task<Rows> read = creditAgingReadChunk(table, columns, chunk, column, value);
        Rows rows = co_await std::move(read);
        all.append(std::move(rows));
    }
    co_return all;
}

}  // namespace

// Keeps customers who are not deleted and whose debt is above zero. load() already asks for debt
// above zero but not for the deleted flag, so deleted customers are dropped here on both paths.
Rows CreditAgingService::owing(const Rows& customers)
{
    Rows out;
    for (const Row& c : customers) {
        if (F::isTrue(c.value(QStringLiteral("is_deleted"))))
            continue;
        if (F::asDouble(c.value(QStringLiteral("debt"))) > 0)
            out.append(c);
    }
    return out;
}

QCoro::Task<QList<CustomerAging>> CreditAgingService::load()
{
    PagedReader::QueryFactory factory = [] {
        return Db::from(QStringLiteral("customers"))
            .select(QStringLiteral("id,name,debt,is_deleted"))
            .gt(QStringLiteral("debt"), 0);
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory));
    const Rows customers = co_await std::move(read);
    QCoro::Task<QList<CustomerAging>> aged = loadFor(customers);
    co_return co_await std::move(aged);
}

QCoro::Task<QList<CustomerAging>> CreditAgingService::loadFor(Rows customers)
{
    const Rows owingRows = owing(customers);
    // With nobody owing there are no ids to filter by, so both reads are skipped.
    if (owingRows.isEmpty())
        co_return QList<CustomerAging>{};
    QJsonArray ids;
    for (const Row& c : owingRows)
        ids.append(c.value(QStringLiteral("id")));
    const QString salesTable = QStringLiteral("stock_movements");
    const QString salesColumns = QStringLiteral("id,customer_id,line_total,due_date,moved_at,is_reversed");
    const QString paymentType = QStringLiteral("payment_type");
    const QString credit = QStringLiteral("CREDIT");
    const QString paymentsTable = QStringLiteral("credit_payments");
    const QString paymentColumns = QStringLiteral("id,customer_id,amount,kind,stock_movement_id");
    const QString kind = QStringLiteral("kind");
    const QString pay = QStringLiteral("PAY");
    QCoro::Task<Rows> readSales = creditAgingReadChunked(salesTable, salesColumns, ids, paymentType, credit);
    const Rows movements = co_await std::move(readSales);
    QCoro::Task<Rows> readPayments = creditAgingReadChunked(paymentsTable, paymentColumns, ids, kind, pay);
    const Rows payments = co_await std::move(readPayments);
    co_return build(owingRows, movements, payments);
}

// Returns one entry for each customer row passed in, also when nothing is overdue; such an entry
// has an overdue amount of 0 and no day count.
QList<CustomerAging> CreditAgingService::build(const Rows& customers, const Rows& movements, const Rows& payments,
                                               const QDate& today)
{
    QHash<QString, Rows> salesBy;
    for (const Row& m : movements) {
        // A reversed sale is left out before the allocation, so it neither counts as overdue nor
        // uses up any of the customer's general payments.
        if (F::isTrue(m.value(QStringLiteral("is_reversed"))))
            continue;
        salesBy[RowValue::text(m.value(QStringLiteral("customer_id")))].append(m);
    }
    QHash<QString, Rows> paymentsBy;
    for (const Row& p : payments)
        paymentsBy[RowValue::text(p.value(QStringLiteral("customer_id")))].append(p);

    QList<CustomerAging> out;
    out.reserve(customers.size());
    for (const Row& c : customers) {
        const QString key = RowValue::text(c.value(QStringLiteral("id")));
        Rows sales = salesBy.value(key);
        // The allocation pays sales off in list order, so they must stand oldest first. moved_at
        // is compared as text, and sales with equal times keep the order they were read in.
        std::stable_sort(sales.begin(), sales.end(), [](const Row& a, const Row& b) {
            return RowValue::text(a.value(QStringLiteral("moved_at"))) < RowValue::text(b.value(QStringLiteral("moved_at")));
        });
        const QHash<QString, qint64> remaining = creditRemainingOfRows(sales, paymentsBy.value(key));
        CustomerAging aging;
        aging.id = c.value(QStringLiteral("id"));
        aging.debt = F::asDouble(c.value(QStringLiteral("debt")));
        for (const Row& s : sales) {
            const qint64 left = remaining.value(RowValue::text(s.value(QStringLiteral("id"))), 0);
            // No day count comes back when nothing is left on the sale, it has no usable due date,
            // or it is not yet past due. Such a sale adds nothing here, and its amount shows up in
            // summarize() as debt that is not overdue.
            const std::optional<int> days =
                overdueDaysFor(parseDueDate(s.value(QStringLiteral("due_date"))), double(left), today);
            if (!days)
                continue;
            aging.overdueAmount += left;
            aging.maxOverdueDays = std::max(aging.maxOverdueDays.value_or(*days), *days);
        }
        out.append(aging);
    }
    // Longest overdue first. An overdue sale is at least 1 day late, so -1 puts customers without
    // one at the end.
    std::stable_sort(out.begin(), out.end(), [](const CustomerAging& a, const CustomerAging& b) {
        return a.maxOverdueDays.value_or(-1) > b.maxOverdueDays.value_or(-1);
    });
    return out;
}

AgingSummary CreditAgingService::summarize(const QList<CustomerAging>& list)
{
    AgingSummary s;
    for (const CustomerAging& a : list) {
        // The part of the debt not explained by overdue sales is current; a negative difference is
        // not added.
        const double notOverdue = a.debt - double(a.overdueAmount);
        if (notOverdue > 0)
            s.buckets[AgingBucket::current] += notOverdue;
        if (a.overdueAmount <= 0)
            continue;
        // A customer's whole overdue amount goes into the bucket of their oldest overdue sale.
        // With a debt of 10000, 1000 late by 10 days and 3000 late by 45, current gets 6000 and
        // days31to60 gets 4000.
        AgingBucket bucket = AgingBucket::current;
        if (a.maxOverdueDays) {
            const int d = *a.maxOverdueDays;
            // The bounds are inclusive: 30 days is still days1to30, 31 and 60 are days31to60, and
            // 61 is over60.
            bucket = d <= 30 ? AgingBucket::days1to30 : d <= 60 ? AgingBucket::days31to60 : AgingBucket::over60;
        }
        s.buckets[bucket] += double(a.overdueAmount);
    }
    return s;
}
