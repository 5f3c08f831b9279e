// A stock-list read from the local mirror: two filters, an order and a window of 50 rows over
// 50,000 items. On promoted columns everything runs in SQL on the columns; on a field that is not
// promoted, the field filter, the order and the window run inside SQLite through the engine's
// row functions on each row's document, rows that cannot reach the window are left out before
// their sort key is made, and only the window's rows are decoded.
// Aims: promoted at most 2 ms, not promoted at most 30 ms.

#include "data/local_db.h"
#include "data/local_query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

constexpr int kItems = 50000;

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<LocalDb> g_db;

LocalDb& mirror()
{
    if (g_db)
        return *g_db;
    g_dir = std::make_unique<QTemporaryDir>();
    g_db = std::make_unique<LocalDb>(g_dir->filePath(QStringLiteral("bench_query.db")));
    Rows rows;
    rows.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        // Names in a scattered order, some missing; a few deleted and inactive items.
        const int key = int((qint64(i) * 7919) % kItems);
        rows << QJsonObject{
            {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"shop_id", "9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"},
            {"name_mm", i % 97 ? QJsonValue(QStringLiteral("ပစ္စည်း %1").arg(key, 5, 10, QLatin1Char('0'))) : QJsonValue()},
            {"barcode", QString::number(8850000000000 + i)},
            {"category", QStringLiteral("Category %1").arg(i % 40)},
            {"sub_category", QStringLiteral("Sub %1").arg(i % 7)},
            {"sale_price", 1500 + (key % 3000)},
            {"purchase_price", 1100 + i % 200},
            {"unit", "pcs"},
            {"is_deleted", i % 50 == 0},
            {"is_active", i % 30 != 0},
            {"expiry_date", i % 5 ? QJsonValue("2025-06-30") : QJsonValue()},
            {"created_at", "2024-05-01T10:00:00.000Z"},
            {"custom_fields", QJsonObject{{"size", "M"}, {"colour", "red"}}},
        };
    }
    // Filled as a first pull fills it: staged, then applied in one go.
    g_db->stagePulledRows(QStringLiteral("items"), rows);
    g_db->applyStagedPull({QStringLiteral("items")});
    return *g_db;
}

QuerySpec stockPage(QList<QueryFilter> filters, QueryOrder order)
{
    QuerySpec spec;
    spec.table = QStringLiteral("items");
    spec.filters = std::move(filters);
    spec.orders = {std::move(order)};
    spec.rangeFrom = 0;
    spec.rangeTo = 49;
    return spec;
}

struct Case {
    const char* label;
    QuerySpec spec;
    double aimMs;
    double bestMs = std::numeric_limits<double>::max();
};

Case g_cases[] = {
    {"promoted, one category by name",
     stockPage({{FilterOp::eq, "is_deleted", false, {}}, {FilterOp::eq, "category", "Category 7", {}}},
               {"name_mm", true}),
     2.0},
    {"promoted, every live item by name",
     stockPage({{FilterOp::eq, "is_deleted", false, {}}, {FilterOp::eq, "is_active", true, {}}}, {"name_mm", true}), 2.0},
    {"not promoted, price floor by price",
     stockPage({{FilterOp::eq, "is_deleted", false, {}}, {FilterOp::gte, "sale_price", 2000, {}}}, {"sale_price", true}),
     30.0},
};

void BM_LocalQuery(benchmark::State& state)
{
    Case& c = g_cases[state.range(0)];
    LocalDb& db = mirror();
    state.SetLabel(c.label);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const Rows rows = runLocalQuery(c.spec, db);
        c.bestMs = std::min(c.bestMs, timer.nsecsElapsed() / 1e6);
        if (rows.size() != 50)
            state.SkipWithError("the window did not hold 50 rows");
        benchmark::DoNotOptimize(rows);
    }
}

}  // namespace

BENCHMARK(BM_LocalQuery)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    mirror();  // fill the mirror outside the measured runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nBest of runs, window of 50 over %d items:\n", kItems);
    for (const Case& c : g_cases) {
        if (c.bestMs < std::numeric_limits<double>::max())
            std::printf("  %-38s %8.2f ms   aim <= %.0f ms\n", c.label, c.bestMs, c.aimMs);
    }
    g_db.reset();
    g_dir.reset();
    return 0;
}
