/*
 * Works out how much of each indebted customer's credit is past due and by how many days, then
 * folds that into lateness buckets. load reads the customers and hands them to loadFor, which
 * keeps the owing ones, reads their sales, payments and returns by lists of ids, and passes it all
 * to build. build reads no storage: it groups the rows by customer, has allocateCreditRemaining
 * say what is left on each sale, and adds up what overdueDaysFor finds late. summarize needs only
 * build's result. No state is kept between calls, and the table reads run one after another.
 */
#include "shop/customers/credit_aging_service.h"

#include "data/db.h"
#include "data/local_db.h"
#include "data/paged_reader.h"
#include "ground/f.h"
#include "ground/row_value.h"
#include "shop/customers/credit_allocation.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <variant>
#include <vector>

namespace {

// The rows of a table whose customer_id is one of ids, in no set order.
DbQuery creditAgingChunkQuery(const QString& table, const QString& columns, const QJsonArray& ids,
                              const QString& column, const QString& value)
{
    DbQuery q = Db::from(table).select(columns).inFilter(QStringLiteral("customer_id"), ids);
    if (table == QLatin1String("stock_movements"))
        q.eq(QStringLiteral("reason"), QStringLiteral("SALE"));
    // An empty column means no further condition; the read of the returns uses this.
    if (!column.isEmpty())
        q.eq(column, value);
    return q;
}

// Every row of a table whose customer_id is one of ids, in id order: read page by page, or from
// the device's copy in one answer put in id order here, which spares its engine a sort that
// would carry every row's whole document.
QCoro::Task<Rows> creditAgingReadChunk(QString table, QString columns, QJsonArray ids, QString column,
                                       QString value, bool local)
{
    if (local) {
        const DbQuery query = creditAgingChunkQuery(table, columns, ids, column, value);
        Rows rows = co_await query;
        co_return CreditAgingService::inLocalIdOrder(std::move(rows));
    }
    // The factory holds its own copies of the arguments, so each call can build a complete query
    // without leaning on anything outside it.
    PagedReader::QueryFactory factory = [table, columns, ids, column, value] {
        return creditAgingChunkQuery(table, columns, ids, column, value);
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory));
    co_return co_await std::move(read);
}

// Cuts ids into lists, reads them in turn and joins the answers. The rows are in id order within
// one list only, not across the whole result. With distinct ids a customer falls into a single
// list, so that customer's rows still follow each other in id order, which build relies on for
// sales with equal times. The parameters are taken by value because they must outlive the
// suspensions.
QCoro::Task<Rows> creditAgingReadChunked(QString table, QString columns, QJsonArray ids, QString column,
                                         QString value)
{
    // The id lists keep a request short for the backend; the device's copy is read in lists as
    // long as the local engine takes them, which spares it a pass over the table per list.
    const bool local = Db::readsLocally(table, false);
    const qsizetype size = local ? CreditAgingService::kLocalIdChunk : CreditAgingService::kIdChunk;
    Rows all;
    // With 450 ids and lists of 200, the steps start at 0, 200 and 400, and the last list holds
    // 50. No ids means no read and an empty answer.
    for (qsizetype from = 0; from < ids.size(); from += size) {
        QJsonArray chunk;
        for (qsizetype i = from; i < std::min<qsizetype>(ids.size(), from + size); ++i)
            chunk.append(ids.at(i));
        QCoro::Task<Rows> read = creditAgingReadChunk(table, columns, chunk, column, value, local);
        Rows rows = co_await std::move(read);
        all.append(std::move(rows));
    }
    co_return all;
}

}  // namespace

// Works out each row's key once, sorts the small keys with their positions, and moves the rows
// into place at the end, so the comparisons never encode an id again.
Rows CreditAgingService::inLocalIdOrder(Rows rows)
{
    // The copy orders by the id column's stored text, byte by byte in UTF-8, with no id last.
    struct Keyed {
        QByteArray key;
        bool absent = false;
        qsizetype at = 0;
    };
    const QString idKey = QStringLiteral("id");
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SqlValue stored = LocalDb::encodeValue(ColType::text, rows.at(i).value(idKey));
        // A stored value that isn't text counts as no id and sends the row to the end.
        const QString* text = std::get_if<QString>(&stored);
        keyed.push_back(Keyed{text ? text->toUtf8() : QByteArray(), text == nullptr, i});
    }
    // The sort has to be stable: rows without an id compare as equal and must keep the order they
    // came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.absent || b.absent)
            return !a.absent && b.absent;
        // Bytes are compared, not numbers, so "a10" comes before "a9".
        return a.key < b.key;
    });
    Rows out;
    out.reserve(rows.size());
    // Each position occurs once among the keys, so no row is moved from twice.
    for (const Keyed& k : keyed)
        out.append(std::move(rows[k.at]));
    return out;
}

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

// The query filters on the debt alone. is_deleted is selected so that owing, called from loadFor,
// can drop the deleted customers.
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
    // With nobody owing, the three table reads are skipped.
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
    const QString returnsTable = QStringLiteral("sales_returns");
    const QString returnColumns = QStringLiteral("id,customer_id,sale_movement_id,refund_amount");
    // Returns are read by customer, whatever sale they belong to. One that names a sale outside
    // the credit sales changes nothing, since build looks refunds up by sale id.
    QCoro::Task<Rows> readReturns = creditAgingReadChunked(returnsTable, returnColumns, ids, QString(), QString());
    const Rows returns = co_await std::move(readReturns);
    co_return build(owingRows, movements, payments, returns, QDate::currentDate());
}

namespace {

// One credit sale as the ageing needs it, its fields read once.
struct CreditAgingSale {
    QString id;
    QString movedAt;
    double lineTotal = 0;
    QJsonValue dueDate;
};

// A customer's "PAY" payments: the general ones pooled, the others summed by the sale they name.
struct CreditAgingPaid {
    double pool = 0;
    QHash<QString, double> direct;
};

}  // namespace

QList<CustomerAging> CreditAgingService::build(const Rows& customers, const Rows& movements, const Rows& payments,
                                               const QDate& today)
{
    return build(customers, movements, payments, Rows(), today);
}

// Takes rows already read and answers one entry per customer, including those with nothing
// overdue. Rows of customers who aren't in the list are grouped but never looked up.
QList<CustomerAging> CreditAgingService::build(const Rows& customers, const Rows& movements, const Rows& payments,
                                               const Rows& returns, const QDate& today)
{
    const QHash<QString, CreditSaleReturned> returned = creditReturnedBySale(returns);
    const QString customerIdKey = QStringLiteral("customer_id");
    const QString idKey = QStringLiteral("id");
    // One pass over each list, grouped by the customer's id text; within a group the rows keep
    // their order, so the sums below add up in the same order as a pass per customer would.
    QHash<QString, QList<CreditAgingSale>> salesBy;
    salesBy.reserve(customers.size());
    for (const Row& m : movements) {
        // A reversed sale is left out before the spread, so it neither takes money from the pool
        // nor counts as overdue.
        if (F::isTrue(m.value(QStringLiteral("is_reversed"))))
            continue;
        salesBy[RowValue::text(m.value(customerIdKey))].append(
            CreditAgingSale{RowValue::text(m.value(idKey)), RowValue::text(m.value(QStringLiteral("moved_at"))),
                            creditAmountOf(m.value(QStringLiteral("line_total"))), m.value(QStringLiteral("due_date"))});
    }
    QHash<QString, CreditAgingPaid> paidBy;
    paidBy.reserve(customers.size());
    for (const Row& p : payments) {
        const QString kind = RowValue::text(p.value(QStringLiteral("kind")));
        if (kind != QLatin1String("PAY") && kind.toUpper() != QLatin1String("PAY"))
            continue;
        CreditAgingPaid& paid = paidBy[RowValue::text(p.value(customerIdKey))];
        const QString saleId = RowValue::text(p.value(QStringLiteral("stock_movement_id")));
        const double amount = creditAmountOf(p.value(QStringLiteral("amount")));
        // A payment without a sale id goes to the pool for the spread; one that names a sale is
        // set against that sale first.
        if (saleId.isEmpty())
            paid.pool += amount;
        else
            paid.direct[saleId] += amount;
    }

    QList<CustomerAging> out;
    out.reserve(customers.size());
    // Stands in for customers without payments, so the reference taken below has something to
    // refer to that lives through the loop.
    const CreditAgingPaid nothingPaid;
    QList<CreditSaleItem> items;
    for (const Row& c : customers) {
        const QString key = RowValue::text(c.value(idKey));
        CustomerAging aging;
        aging.id = c.value(idKey);
        aging.debt = F::asDouble(c.value(QStringLiteral("debt")));
        const auto group = salesBy.find(key);
        if (group != salesBy.end()) {
            QList<CreditAgingSale>& sales = *group;
            // The spread pays sales in list order, so the oldest must come first. moved_at is
            // compared as text, which follows time only while the values share one format and
            // zone. Equal texts keep the order of the rows.
            std::stable_sort(sales.begin(), sales.end(),
                             [](const CreditAgingSale& a, const CreditAgingSale& b) { return a.movedAt < b.movedAt; });
            const auto paidIt = paidBy.constFind(key);
            const CreditAgingPaid& paid = paidIt != paidBy.cend() ? *paidIt : nothingPaid;
            items.clear();
            items.reserve(sales.size());
            for (const CreditAgingSale& s : sales) {
                const double refund = s.id.isEmpty() ? 0.0 : returned.value(s.id).refund;
                // The refund lowers the total before the payments are set against it. A sale of
                // 1000 with 300 refunded and 800 paid directly comes out at -100, and the spread
                // moves that 100 to the customer's other sales.
                items.append(CreditSaleItem{s.id.isEmpty() ? 0.0 : paid.direct.value(s.id), s.id, s.lineTotal - refund});
            }
            const QHash<QString, qint64> remaining = allocateCreditRemaining(paid.pool, items, aging.debt);
            for (const CreditAgingSale& s : sales) {
                const qint64 left = remaining.value(s.id, 0);
                if (left <= 0)
                    continue;  // nothing left is never overdue
                const std::optional<int> days = overdueDaysFor(parseDueDate(s.dueDate), double(left), today);
                // A sale without a readable due date, or not yet past it, adds nothing here. What
                // is left on it stays part of the debt, which summarize counts as current.
                if (!days)
                    continue;
                aging.overdueAmount += left;
                // The first overdue sale sets the figure and later ones can only raise it: 12
                // days, then 40, then 5 leaves 40.
                aging.maxOverdueDays = std::max(aging.maxOverdueDays.value_or(*days), *days);
            }
        }
        out.append(aging);
    }
    // Overdue days are at least 1, so -1 puts customers with nothing overdue last. Ties keep the
    // order of the customers given.
    std::stable_sort(out.begin(), out.end(), [](const CustomerAging& a, const CustomerAging& b) {
        return a.maxOverdueDays.value_or(-1) > b.maxOverdueDays.value_or(-1);
    });
    return out;
}

// Splits each customer's debt in two: a debt of 1000 with 600 overdue, the oldest sale 45 days
// late, adds 400 to current and 600 to days31to60.
AgingSummary CreditAgingService::summarize(const QList<CustomerAging>& list)
{
    AgingSummary s;
    for (const CustomerAging& a : list) {
        const double notOverdue = a.debt - double(a.overdueAmount);
        // The overdue amount is in whole kyat while the debt may have a fraction, so the
        // difference can fall below zero: a debt of 100.5, all overdue, is rounded to 101 and
        // leaves -0.5, which must not lower the bucket.
        if (notOverdue > 0)
            s.buckets[AgingBucket::current] += notOverdue;
        if (a.overdueAmount <= 0)
            continue;
        AgingBucket bucket = AgingBucket::current;
        if (a.maxOverdueDays) {
            const int d = *a.maxOverdueDays;
            // The upper bounds are inclusive: 30 days is still days1to30, 31 and 60 are
            // days31to60, and 61 is over60.
            bucket = d <= 30 ? AgingBucket::days1to30 : d <= 60 ? AgingBucket::days31to60 : AgingBucket::over60;
        }
        s.buckets[bucket] += double(a.overdueAmount);
    }
    return s;
}
