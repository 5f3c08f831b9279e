// The stock on hand of every item while offline: StockBalanceService::loadQtyByItem scans the
// local copy's movement ledger (300,000 movements of 50,000 items) in pages of 1000 and adds it
// up. Pages are read by key ("id > last id"), so the last page costs what the first does; offset
// pages would walk past every earlier row again and grow quadratic.
// Aim: under 1 s for the whole load.

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "shop/stock/stock_balance_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kItems = 50000;
constexpr int kMovements = 300000;
constexpr double kAimMs = 1000.0;

double g_bestMs = std::numeric_limits<double>::max();

void fillLedger()
{
    QList<QString> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        items << QUuid::createUuid().toString(QUuid::WithoutBraces);
    Rows rows;
    rows.reserve(kMovements);
    for (int i = 0; i < kMovements; ++i) {
        const bool in = i % 3 != 2;
        rows << QJsonObject{
            {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"shop_id", "9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"},
            {"item_id", items[(qint64(i) * 7919) % kItems]},
            {"direction", in ? "IN" : "OUT"},
            {"reason", in ? "PURCHASE" : "SALE"},
            {"qty", 1 + i % 9},
            {"unit_price", 1500},
            {"cost_price", 1100},
            {"line_total", 1500 * (1 + i % 9)},
            {"moved_at", "2025-03-01T08:00:00.000Z"},
            {"created_at", "2025-03-01T08:00:00.000Z"},
            {"is_reversed", false},
        };
    }
    LocalDb& db = LocalDb::instance();
    db.stagePulledRows(QStringLiteral("stock_movements"), rows);
    db.applyStagedPull({QStringLiteral("stock_movements")});
}

void BM_OfflineBalances(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const StockBalances balances = QCoro::waitFor(StockBalanceService::loadQtyByItem());
        g_bestMs = std::min(g_bestMs, timer.nsecsElapsed() / 1e6);
        if (balances.qty().size() != kItems || balances.exact())
            state.SkipWithError("the balances do not cover every item, or claim to be exact offline");
        benchmark::DoNotOptimize(balances);
    }
}

}  // namespace

BENCHMARK(BM_OfflineBalances)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    LocalDb::instance().setPath(dir.filePath(LocalDb::kFileName));
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"));
    Db::setLocalRunner(localQueryRunner());
    ConnectivityService::setWorkOffline(true);
    fillLedger();  // outside the measured runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nOffline loadQtyByItem over %d movements of %d items: best %.0f ms (aim: under %.0f ms)\n",
                kMovements, kItems, g_bestMs, kAimMs);
    LocalDb::instance().close();
    return 0;
}
