// The movement history over a ledger of 100,000 movements: the All Time load (the newest 20,000
// rows, items embedded) from the device's copy and from the stand-in, then one search keystroke
// and one filter change over the loaded rows (the filter, the totals and the list model).
// Aims: load under 1.5 s local and 5 s stand-in, under 100 MB; keystroke and filter under 16 ms.

#include "bench_stand_in.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "dev_backend.h"
#include "features/settings/movement_filter.h"
#include "features/settings/movement_history_model.h"
#include "features/settings/movement_history_reader.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

constexpr int kItems = 2000;
constexpr int kMovements = 100000;

struct Best {
    double localMs = std::numeric_limits<double>::max();
    double standInMs = std::numeric_limits<double>::max();
    double keystrokeMs = std::numeric_limits<double>::max();
    double filterMs = std::numeric_limits<double>::max();
};
Best g_best;
QVector<MovementEntry> g_entries;
std::unique_ptr<QTemporaryDir> g_dir;

// A figure of /proc/self/status in MB (Linux): "VmHWM:" the peak, "VmRSS:" the present; 0 elsewhere.
double statusMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
double peakMb() { return statusMb("VmHWM:"); }
double g_rssBeforeLoad = 0;
double g_rssAfterLoad = 0;

void seed(BenchStandIn& s)
{
    QJsonArray items;
    QList<QString> ids;
    for (int i = 0; i < kItems; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ids << id;
        items.append(QJsonObject{{"id", id}, {"name_mm", QStringLiteral("Item %1").arg(i)},
                                 {"category", QStringLiteral("Category %1").arg(i % 20)},
                                 {"sub_category", QStringLiteral("Sub %1").arg(i % 7)}, {"sale_price", 1500}});
    }
    QJsonArray movements;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    for (int i = 0; i < kMovements; ++i) {
        const bool in = i % 3 == 0;
        movements.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {"item_id", ids[(qint64(i) * 7919) % kItems]}, {"direction", in ? "IN" : "OUT"},
                                     {"reason", in ? "PURCHASE" : "SALE"}, {"qty", 1 + i % 9}, {"unit_price", 1500},
                                     {"cost_price", 1100}, {"line_total", 1500 * (1 + i % 9)}, {"profit_amount", 400},
                                     {"payment_type", "CASH"}, {"is_reversed", false},
                                     // checkouts of 5 lines share one time
                                     {"moved_at", start.addSecs((i / 5) * 300).toString(Qt::ISODateWithMs)}});
    }
    s.backend.insertRows(s.shop, QStringLiteral("items"), items);
    s.backend.insertRows(s.shop, QStringLiteral("stock_movements"), movements);

    // The same rows in the device's copy.
    g_dir = std::make_unique<QTemporaryDir>();
    LocalDb& db = LocalDb::instance();
    db.setPath(g_dir->filePath(LocalDb::kFileName));
    db.setMeta(QStringLiteral("shop_id"), s.shop);
    Rows localItems;
    for (const QJsonValue& v : items) {
        QJsonObject o = v.toObject();
        o.insert(QStringLiteral("shop_id"), s.shop);
        localItems << o;
    }
    Rows localMovements;
    for (const QJsonValue& v : movements) {
        QJsonObject o = v.toObject();
        o.insert(QStringLiteral("shop_id"), s.shop);
        localMovements << o;
    }
    db.stagePulledRows(QStringLiteral("items"), localItems);
    db.stagePulledRows(QStringLiteral("stock_movements"), localMovements);
    db.applyStagedPull({QStringLiteral("items"), QStringLiteral("stock_movements")});
    Db::setLocalRunner(localQueryRunner());
}

// Forgets the peak so far (Linux), so that the figure printed is the peak while the history loads
// and filters, not that of seeding the stand-in.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void loadOnce(benchmark::State& state, bool local, double& best)
{
    ConnectivityService::setWorkOffline(local);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const MovementHistoryReader::Result result = QCoro::waitFor(MovementHistoryReader::read(std::nullopt));
        QVector<MovementEntry> entries = MovementFilter::entriesOf(result.rows);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        if (result.rows.size() != MovementHistoryReader::kRowCap || !result.truncated ||
            result.rows.first().value(QStringLiteral("items")).toObject().isEmpty())
            state.SkipWithError("not the newest 20,000 rows with their items");
        g_entries = std::move(entries);
    }
}

void BM_LoadLocal(benchmark::State& state)
{
    resetPeak();
    g_entries.clear();
    g_rssBeforeLoad = statusMb("VmRSS:");
    loadOnce(state, true, g_best.localMs);
    g_rssAfterLoad = statusMb("VmRSS:");
}
void BM_LoadStandIn(benchmark::State& state) { loadOnce(state, false, g_best.standInMs); }

void BM_SearchKeystroke(benchmark::State& state)
{
    MovementHistoryModel model;
    model.setShown(g_entries, {});
    MovementFilterState filter;
    filter.query = QStringLiteral("item 12");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QVector<int> shown = MovementFilter::apply(g_entries, filter);
        const MovementTotals totals = MovementFilter::totals(g_entries, shown);
        model.setShownOnly(std::move(shown));
        g_best.keystrokeMs = std::min(g_best.keystrokeMs, timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(totals);
    }
}

void BM_FilterChange(benchmark::State& state)
{
    MovementHistoryModel model;
    model.setShown(g_entries, {});
    MovementFilterState filter;
    filter.direction = QStringLiteral("IN");
    filter.category = QStringLiteral("Category 3");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QVector<int> shown = MovementFilter::apply(g_entries, filter);
        const MovementTotals totals = MovementFilter::totals(g_entries, shown);
        model.setShownOnly(std::move(shown));
        g_best.filterMs = std::min(g_best.filterMs, timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(totals);
    }
}

}  // namespace

BENCHMARK(BM_LoadLocal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadStandIn)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchKeystroke)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterChange)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, seed, [] {
        std::printf("movement history, All Time over %d movements (20,000 shown):\n", kMovements);
        std::printf("  load, device's copy: %.1f ms (aim 1500 ms)\n", g_best.localMs);
        std::printf("  load, stand-in:      %.1f ms (aim 5000 ms)\n", g_best.standInMs);
        std::printf("  search keystroke:    %.2f ms (aim 16 ms)\n", g_best.keystrokeMs);
        std::printf("  filter change:       %.2f ms (aim 16 ms)\n", g_best.filterMs);
        std::printf("  memory held by the loaded rows: %.1f MB\n", g_rssAfterLoad - g_rssBeforeLoad);
        std::printf("  peak memory:         %.1f MB while loading and filtering, the stand-in's own data included"
                    " (aim 100 MB)\n", peakMb());
    });
}
