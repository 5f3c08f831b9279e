/*
 * Reads the data behind the sales report for a range of days. read() turns the days into one
 * window of moments, starts the reads of sale lines, returns and tender totals, then gathers their
 * results. The sale and return reads share one windowed reader and differ in table, columns, time
 * column and the SALE condition.
 */
#include "shop/reports/sales_report_service.h"

#include "data/db.h"
#include "data/paged_reader.h"
#include "ground/iso_time.h"
#include "shop/shifts/day_close_service.h"

#include <exception>

namespace {

QCoro::Task<Rows> salesReportWindow(QString table, QString columns, QString timeColumn, QDateTime from, QDateTime to,
                                    bool salesOnly)
{
    const QString fromText = IsoTime::format(from);
    const QString toText = IsoTime::format(to);
    // Captures copies, so the factory stays valid wherever the reader keeps it.
    PagedReader::QueryFactory factory = [table, columns, timeColumn, fromText, toText, salesOnly] {
        DbQuery q = Db::from(table, false).select(columns);
        if (salesOnly)
            q.eq(QStringLiteral("reason"), QStringLiteral("SALE"));
        // The end is excluded: 1 to 3 May runs up to, but not including, the start of 4 May, so
        // adjoining ranges never share a row.
        q.gte(timeColumn, fromText).lt(timeColumn, toText);
        return q;
    };
    QList<QueryOrder> orders{QueryOrder{timeColumn, false}, QueryOrder{QStringLiteral("id"), false}};
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    co_return co_await std::move(read);
}

}  // namespace

QCoro::Task<Rows> SalesReportService::readSaleRows(QDateTime from, QDateTime to)
{
    QCoro::Task<Rows> read = salesReportWindow(QStringLiteral("stock_movements"), kSaleColumns, QStringLiteral("moved_at"),
                                               from, to, true);
    co_return co_await std::move(read);
}

QCoro::Task<Rows> SalesReportService::readReturns(QDateTime from, QDateTime to)
{
    QCoro::Task<Rows> read = salesReportWindow(QStringLiteral("sales_returns"),
                                               QStringLiteral("id,sale_movement_id,qty,refund_amount,returned_at"),
                                               QStringLiteral("returned_at"), from, to, false);
    co_return co_await std::move(read);
}

QCoro::Task<SalesReportRead> SalesReportService::read(QDate first, QDate last)
{
    const QDateTime from = windowStart(first);
    const QDateTime to = windowEnd(last);
    // Started together; each is awaited to its end before a failure goes on.
    QCoro::Task<Rows> lines = readSaleRows(from, to);
    // A QCoro task runs from the call until it first suspends, so all three are under way before
    // the first co_await.
    QCoro::Task<Rows> returns = readReturns(from, to);
    QCoro::Task<QList<TenderTotal>> tenders = DayCloseService::tenderTotals(from, to);
    SalesReportRead out;
    // Keeps the first failure in the order awaited, not in time; later ones are dropped. No
    // partial result is returned.
    std::exception_ptr failure;
    try {
        out.saleRows = co_await std::move(lines);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        out.returns = co_await std::move(returns);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        out.tenders = co_await std::move(tenders);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return out;
}
