// CSV item import: planning a 10,000-row file against 1,000 existing items (aim: under 300 ms);
// reading and planning a file at the import's limits (10 MB, 50,000 lines) off the UI thread
// (aims: plan <= 2 s, peak memory growth <= 10x the file, the UI thread never stalled > 50 ms);
// importing 1,000 items offline through the import flow (categories, then items, each one
// queued in the local database; aim: under 10 s, the published progress moving throughout); and
// importing a whole 50,000-line file offline into a shop that already holds those 1,000 (aims:
// within 3 minutes, and the last 10,000 items no slower than 1.5x the first 10,000: a steady
// rate, whatever the shop and the queue already hold).

#include "bench_memory.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/outbox.h"
#include "features/stock/item_import_flow.h"
#include "shop/catalogue/item_csv_import.h"
#include "shop/catalogue/item_import_planner.h"
#include "shop/catalogue/item_import_run.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr int kPlanRows = 10000;
constexpr int kImportItems = 1000;
constexpr int kCategories = 25;

double g_planBestMs = std::numeric_limits<double>::max();
double g_importMs = 0;
double g_longestStallMs = 0;
int g_progressSteps = 0;
int g_added = 0;
int g_queuedAfterImport = 0;
double g_limitPlanBestMs = std::numeric_limits<double>::max();
double g_limitPeakGrowthMb = 0;
double g_limitFileMb = 0;
double g_limitLongestStallMs = 0;
int g_limitItems = 0;
double g_wholeFileMs = 0;
double g_wholeFileCpuMs = 0;
double g_firstBlockMs = 0;
double g_lastBlockMs = 0;
int g_wholeFileItems = 0;
int g_wholeFileAdded = 0;
constexpr int kRateBlock = 10000;

// One line as shops write them: a Myanmar name, grouping commas, an empty note.
QString benchItemImportLine(qsizetype i, const QString& prefix)
{
    return QStringLiteral("%1 ပစ္စည်း %2,Cat %3,Sub %4,Brand %5,%6,\"1,%7\",\"2,%7\",%8,5,pcs,")
        .arg(prefix)
        .arg(i)
        .arg(i % kCategories)
        .arg(i % 7)
        .arg(i % 13)
        .arg(8850000000000LL + i)
        .arg(100 + i % 900, 3, 10, QLatin1Char('0'))
        .arg(i % 50);
}

const QString kBenchItemImportHeader =
    QStringLiteral("name,category,sub_category,brand,barcode,purchase_price,sale_price,opening_qty,alert_qty,unit,note\n");

// A file as shops write them: Myanmar names, grouping commas, some duplicates and blank prices.
QByteArray benchItemImportFile(int rows, const QString& prefix)
{
    QString text = kBenchItemImportHeader;
    for (int i = 0; i < rows; ++i)
        text += benchItemImportLine(i, prefix) + QLatin1Char('\n');
    return text.toUtf8();
}

// A file at the import's limits: 10 MB in 50,000 lines, each line's note padded out.
QByteArray benchItemImportLimitFile()
{
    QByteArray out = kBenchItemImportHeader.toUtf8();
    const qsizetype lines = ItemCsvImport::kMaxLines - 1;
    const qsizetype perLine = (ItemCsvImport::kMaxFileBytes - out.size()) / lines;
    for (qsizetype i = 0; i < lines; ++i) {
        const QByteArray line = benchItemImportLine(i, QStringLiteral("Item")).toUtf8();
        out += line + QByteArray(std::max<qsizetype>(0, perLine - line.size() - 1), 'n') + '\n';
    }
    return out;
}

void BM_PlanTenThousandRows(benchmark::State& state)
{
    const QString text = ItemCsvImport::decode(benchItemImportFile(kPlanRows, QStringLiteral("Item")));
    QSet<QString> keys;
    QSet<QString> barcodes;
    for (int i = 0; i < 1000; ++i) {
        keys.insert(ItemCsvImport::identityKey(QStringLiteral("Old %1").arg(i), QString()));
        barcodes.insert(QString::number(7770000000000LL + i));
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ItemImportPlan plan = ItemCsvImport::plan(text, barcodes, keys);
        g_planBestMs = std::min(g_planBestMs, timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(plan.items.size());
        if (plan.items.size() != kPlanRows)
            state.SkipWithError("the plan lost rows");
    }
}

void BM_PlanFileAtTheLimits(benchmark::State& state)
{
    const QByteArray file = benchItemImportLimitFile();
    g_limitFileMb = file.size() / (1024.0 * 1024.0);
    if (file.size() > ItemCsvImport::kMaxFileBytes || ItemCsvImport::lineCount(file) > ItemCsvImport::kMaxLines)
        state.SkipWithError("the file passes the limits");
    for (auto _ : state) {
        BenchMemory::resetPeak();
        const double before = BenchMemory::residentMb();
        // On a pool thread, as the import runs it; the UI thread's timer tells how long it stalls.
        QElapsedTimer lastTick;
        lastTick.start();
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, lastTick.nsecsElapsed() / 1e6);
            lastTick.restart();
        });
        ticker.start();
        QElapsedTimer timer;
        timer.start();
        const PreparedImport prepared = QCoro::waitFor(ItemImportPlanner::prepareInBackground(file, {}, {}));
        g_limitPlanBestMs = std::min(g_limitPlanBestMs, timer.nsecsElapsed() / 1e6);
        ticker.stop();
        g_limitLongestStallMs = std::max(g_limitLongestStallMs, stall);
        g_limitPeakGrowthMb = std::max(g_limitPeakGrowthMb, BenchMemory::peakMb() - before);
        g_limitItems = int(prepared.plan.items.size());
        if (prepared.refusal != PreparedImport::Refusal::none || g_limitItems != ItemCsvImport::kMaxLines - 1)
            state.SkipWithError("the file was not planned whole");
    }
}

void BM_ImportThousandItemsOffline(benchmark::State& state)
{
    QWidget page;
    page.resize(420, 860);
    page.show();
    int round = 0;
    for (auto _ : state) {
        ItemImportFlow::setFilePicker([round](QWidget*) -> std::optional<QByteArray> {
            return benchItemImportFile(kImportItems, QStringLiteral("R%1").arg(round));
        });
        ++round;
        // Confirms the preview, then follows the progress the import publishes.
        QElapsedTimer lastStep;
        QTimer watcher;
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, &page, [&] {
            if (auto* add = page.findChild<QPushButton*>(QStringLiteral("previewAdd")); add && add->isVisible()) {
                add->setObjectName(QString());
                add->click();
            }
        });
        QObject progressWatch;
        ItemImportRun::progress().listen(&progressWatch, [&](const ItemImportProgress& now) {
            if (!now.running)
                return;
            if (!lastStep.isValid()) {
                lastStep.start();
                return;
            }
            g_longestStallMs = std::max(g_longestStallMs, lastStep.nsecsElapsed() / 1e6);
            lastStep.restart();
            ++g_progressSteps;
        });
        watcher.start();
        QElapsedTimer timer;
        timer.start();
        g_added = QCoro::waitFor(ItemImportFlow::run(&page, 5, {}));
        g_importMs = timer.nsecsElapsed() / 1e6;
        g_queuedAfterImport = Outbox::pendingCount().value();
        watcher.stop();
        if (g_added != kImportItems)
            state.SkipWithError("not every item was added");
    }
}

// The whole file at the line limit, offline: the published progress tells when each block of 10,000
// items was done (to within one step of it), and the rate of each block is printed as it
// passes, so a rate that sinks is seen while it runs.
void BM_ImportFiftyThousandLineFileOffline(benchmark::State& state)
{
    QWidget page;
    page.resize(420, 860);
    page.show();
    const QByteArray file = benchItemImportFile(int(ItemCsvImport::kMaxLines) - 1, QStringLiteral("Whole"));
    g_wholeFileItems = int(ItemCsvImport::kMaxLines) - 1;
    for (auto _ : state) {
        ItemImportFlow::setFilePicker([&file](QWidget*) -> std::optional<QByteArray> { return file; });
        QElapsedTimer timer;
        std::vector<std::pair<int, double>> steps;  // (items done, ms since the start) at each published step
        QTimer watcher;
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, &page, [&] {
            if (auto* add = page.findChild<QPushButton*>(QStringLiteral("previewAdd")); add && add->isVisible()) {
                add->setObjectName(QString());
                add->click();
            }
        });
        QObject progressWatch;
        ItemImportRun::progress().listen(&progressWatch, [&](const ItemImportProgress& now) {
            if (!now.running || now.total != g_wholeFileItems)
                return;
            const double at = timer.nsecsElapsed() / 1e6;
            if (steps.empty()) {
                steps = {{0, at}};
                return;
            }
            const int done = now.done;
            const int before = steps.back().first;
            if (done == before)
                return;
            steps.emplace_back(done, at);
            if (done / kRateBlock == before / kRateBlock)
                return;
            // The rate since the step that ended the block before.
            const int from = ((done / kRateBlock) - 1) * kRateBlock;
            const auto start = std::find_if(steps.begin(), steps.end(), [from](const auto& s) { return s.first >= from; });
            std::fprintf(stderr, "  %6d items done at %6.1f s; %.0f items/s since %d\n", done, at / 1000.0,
                         (done - start->first) * 1000.0 / std::max(1.0, at - start->second), start->first);
        });
        watcher.start();
        const std::clock_t cpuBefore = std::clock();
        timer.start();
        g_wholeFileAdded = QCoro::waitFor(ItemImportFlow::run(&page, 5, {}));
        g_wholeFileMs = timer.nsecsElapsed() / 1e6;
        g_wholeFileCpuMs = double(std::clock() - cpuBefore) * 1000.0 / CLOCKS_PER_SEC;
        watcher.stop();
        if (g_wholeFileAdded != g_wholeFileItems || steps.size() < 3 || steps.back().first != g_wholeFileItems) {
            state.SkipWithError("not every item was added");
            continue;
        }
        // The first step at or past a count, and the time per item between two such steps.
        const auto stepAt = [&steps](int count) {
            return *std::find_if(steps.begin(), steps.end(), [count](const auto& s) { return s.first >= count; });
        };
        const auto msPerItem = [](const std::pair<int, double>& from, const std::pair<int, double>& to) {
            return (to.second - from.second) / std::max(1, to.first - from.first);
        };
        g_firstBlockMs = kRateBlock * msPerItem(steps.front(), stepAt(kRateBlock));
        g_lastBlockMs = kRateBlock * msPerItem(stepAt(g_wholeFileItems - kRateBlock), steps.back());
    }
}

}  // namespace

BENCHMARK(BM_PlanTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlanFileAtTheLimits)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportThousandItemsOffline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportFiftyThousandLineFileOffline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    LocalDb::instance().setPath(dir.filePath(LocalDb::kFileName));
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"));
    Db::setLocalRunner(localQueryRunner());
    ConnectivityService::setWorkOffline(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the benchmarks that ran (--benchmark_filter) print their figures.
    if (g_planBestMs < std::numeric_limits<double>::max())
        std::printf("\nPlanning a %d-row CSV against 1,000 existing items: best %.1f ms (aim: under 300 ms)\n", kPlanRows,
                    g_planBestMs);
    if (g_limitPlanBestMs < std::numeric_limits<double>::max())
        std::printf("Reading and planning a %.1f MB file of %d lines (%d items) on a pool thread: best %.0f ms (aim <= 2000 ms);\n"
                    "  peak memory growth %.1f MB = %.1fx the file (aim <= 10x the file); the UI thread's longest stall %.1f ms "
                    "(aim <= 50 ms)\n",
                    g_limitFileMb, int(ItemCsvImport::kMaxLines), g_limitItems, g_limitPlanBestMs, g_limitPeakGrowthMb,
                    g_limitFileMb > 0 ? g_limitPeakGrowthMb / g_limitFileMb : 0.0, g_limitLongestStallMs);
    if (g_importMs > 0)
        std::printf("Importing %d items offline (%d categories, then the items): %.0f ms (aim: under 10 s); %d added, "
                    "%d queued writes;\n  the published progress moved %d times, the longest wait between two moves %.1f ms\n",
                    kImportItems, kCategories, g_importMs, g_added, g_queuedAfterImport, g_progressSteps, g_longestStallMs);
    if (g_wholeFileMs > 0) {
        const double firstRate = g_firstBlockMs > 0 ? kRateBlock * 1000.0 / g_firstBlockMs : 0;
        const double lastRate = g_lastBlockMs > 0 ? kRateBlock * 1000.0 / g_lastBlockMs : 0;
        std::printf("Importing a %d-line file offline (%d items, %d added): the whole file %.1f s (aim: within 180 s on a "
                    "quiet machine; %.1f s of processor time);\n"
                    "  the first %d items %.0f items/s, the last %d items %.0f items/s: the last take %.2fx the time of "
                    "the first (aim <= 1.5x)\n",
                    int(ItemCsvImport::kMaxLines), g_wholeFileItems, g_wholeFileAdded, g_wholeFileMs / 1000.0,
                    g_wholeFileCpuMs / 1000.0, kRateBlock,
                    firstRate, kRateBlock, lastRate, g_firstBlockMs > 0 ? g_lastBlockMs / g_firstBlockMs : 0.0);
    }
    LocalDb::instance().close();
    return 0;
}
