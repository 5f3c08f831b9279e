/*
 * Counts a capped sample of rows from a fixed list of tables and reports progress along the way.
 * loadStats starts one sampleRows coroutine per table, then awaits them in list order, so results
 * can be matched to table names by index. The coroutines and loadStats share one ProgressCounter,
 * which counts finished steps in whatever order the reads end.
 */
#include "features/home/dashboard_stats_service.h"

#include "data/db.h"

#include <QCoroFuture>
#include <vector>

#include <exception>
#include <memory>

namespace {

struct ProgressCounter {
    DashboardStatsService::Progress report;
    int done = 0;
    int total = 0;
    void step()
    {
        ++done;
        if (report)
            report(done, total);
    }
};

// The parameters are taken by value because the coroutine outlives the loop pass that starts it.
// The result is capped by the limit, so 5000 rows count as 200. A read that throws skips its
// progress step.
QCoro::Task<int> sampleRows(QString table, bool preferLocal, std::shared_ptr<ProgressCounter> progress)
{
    // Only the key travels: "shop_id" for the one-row profile, "id" everywhere else.
    const QString key = table == u"shop_profile" ? QStringLiteral("shop_id") : QStringLiteral("id");
    DbQuery query = Db::from(table, preferLocal).select(key).limit(DashboardStatsService::kSampleRows);
    QCoro::Task<Rows> read = query.rows();
    const Rows rows = co_await read;
    progress->step();
    co_return int(rows.size());
}

}  // namespace

DashboardStatsService::DashboardStatsService(bool preferLocal) : m_preferLocal(preferLocal) {}

const QStringList& DashboardStatsService::sources()
{
    static const QStringList tables{
        QStringLiteral("items"),          QStringLiteral("categories"),       QStringLiteral("subcategories"),
        QStringLiteral("customers"),      QStringLiteral("suppliers"),        QStringLiteral("stock_movements"),
        QStringLiteral("sales_receipts"), QStringLiteral("sales_returns"),    QStringLiteral("credit_payments"),
        QStringLiteral("supplier_credit_payments"), QStringLiteral("expenses"), QStringLiteral("restock_items"),
        QStringLiteral("shift_sessions"), QStringLiteral("stock_takes"),      QStringLiteral("stock_take_lines"),
        QStringLiteral("shop_profile"),   QStringLiteral("item_price_history"),
    };
    return tables;
}

int DashboardStatsService::readCount() { return int(sources().size()); }

QCoro::Task<DashboardStats> DashboardStatsService::loadStats(Progress onProgress) const
{
    auto progress = std::make_shared<ProgressCounter>();
    progress->report = std::move(onProgress);
    // 17 tables and the combining step make 18.
    progress->total = stepCount();
    if (progress->report)
        progress->report(0, progress->total);

    // Start every read before awaiting any, so they run together.
    std::vector<QCoro::Task<int>> reads;
    for (const QString& table : sources())
        reads.push_back(sampleRows(table, m_preferLocal, progress));

    DashboardStats stats;
    std::exception_ptr firstFailure;
    // The loop goes on after a failure so that no read is still running when this coroutine ends.
    // The first failure in table order is kept and thrown afterwards, even if a later table failed
    // earlier in time.
    for (int i = 0; i < int(reads.size()); ++i) {
        try {
            stats.rowsSeen.insert(sources().at(i), co_await reads[i]);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    stats.computedAt = QDateTime::currentDateTimeUtc();
    progress->step();
    co_return stats;
}
