// The sales report of a month on the stand-in: 21,000 sale lines with their items on 8,000
// receipts and 600 returns, read whole in pages of 1000, filtered and totalled. Aim: at most 3 s.
// The filter and the totals alone over the 21,000 read lines (a search text and a category).
// Aim: at most 100 ms.

#include "bench_stand_in.h"
#include "dev_backend.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "shop/reports/sales_report_figures.h"
#include "shop/reports/sales_report_service.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kLines = 21000;
constexpr int kReceipts = 8000;
constexpr int kReturns = 600;
constexpr int kItems = 2000;

QDate g_first;
QDate g_last;
SalesReportRead g_read;
// Starts at the largest double so that the first run replaces it; if the benchmark is filtered out
// on the command line, that starting value is what gets printed.
double g_readBestMs = std::numeric_limits<double>::max();
double g_figuresBestMs = std::numeric_limits<double>::max();
int g_listed = 0;

void BM_SalesReportMonth(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // waitFor holds this thread in a local event loop until the coroutine ends, so the
        // measured time includes waiting for the backend.
        SalesReportRead read = QCoro::waitFor(SalesReportService::read(g_first, g_last));
        const SalesReportFigures f = SalesReportFigureMath::compute(read.saleRows, read.returns, SalesReportFilter{});
        g_readBestMs = std::min(g_readBestMs, timer.nsecsElapsed() / 1e6);
        // An empty filter has to list all 21,000 seeded lines, so a read that dropped a page ends
        // as an error. SkipWithError does not leave the loop by itself, hence the return.
        if (f.transactions() != kLines) {
            state.SkipWithError("the report listed a different number of lines");
            return;
        }
        g_read = std::move(read);
    }
}
BENCHMARK(BM_SalesReportMonth)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SalesReportFigures(benchmark::State& state)
{
    // When only this benchmark is selected there is no earlier read to reuse, so it is made here,
    // ahead of the timed loop.
    if (g_read.saleRows.isEmpty())
        g_read = QCoro::waitFor(SalesReportService::read(g_first, g_last));
    SalesReportFilter filter;
    filter.search = QStringLiteral("item 1");
    filter.category = QStringLiteral("Drinks");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const SalesReportFigures f = SalesReportFigureMath::compute(g_read.saleRows, g_read.returns, filter);
        g_figuresBestMs = std::min(g_figuresBestMs, timer.nsecsElapsed() / 1e6);
        g_listed = f.transactions();
        benchmark::DoNotOptimize(f.revenue);
    }
}
BENCHMARK(BM_SalesReportFigures)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        g_first = QDate::currentDate().addDays(-30);
        g_last = QDate::currentDate();
        QJsonArray items;
        for (int i = 0; i < kItems; ++i)
            items.append(QJsonObject{{"name_mm", QStringLiteral("Item %1").arg(i)}, {"category", i % 3 ? "Drinks" : "Food"},
                                     {"sub_category", i % 2 ? "Cold" : "Hot"}, {"barcode", QStringLiteral("885%1").arg(i)}});
        standIn.backend.insertRows(standIn.shop, QStringLiteral("items"), items);
        QStringList itemIds;
        // The items were inserted without ids, so they are read back; the sale lines below need
        // them for item_id.
        for (const QJsonValue v : standIn.backend.rows(QStringLiteral("items"), standIn.shop))
            itemIds << RowValue::text(v.toObject().value(QStringLiteral("id")));
        const QDateTime from = g_first.startOfDay();
        QJsonArray receipts;
        QJsonArray lines;
        for (int r = 0; r < kReceipts; ++r) {
            // Receipts lie 30 * 86400 / 8000 = 324 seconds apart, so the last one still falls
            // inside the range. The qint64 matters: 7999 * 30 * 86400 does not fit in 32 bits.
            const QString at = IsoTime::format(from.addSecs(qint64(r) * 30 * 86400 / kReceipts));
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("R-%1").arg(r)}, {"payment_type", "CASH"},
                                        {"tender", r % 4 ? "CASH" : "KBZPAY"}, {"total", 1000}, {"created_at", at}});
            // Shares the lines out exactly: 21000 % 8000 = 5000, so the first 5000 receipts get 3
            // lines and the other 3000 get 2, which makes 15000 + 6000 = 21000.
            const int count = r < kLines % kReceipts ? kLines / kReceipts + 1 : kLines / kReceipts;
            for (int l = 0; l < count; ++l)
                lines.append(QJsonObject{{"item_id", itemIds[(r * 3 + l) % kItems]}, {"direction", "OUT"}, {"reason", "SALE"},
                                         {"qty", 1 + l}, {"unit_price", 250}, {"line_total", 250 * (1 + l)},
                                         {"profit_amount", 50 * (1 + l)}, {"is_reversed", false}, {"moved_at", at},
                                         {"payment_type", "CASH"}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("sales_receipts"), receipts);
        standIn.backend.insertRows(standIn.shop, QStringLiteral("stock_movements"), lines);
        QStringList lineIds;
        for (const QJsonValue v : standIn.backend.rows(QStringLiteral("stock_movements"), standIn.shop))
            lineIds << RowValue::text(v.toObject().value(QStringLiteral("id")));
        QJsonArray returns;
        // The highest index is 599 * 31 = 18569, below 21000, so no sale line is returned twice.
        // Each return takes back one unit, which every line has.
        for (int i = 0; i < kReturns; ++i)
            returns.append(QJsonObject{{"sale_movement_id", lineIds[(i * 31) % lineIds.size()]}, {"qty", 1}, {"refund_amount", 250},
                                       {"returned_at", IsoTime::format(from.addSecs(qint64(i) * 4000))}});
        standIn.backend.insertRows(standIn.shop, QStringLiteral("sales_returns"), returns);
    }, [] {
        std::printf("\nSales report of a month (%d lines, %d receipts, %d returns) read, filtered and totalled: best %.0f ms   aim <= 3000 ms\n",
                    kLines, kReceipts, kReturns, g_readBestMs);
        std::printf("Filter and totals alone over %d lines: best %.1f ms   aim <= 100 ms (%d listed)\n", kLines, g_figuresBestMs,
                    g_listed);
    });
}
