// The offline and sync page over a long queue: 50,000 writes waiting (what a 50,000-line import
// made offline leaves), 42 of them refused with an error. Measures opening the page (made, shown
// at 1366x768 and painted once; aim: under 1 s), reading the queue again when it is unchanged
// (what every end of a sync cycle does while the server is down) and after one write was
// refused (its card changes in place), and the process's peak memory while the page is open,
// over what the process held before (aim: bounded, far below a copy of every payload).
// TOLVANE_BENCH_ROUNDS sets the number of openings (default 5). Wall times count whatever else
// the machine runs: the load average is printed beside them.

#include "bench_machine_load.h"
#include "bench_memory.h"

#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sqlite_transaction.h"
#include "features/sync/sync_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWrites = 50000;
constexpr int kRefused = 42;
constexpr int kRounds = 5;
constexpr double kOpenAimMs = 1000;
const QString kShop = QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7");

std::vector<double> g_openMs;
std::vector<double> g_unchangedMs;
std::vector<double> g_oneRefusedMs;
double g_baseMb = 0;
double g_peakMb = 0;
double g_anonOpenMb = 0;
double g_payloadMb = 0;
QStringList g_ids;

using BenchMachineLoad::loadAverage;

// The queue an offline import leaves: one new item per line, each with its local row.
void queueWrites()
{
    SqliteTransaction tx(LocalDb::instance()._database());
    for (int i = 0; i < kWrites; ++i) {
        const QString id = Outbox::newOpId();
        const QString itemId = QStringLiteral("local-item-%1").arg(i);
        const QJsonObject payload{{"p_id_text", itemId},
                                  {"p_name", QStringLiteral("Imported item number %1").arg(i)},
                                  {"p_brand", QStringLiteral("Brand %1").arg(i % 37)},
                                  {"p_barcode", QStringLiteral("88%1").arg(i, 11, 10, QLatin1Char('0'))},
                                  {"p_category", QStringLiteral("Category %1").arg(i % 20)},
                                  {"p_sub_category", QStringLiteral("Shelf %1").arg(i % 7)},
                                  {"p_unit", "pcs"},
                                  {"p_purchase_price", 900 + i % 100},
                                  {"p_sale_price", 1200 + i % 100},
                                  {"p_alert_qty", 5},
                                  {"p_opening_qty", 12},
                                  {"p_note", QStringLiteral("Imported from the supplier's price list, line %1").arg(i + 2)}};
        g_payloadMb += double(QJsonDocument(payload).toJson(QJsonDocument::Compact).size()) / (1024.0 * 1024.0);
        Outbox::enqueue(OutboxKind::createItem, {{QStringLiteral("items"), itemId}}, false, id, payload, kShop,
                        QStringLiteral("items"), itemId);
        g_ids << id;
    }
    tx.commit();
    for (int i = 0; i < kRefused; ++i)
        Outbox::markFailed(g_ids.at(i * (kWrites / kRefused)),
                           QStringLiteral("DUPLICATE_BARCODE: another item of the shop already has this barcode"));
}

void BM_OpenSyncPage(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto page = std::make_unique<SyncPage>();
        page->resize(1366, 768);
        page->show();
        QElapsedTimer exposing;
        exposing.start();
        while (!(page->windowHandle() && page->windowHandle()->isExposed()) && exposing.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        (void)page->grab();
        const double openMs = double(clock.nsecsElapsed()) / 1e6;
        g_openMs.push_back(openMs);
        state.SetIterationTime(openMs / 1000.0);

        clock.restart();
        page->reload();
        g_unchangedMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        // A write refused by the server between two reads: its card changes in place.
        const QString op = g_ids.at(int(g_openMs.size()) * 97 + 1);
        Outbox::markFailed(op, QStringLiteral("Server error"));
        clock.restart();
        page->reload();
        QCoreApplication::processEvents();
        g_oneRefusedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        Outbox::retry(op);

        g_peakMb = std::max(g_peakMb, BenchMemory::peakMb());
        g_anonOpenMb = std::max(g_anonOpenMb, BenchMemory::statusMb("RssAnon:"));
    }
}

void printFigures(const char* name, std::vector<double> values, double aim = 0)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%-58s best %8.1f  median %8.1f  worst %8.1f ms", name, values.front(), values[values.size() / 2],
                values.back());
    if (aim > 0)
        std::printf("   aim %.0f ms  %s", aim, values.back() <= aim ? "met" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    LocalDb::instance().setPath(dir.filePath(LocalDb::kFileName));
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), kShop);
    ConnectivityService::setWorkOffline(true);
    QElapsedTimer setUp;
    setUp.start();
    queueWrites();
    Outbox::refreshCounts();
    std::printf("queued %d writes (%d refused) in %.1f s; their payloads %.1f MB\n", kWrites, kRefused,
                double(setUp.elapsed()) / 1000.0, g_payloadMb);

    const int rounds = qEnvironmentVariableIsSet("TOLVANE_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("TOLVANE_BENCH_ROUNDS"))
                           : kRounds;
    benchmark::RegisterBenchmark("BM_OpenSyncPage", BM_OpenSyncPage)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds)
        ->UseManualTime();
    const double loadBefore = loadAverage();
    BenchMemory::resetPeak();
    g_baseMb = BenchMemory::residentMb();
    const double anonBaseMb = BenchMemory::statusMb("RssAnon:");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double loadAfter = loadAverage();

    std::printf("\nsync page over %d waiting writes, %d openings (load average %.2f before, %.2f after):\n", kWrites,
                int(g_openMs.size()), loadBefore, loadAfter);
    printFigures("open (made, shown at 1366x768, painted)", g_openMs, kOpenAimMs);
    printFigures("read again, queue unchanged (a sync cycle's end)", g_unchangedMs);
    printFigures("read again, one write refused since", g_oneRefusedMs);
    if (g_peakMb > 0)
        std::printf("peak memory with the page open %.1f MB, %.1f MB over the %.1f MB held before it opened "
                    "(the payloads alone are %.1f MB)\n",
                    g_peakMb, g_peakMb - g_baseMb, g_baseMb, g_payloadMb);
    if (g_anonOpenMb > 0)
        std::printf("of which the process's own (anonymous) memory with the page open: %.1f MB, %.1f MB over before "
                    "(the rest is the local database's file, mapped)\n",
                    g_anonOpenMb, g_anonOpenMb - anonBaseMb);
    LocalDb::instance().close();
    return 0;
}
