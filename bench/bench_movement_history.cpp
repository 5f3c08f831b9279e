// The movement history over a ledger of 100,000 movements: the All Time load (the newest 20,000
// rows, items embedded) from the device's copy and from the stand-in, then one search keystroke
// and one filter change over the loaded rows (the filter, the totals and the list model).
// Aims: load under 1.5 s local and 5 s stand-in, under 100 MB; keystroke and filter under 16 ms.
// The stand-in runs in a process of its own, and a child process seeds both the stand-in and the
// device's copy, so the peak memory printed is what the page's loads cost the app, not the
// seeding's leftovers.

#include "bench_memory.h"
#include "bench_own_process_stand_in.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "features/stock/movement_history_model.h"
#include "features/stock/movement_history_reader.h"
#include "platform/backend/backend_client.h"
#include "shop/stock/movement_filter.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

// Each figure starts at the largest double, so the first measured time always replaces it through
// std::min.
struct Best {
    double localMs = std::numeric_limits<double>::max();
    double standInMs = std::numeric_limits<double>::max();
    double keystrokeMs = std::numeric_limits<double>::max();
    double filterMs = std::numeric_limits<double>::max();
};
Best g_best;
QVector<MovementEntry> g_entries;
// Held globally so that the folder outlives seedInChild; a local QTemporaryDir would delete the
// database file on return.
std::unique_ptr<QTemporaryDir> g_dir;

double g_rssBeforeLoad = 0;
double g_rssAfterLoad = 0;

// The seeding child: --seed <url> <key> <shop> <device copy's path>.
constexpr char kSeedFlag[] = "--seed";

// Builds one set of rows and writes it to both places, so the two loads read the same ids,
// quantities and times. The arguments are positional and must match the order in which seedInChild
// passes them.
bool seed(const QStringList& args, QString* error)
{
    const QString url = args.value(0);
    const QString key = args.value(1);
    const QString shop = args.value(2);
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
    // Five movements share a time and the next five come 300 s later, so the last group (i / 5 =
    // 19999) falls about 69 days after the start. With the start 400 days back, no movement lies
    // in the future.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    for (int i = 0; i < kMovements; ++i) {
        const bool in = i % 3 == 0;
        // 7919 shares no factor with 2000, so the product modulo kItems visits every item before
        // repeating: each item gets exactly 50 movements, scattered over the ledger instead of
        // lying side by side.
        movements.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {"item_id", ids[(qint64(i) * 7919) % kItems]}, {"direction", in ? "IN" : "OUT"},
                                     {"reason", in ? "PURCHASE" : "SALE"}, {"qty", 1 + i % 9}, {"unit_price", 1500},
                                     {"cost_price", 1100}, {"line_total", 1500 * (1 + i % 9)}, {"profit_amount", 400},
                                     {"payment_type", "CASH"}, {"is_reversed", false},
                                     // checkouts of 5 lines share one time
                                     {"moved_at", start.addSecs((i / 5) * 300).toString(Qt::ISODateWithMs)}});
    }
    // Items go in before the movements that name them by item_id, and a failure there skips the
    // movements.
    if (!BenchOwnProcessStandIn::insertRowsAt(url, key, shop, QStringLiteral("items"), items, error)
        || !BenchOwnProcessStandIn::insertRowsAt(url, key, shop, QStringLiteral("stock_movements"), movements, error))
        return false;

    // The same rows in the device's copy.
    LocalDb& db = LocalDb::instance();
    db.setPath(args.value(3));
    db.setMeta(QStringLiteral("shop_id"), shop);
    Rows localItems;
    for (const QJsonValue& v : items) {
        QJsonObject o = v.toObject();
        o.insert(QStringLiteral("shop_id"), shop);
        localItems << o;
    }
    Rows localMovements;
    for (const QJsonValue& v : movements) {
        QJsonObject o = v.toObject();
        o.insert(QStringLiteral("shop_id"), shop);
        localMovements << o;
    }
    db.stagePulledRows(QStringLiteral("items"), localItems);
    db.stagePulledRows(QStringLiteral("stock_movements"), localMovements);
    db.applyStagedPull({QStringLiteral("items"), QStringLiteral("stock_movements")});
    // Closed before the child exits, because the parent opens the same file next.
    db.close();
    return true;
}

// Runs the seeding child and opens the device's copy it wrote.
bool seedInChild(const BenchOwnProcessStandIn& s, QString* error)
{
    g_dir = std::make_unique<QTemporaryDir>();
    const QString path = g_dir->filePath(LocalDb::kFileName);
    QProcess child;
    // The child's own error text reaches the console this way; the parent adds only a general
    // message.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(kSeedFlag), s.url(), s.key(), s.shop(), path});
    // Waits up to ten minutes. The exit status is tested before the exit code, since the code
    // means nothing after a crash.
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = QStringLiteral("the seeding child failed");
        return false;
    }
    LocalDb::instance().setPath(path);
    Db::setLocalRunner(localQueryRunner());
    return true;
}

void loadOnce(benchmark::State& state, bool local, double& best)
{
    ConnectivityService::setWorkOffline(local);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // waitFor spins the event loop until the coroutine ends, so the time includes everything
        // the read waits for.
        const MovementHistoryReader::Result result = QCoro::waitFor(MovementHistoryReader::read(std::nullopt));
        QVector<MovementEntry> entries = result.entries;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        // Checked after the clock is read, so it adds nothing to the best time. The size comes
        // first, which keeps first() from being called on an empty list.
        if (entries.size() != MovementHistoryReader::kRowCap || !result.truncated ||
            entries.first().row().value(QStringLiteral("items")).toObject().isEmpty())
            state.SkipWithError("not the newest 20,000 rows with their items");
        // Replaces the rows of the load before, so one set stays for the search and filter
        // benchmarks.
        g_entries = std::move(entries);
    }
}

void BM_LoadLocal(benchmark::State& state)
{
    // The peak restarts here and is read only at the end of main, so it covers both loads as well
    // as the search and filter runs.
    BenchMemory::resetPeak();
    g_entries.clear();
    g_rssBeforeLoad = BenchMemory::residentMb();
    loadOnce(state, true, g_best.localMs);
    g_rssAfterLoad = BenchMemory::residentMb();
}
void BM_LoadStandIn(benchmark::State& state) { loadOnce(state, false, g_best.standInMs); }

void BM_SearchKeystroke(benchmark::State& state)
{
    MovementHistoryModel model;
    model.setShown(g_entries, {});
    MovementFilterState filter;
    // The seeded names run from "Item 0" to "Item 1999"; 111 of them begin with "Item 12" (12, 120
    // to 129, 1200 to 1299).
    filter.query = QStringLiteral("item 12");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QVector<int> shown = MovementFilter::apply(g_entries, filter);
        // The totals are taken before shown is moved into the model, as its content can't be
        // relied on afterwards.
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
    // Both conditions hold for every 60th seeded movement (i % 60 == 57), which is 333 of the
    // newest 20,000.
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
    // Must be set before QApplication is built, which picks its platform plugin then. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString error;
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String(kSeedFlag)) {
        if (seed(args.mid(2), &error))
            return 0;
        std::fprintf(stderr, "seeding: %s\n", qPrintable(error));
        return 1;
    }
    BenchOwnProcessStandIn standIn;
    if (!standIn.start(&error) || !seedInChild(standIn, &error)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return 1;
    }
    BackendClient::setShared(&standIn.client());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The client belongs to standIn, so the shared pointer is cleared before standIn is destroyed
    // at the end of main.
    BackendClient::setShared(nullptr);
    std::printf("movement history, All Time over %d movements (20,000 shown):\n", kMovements);
    std::printf("  load, device's copy: %.1f ms (aim 1500 ms)\n", g_best.localMs);
    std::printf("  load, stand-in:      %.1f ms (aim 5000 ms)\n", g_best.standInMs);
    std::printf("  search keystroke:    %.2f ms (aim 16 ms)\n", g_best.keystrokeMs);
    std::printf("  filter change:       %.2f ms (aim 16 ms)\n", g_best.filterMs);
    std::printf("  memory held by the loaded rows: %.1f MB\n", g_rssAfterLoad - g_rssBeforeLoad);
    const double peak = BenchMemory::peakMb();
    std::printf("  peak memory:         %.1f MB while loading and filtering, the app's process alone (the stand-in runs"
                " as process %lld) (aim 100 MB);\n"
                "                       %.1f MB of it resident before the first load (the app's code, Qt and the"
                " open copy; seeded by a child process), %.1f MB grown by the loads\n",
                peak, standIn.processId(), g_rssBeforeLoad, peak - g_rssBeforeLoad);
    return 0;
}
