/*
 * Works out what each member sold in a window. load() reads the sale lines, receipts and returns
 * one after another, adds purchase prices if the role may see them, and passes everything to
 * aggregate(), which groups without reading anything. The three kinds of rows meet in one bucket
 * per created_by. Receipts are tied to sale lines by member and moment, not by an id, so both time
 * columns have to be among those read.
 */
#include "shop/reports/staff_report_service.h"

#include "core/services/role_service.h"
#include "data/db.h"
#include "data/paged_reader.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

// Bounds the id list of one query: 450 distinct items are read in three queries of 200, 200 and
// 50.
constexpr int kStaffReportIdChunk = 200;

// Running totals of one member. The name stays unset until a row supplies one, and the profit
// reaches the row only for an admin.
struct StaffReportBucket {
    StaffReportRow row;
    std::optional<QString> name;
    double profit = 0;
};

}  // namespace

QCoro::Task<QList<StaffReportRow>> StaffReportService::load(QDateTime from, QDateTime to) const
{
    // Reversed sales are dropped here. aggregate() does not test is_reversed itself, yet it treats
    // each line it gets as standing, so this condition also decides which receipts stand.
    const Filter sales = [](DbQuery& q) {
        q.eq(QStringLiteral("reason"), QStringLiteral("SALE")).eq(QStringLiteral("direction"), QStringLiteral("OUT")).eq(QStringLiteral("is_reversed"), false);
    };
    QCoro::Task<Rows> readLines = _page(QStringLiteral("stock_movements"), QStringLiteral("id,created_by,created_by_name,item_id,qty,line_total,moved_at"),
                                        QStringLiteral("moved_at"), from, to, sales);
    const Rows lines = co_await std::move(readLines);
    QCoro::Task<Rows> readReceipts = _page(QStringLiteral("sales_receipts"), QStringLiteral("id,created_by,created_by_name,discount_amount,created_at"),
                                           QStringLiteral("created_at"), from, to);
    const Rows receipts = co_await std::move(readReceipts);
    QCoro::Task<Rows> readReturns = _page(QStringLiteral("sales_returns"), QStringLiteral("id,created_by,created_by_name,refund_amount,returned_at"),
                                          QStringLiteral("returned_at"), from, to);
    const Rows returns = co_await std::move(readReturns);
    // Asked once, so that reading the prices and showing the profit follow the same answer.
    const bool admin = RoleService::canSeeCostPrices();
    QHash<QString, double> prices;
    if (admin) {
        QCoro::Task<QHash<QString, double>> readPrices = _purchasePrices(lines);
        prices = co_await std::move(readPrices);
    }
    co_return aggregate(lines, prices, receipts, returns, admin);
}

QCoro::Task<Rows> StaffReportService::_page(QString table, QString columns, QString timeColumn, QDateTime from,
                                            QDateTime to, Filter filter)
{
    const QString fromText = IsoTime::format(from);
    const QString toText = IsoTime::format(to);
    PagedReader::QueryFactory factory = [table, columns, timeColumn, fromText, toText, filter] {
        DbQuery q = Db::from(table, false).select(columns);
        // Calling an empty std::function throws, and the receipts and returns are read without a
        // filter.
        if (filter)
            filter(q);
        q.gte(timeColumn, fromText).lt(timeColumn, toText);
        return q;
    };
    QList<QueryOrder> orders{QueryOrder{timeColumn, false}, QueryOrder{QStringLiteral("id"), false}};
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    co_return co_await std::move(read);
}

QCoro::Task<QHash<QString, double>> StaffReportService::_purchasePrices(Rows saleLines)
{
    QStringList ids;
    // The set drops repeated ids, while the list keeps them in an order that can be cut into
    // chunks.
    QSet<QString> seen;
    for (const Row& line : saleLines) {
        const QString id = RowValue::text(line.value(QLatin1String("item_id")));
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    QHash<QString, double> prices;
    for (qsizetype at = 0; at < ids.size(); at += kStaffReportIdChunk) {
        QJsonArray chunk;
        for (const QString& id : ids.mid(at, kStaffReportIdChunk))
            chunk.append(id);
        DbQuery query = Db::from(QStringLiteral("items"), false).select(QStringLiteral("id,purchase_price"));
        query.inFilter(QStringLiteral("id"), chunk);
        QCoro::Task<Rows> read = query.rows();
        const Rows items = co_await std::move(read);
        for (const Row& item : items) {
            const QJsonValue price = item.value(QLatin1String("purchase_price"));
            // An unset price is left out and not stored as 0, because a price of 0 would turn the
            // whole line total into profit.
            if (price.isNull() || price.isUndefined())
                continue;
            prices.insert(RowValue::text(item.value(QLatin1String("id"))), RowValue::number(price));
        }
    }
    co_return prices;
}

QList<StaffReportRow> StaffReportService::aggregate(const Rows& saleLines, const QHash<QString, double>& prices,
                                                    const Rows& receipts, const Rows& returns, bool admin)
{
    QList<StaffReportBucket> buckets;
    QHash<QString, qsizetype> byKey;
    // Finds or creates the member's bucket. Rows with an empty created_by share one bucket whose
    // createdBy stays unset. The returned reference holds only until the next call, since append()
    // may move the buckets; each loop is done with it by then.
    const auto bucketFor = [&](const Row& row) -> StaffReportBucket& {
        const QString key = RowValue::text(row.value(QLatin1String("created_by")));
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            StaffReportBucket b;
            if (!key.isEmpty())
                b.row.createdBy = key;
            buckets.append(b);
            it = byKey.insert(key, buckets.size() - 1);
        }
        StaffReportBucket& bucket = buckets[*it];
        // The first name that is not null wins, and later rows do not replace it.
        if (!bucket.name) {
            const QString name = F::actorName(row);
            if (!name.isNull())
                bucket.name = name;
        }
        return bucket;
    };
    for (const Row& line : saleLines) {
        StaffReportBucket& b = bucketFor(line);
        const double total = RowValue::number(line.value(QLatin1String("line_total")));
        b.row.revenue += total;
        if (admin) {
            const auto price = prices.constFind(RowValue::text(line.value(QLatin1String("item_id"))));
            // A total of 5000 for 2 pieces bought at 1800 adds 1400. A line whose item has no
            // price still counts as revenue but adds no profit.
            if (price != prices.constEnd())
                b.profit += total - RowValue::number(line.value(QLatin1String("qty"))) * *price;
        }
    }
    // The moments of each member's standing sale lines: a receipt written at one of them stands.
    QSet<QString> standing;
    // Joins the member and the moment in milliseconds, so two spellings of the same moment still
    // match. A time that cannot be parsed gives an empty key, which both callers skip; otherwise
    // such rows could match one another.
    const auto momentKey = [](const Row& row, const char* timeColumn) {
        const QDateTime at = IsoTime::parse(RowValue::text(row.value(QLatin1String(timeColumn))));
        return at.isValid() ? RowValue::text(row.value(QLatin1String("created_by"))) + QLatin1Char('|') +
                                  QString::number(at.toMSecsSinceEpoch())
                            : QString();
    };
    // Has to be complete before the receipts are counted. The lines of one checkout share a key,
    // so the set holds it once.
    for (const Row& line : saleLines) {
        const QString key = momentKey(line, "moved_at");
        if (!key.isEmpty())
            standing.insert(key);
    }
    for (const Row& receipt : receipts) {
        StaffReportBucket& b = bucketFor(receipt);
        b.row.receipts += 1;
        b.row.discounts += RowValue::number(receipt.value(QLatin1String("discount_amount")));
        // Each receipt counts above, but only one with a matching sale line stands. With three
        // receipts, one of them fully reversed, and revenue of 9000, the average is 9000 / 2 =
        // 4500.
        const QString key = momentKey(receipt, "created_at");
        if (!key.isEmpty() && standing.contains(key))
            b.row.standingReceipts += 1;
    }
    // A return goes to the member who wrote it, who need not be the seller. Refunds are kept apart
    // and not taken off the revenue, and a member with returns alone still gets a row.
    for (const Row& ret : returns) {
        StaffReportBucket& b = bucketFor(ret);
        b.row.returns += 1;
        b.row.refunds += RowValue::number(ret.value(QLatin1String("refund_amount")));
    }
    QList<StaffReportRow> rows;
    rows.reserve(buckets.size());
    for (StaffReportBucket& b : buckets) {
        b.row.displayName = b.name.value_or(QString());
        // For other roles the profit stays unset, which differs from a profit of 0.
        if (admin)
            b.row.profit = b.profit;
        rows.append(b.row);
    }
    // Highest revenue first, ties in the order met. The order is found over row numbers: moving the
    // rows themselves through the sort's rotations trips a false uninitialised-value warning of GCC 12.
    QList<qsizetype> order(rows.size());
    // Revenues of 100, 300 and 200 turn the order 0, 1, 2 into 1, 2, 0.
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&rows](qsizetype a, qsizetype b) { return rows.at(a).revenue > rows.at(b).revenue; });
    QList<StaffReportRow> sorted;
    sorted.reserve(rows.size());
    for (const qsizetype at : order)
        sorted.append(rows.at(at));
    rows = std::move(sorted);
    return rows;
}
