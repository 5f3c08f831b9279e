/*
 * Reads the rows behind the advanced report and turns return rows into amounts to take off. Report
 * rows come page by page from the backend view, or from the local view when the backend cannot be
 * reached. For returns, the rows of a window are fetched first, their distinct sale ids are
 * collected, those sales are read in chunks, and adjustmentsOf() or itemAdjustmentsOf() joins the
 * two by id. The two joins treat a return without a sale differently: the first counts its refund,
 * the second leaves it out.
 */
#include "shop/reports/report_service.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_views.h"
#include "data/paged_reader.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QSet>
#include <QTimeZone>

#include <exception>
#include <vector>

namespace {

Rows reportSvcLocalRows(const QDateTime& from, const QDateTime& to, const QString& category, const QString& sub)
{
    LocalViews::SalesReportArgs args;
    args.from = from;
    args.to = to;
    args.category = category;
    args.subCategory = sub;
    return LocalViews::salesReport(args);
}

// The window's bounds as the backend takes them: UTC ISO-8601 text.
QString reportSvcUtc(const QDateTime& time)
{
    // Converting first keeps the instant the same whatever zone the caller's time carries. load()
    // sends local text through localBound() instead.
    return IsoTime::format(time.toUTC());
}

}  // namespace

ReportService::ReportService(BackendClient* client) : m_client(client) {}

BackendClient* ReportService::client() const
{
    // May still be null when there is no shared client; load() then reads the local view.
    return m_client ? m_client : BackendClient::shared();
}

QString ReportService::localBound(const QDateTime& time)
{
    // With a local zone of UTC+6:30, 20:00 UTC becomes 02:30 of the next day, so the view is
    // filtered by local time.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The arguments are taken by value because the coroutine uses them again after it has been
// suspended.
QCoro::Task<Rows> ReportService::load(QDateTime from, QDateTime to, QString category, QString sub) const
{
    BackendClient* backend = client();
    if (!ConnectivityService::isOnline() || !backend)
        co_return reportSvcLocalRows(from, to, category, sub);

    const int pageSize = PagedReader::pageSize();
    Rows rows;
    std::exception_ptr failure;
    // A page shorter than pageSize ends the loop. With a size of 100 and 200 matching rows, a
    // third, empty page is what ends it.
    for (int offset = 0;; offset += pageSize) {
        // A list of pairs rather than a map, because "day" appears twice, once for each bound.
        QList<QPair<QString, QString>> params{
            {QStringLiteral("select"), QStringLiteral("*")},
            {QStringLiteral("day"), QStringLiteral("gte.") + localBound(from)},
            {QStringLiteral("day"), QStringLiteral("lte.") + localBound(to)},
        };
        // An empty text means no filter; sent as "eq." it would ask for rows whose category is
        // empty.
        if (!category.isEmpty())
            params.append({QStringLiteral("category"), QStringLiteral("eq.") + category});
        if (!sub.isEmpty())
            params.append({QStringLiteral("sub_category"), QStringLiteral("eq.") + sub});
        // Days repeat over items: the item id makes the order unique, so offset pages neither
        // repeat nor drop rows.
        params.append({QStringLiteral("order"), QStringLiteral("day.desc.nullslast,item_id.asc")});
        params.append({QStringLiteral("offset"), QString::number(offset)});
        params.append({QStringLiteral("limit"), QString::number(pageSize)});
        QJsonValue answer;
        try {
            answer = co_await backend->restGet(QStringLiteral("v_sales_report"), params);
        } catch (...) {
            // Kept rather than handled here, so the choice between rethrowing and reading locally
            // is made once, after the loop.
            failure = std::current_exception();
        }
        if (failure)
            break;
        const Rows page = Db::rowsOf(answer, QStringLiteral("v_sales_report"));
        rows.append(page);
        if (page.size() < pageSize)
            break;
    }
    if (failure) {
        // Only a network error leads to the local rows; any other failure reaches the caller.
        if (!ConnectivityService::isNetworkError(failure))
            std::rethrow_exception(failure);
        ConnectivityService::reportFailure(failure);
        // Pages already read are dropped, so the result never mixes backend rows with local ones.
        co_return reportSvcLocalRows(from, to, category, sub);
    }
    co_return rows;
}

QCoro::Task<Rows> ReportService::_fetchReturnRows(QDateTime from, QDateTime to) const
{
    const QString fromText = reportSvcUtc(from);
    const QString toText = reportSvcUtc(to);
    // The upper bound is exclusive, so two windows that share a bound count a return at that
    // instant once. The texts are captured by value, so the factory holds its own copies.
    PagedReader::QueryFactory factory = [fromText, toText] {
        return Db::from(QStringLiteral("sales_returns"), false)
            .select(QStringLiteral("sale_movement_id,qty,refund_amount"))
            .gte(QStringLiteral("returned_at"), fromText)
            .lt(QStringLiteral("returned_at"), toText);
    };
    // Returns of one moment tie on returned_at: the id ends the order.
    QList<QueryOrder> orders{QueryOrder{QStringLiteral("returned_at"), false}, QueryOrder{QStringLiteral("id"), false}};
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    co_return co_await std::move(read);
}

QStringList ReportService::saleIdsOf(const Rows& returns)
{
    // The list keeps the order of first mention and the set only answers whether an id was seen.
    // Two returns of one sale thus ask for that sale once.
    QStringList ids;
    QSet<QString> seen;
    for (const Row& r : returns) {
        const QString id = RowValue::text(r.value(QLatin1String("sale_movement_id")));
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

QCoro::Task<QHash<QString, Row>> ReportService::_saleMovements(QStringList ids, QString columns)
{
    // In chunks: one long id list makes a URL that gateways refuse, and an answer is capped.
    std::vector<QCoro::Task<Rows>> chunks;
    // 450 ids make chunks of 200, 200 and 50. QCoro tasks start when created, so the reads can
    // overlap while their results are collected in order below.
    for (qsizetype at = 0; at < ids.size(); at += kIdChunk) {
        QJsonArray chunk;
        for (const QString& id : ids.mid(at, kIdChunk))
            chunk.append(id);
        DbQuery query = Db::from(QStringLiteral("stock_movements"), false).select(columns).inFilter(QStringLiteral("id"), chunk);
        chunks.push_back(query.rows());
    }
    QHash<QString, Row> sales;
    std::exception_ptr failure;
    // Every chunk is awaited even after one has failed. The first failure is then rethrown, so a
    // caller never gets a map that lacks a failed chunk's sales.
    for (QCoro::Task<Rows>& chunk : chunks) {
        try {
            const Rows rows = co_await std::move(chunk);
            for (const Row& r : rows)
                sales.insert(RowValue::text(r.value(QLatin1String("id"))), r);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return sales;
}

// A sale of 4 with a profit of 2,000 gives back 500 when 1 is returned. The sale row must have
// been read with qty and profit_amount.
double ReportService::profitGivenBack(const Row& ret, const Row* sale)
{
    const double refund = RowValue::number(ret.value(QLatin1String("refund_amount")));
    if (!sale)
        return refund;
    const double saleQty = RowValue::number(sale->value(QLatin1String("qty")));
    // Also keeps the division below from a zero quantity.
    if (saleQty <= 0)
        return refund;
    const double saleProfit = RowValue::number(sale->value(QLatin1String("profit_amount")));
    return saleProfit / saleQty * RowValue::number(ret.value(QLatin1String("qty")));
}

ReturnAdjustments ReportService::adjustmentsOf(const Rows& returns, const QHash<QString, Row>& sales)
{
    ReturnAdjustments total;
    for (const Row& r : returns) {
        total.revenue += RowValue::number(r.value(QLatin1String("refund_amount")));
        const auto found = sales.constFind(RowValue::text(r.value(QLatin1String("sale_movement_id"))));
        // One return of 3,000 whose sale share is 500 and one of 1,000 without a sale add up to
        // 4,000 revenue and 1,500 profit.
        total.profit += profitGivenBack(r, found == sales.constEnd() ? nullptr : &found.value());
    }
    return total;
}

ItemAdjustments ReportService::itemAdjustmentsOf(const Rows& returns, const QHash<QString, Row>& sales)
{
    ItemAdjustments out;
    // Maps each key to its position in the result, so returns of the same day and item add to one
    // entry while the list keeps the order of first mention.
    QHash<QString, qsizetype> at;
    for (const Row& r : returns) {
        const auto found = sales.constFind(RowValue::text(r.value(QLatin1String("sale_movement_id"))));
        if (found == sales.constEnd())
            continue;
        const Row& sale = found.value();
        const QDateTime movedAt = IsoTime::parse(RowValue::text(sale.value(QLatin1String("moved_at"))));
        const QString itemId = RowValue::text(sale.value(QLatin1String("item_id")));
        if (!movedAt.isValid() || itemId.isEmpty())
            continue;
        // The day is that of the sale, not of the return: an item sold on Monday and returned on
        // Friday is taken off Monday.
        const QString key = movedAt.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('|') + itemId;
        qsizetype index = at.value(key, -1);
        if (index < 0) {
            index = out.size();
            at.insert(key, index);
            out.append({key, ReturnAdjustments::zero()});
        }
        out[index].second.revenue += RowValue::number(r.value(QLatin1String("refund_amount")));
        // The sale is known here, so the refund stands in for the profit only when the sale's qty
        // is not above 0.
        out[index].second.profit += profitGivenBack(r, &sale);
    }
    return out;
}

QCoro::Task<ReturnAdjustments> ReportService::adjustmentsFor(Rows returns) const
{
    if (returns.isEmpty())
        co_return ReturnAdjustments::zero();
    const QStringList ids = saleIdsOf(returns);
    QHash<QString, Row> sales;
    // Without ids the map stays empty, and each return then gives back its refund as profit too.
    if (!ids.isEmpty()) {
        QCoro::Task<QHash<QString, Row>> read = _saleMovements(ids, QStringLiteral("id,qty,profit_amount"));
        sales = co_await std::move(read);
    }
    co_return adjustmentsOf(returns, sales);
}

QCoro::Task<ReturnAdjustments> ReportService::loadAdjustments(QDateTime from, QDateTime to) const
{
    QCoro::Task<Rows> reading = _fetchReturnRows(from, to);
    const Rows returns = co_await std::move(reading);
    QCoro::Task<ReturnAdjustments> adjusting = adjustmentsFor(returns);
    co_return co_await std::move(adjusting);
}

QCoro::Task<ItemAdjustments> ReportService::loadItemAdjustments(QDateTime from, QDateTime to) const
{
    QCoro::Task<Rows> reading = _fetchReturnRows(from, to);
    const Rows returns = co_await std::move(reading);
    if (returns.isEmpty())
        co_return ItemAdjustments{};
    const QStringList ids = saleIdsOf(returns);
    // Without a sale there is no day or item to attach a return to, so the result is empty,
    // whereas adjustmentsFor() still counts the refunds.
    if (ids.isEmpty())
        co_return ItemAdjustments{};
    // item_id and moved_at are needed on top of the columns adjustmentsFor() reads, because they
    // form the key.
    QCoro::Task<QHash<QString, Row>> read = _saleMovements(ids, QStringLiteral("id,item_id,qty,profit_amount,moved_at"));
    const QHash<QString, Row> sales = co_await std::move(read);
    co_return itemAdjustmentsOf(returns, sales);
}

QCoro::Task<CustomerSales> ReportService::loadCustomerSales(QDateTime from, QDateTime to) const
{
    const QString fromText = reportSvcUtc(from);
    const QString toText = reportSvcUtc(to);
    // Reversed sales are not filtered out here; direction, is_reversed and note are read along so
    // that they can be told apart later.
    PagedReader::QueryFactory saleQuery = [fromText, toText] {
        return Db::from(QStringLiteral("stock_movements"), false)
            .select(QStringLiteral("customer_id,item_id,line_total,direction,is_reversed,note"))
            .eq(QStringLiteral("reason"), QStringLiteral("SALE"))
            .gte(QStringLiteral("moved_at"), fromText)
            .lt(QStringLiteral("moved_at"), toText);
    };
    // Every line of one checkout shares its moved_at: the id ends the order.
    QList<QueryOrder> saleOrder{QueryOrder{QStringLiteral("moved_at"), false}, QueryOrder{QStringLiteral("id"), false}};
    PagedReader::QueryFactory customerQuery = [] { return Db::from(QStringLiteral("customers"), false).select(QStringLiteral("id,name")); };
    // Both reads are created before either is awaited, so they can run side by side.
    QCoro::Task<Rows> sales = PagedReader::readAll(std::move(saleQuery), std::move(saleOrder));
    QCoro::Task<Rows> customers = PagedReader::readAll(std::move(customerQuery), {QueryOrder{QStringLiteral("id"), true}});
    CustomerSales out;
    std::exception_ptr failure;
    try {
        out.rows = co_await std::move(sales);
    } catch (...) {
        failure = std::current_exception();
    }
    Rows customerRows;
    // The customers are awaited even when the sales failed; the sales' failure is then the one
    // rethrown.
    try {
        customerRows = co_await std::move(customers);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    for (const Row& c : customerRows) {
        const QJsonValue name = c.value(QLatin1String("name"));
        // A missing or null name becomes "Customer", so that id still has an entry.
        out.names.insert(RowValue::text(c.value(QLatin1String("id"))),
                         name.isNull() || name.isUndefined() ? QStringLiteral("Customer") : RowValue::text(name));
    }
    co_return out;
}
