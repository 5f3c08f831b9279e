// Exports and restores the backup document of a shop with 50,000 items and 100,000 stock
// movements against the local stand-in backend, and prints the time, the document's size and the
// growth of the process's peak memory during each. Aims: export <= 60 s, restore <= 120 s, peak
// memory growth <= 1.5 x the document.
#include "bench_stand_in.h"
#include "dev_backend.h"
#include "features/backup/backup_document.h"
#include "features/backup/backup_service.h"
#include "platform/backend/backend_client.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>

namespace {

constexpr int kItems = 50000;
constexpr int kMovements = 100000;

BenchStandIn* g_standIn = nullptr;
QByteArray g_document;
double g_exportSeconds = 0;
double g_restoreSeconds = 0;
qint64 g_exportGrowth = -1;
qint64 g_restoreGrowth = -1;

// The process's peak resident memory in bytes, and its reset (Linux; -1 elsewhere).
qint64 benchBackupPeak()
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
#endif
    return -1;
}

qint64 benchBackupResident()
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
#endif
    return -1;
}

void benchBackupResetPeak()
{
#ifdef Q_OS_LINUX
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
#endif
}

void BM_ExportBackup(benchmark::State& state)
{
    for (auto _ : state) {
        g_document.clear();
        benchBackupResetPeak();
        const qint64 before = benchBackupResident();
        QElapsedTimer timer;
        timer.start();
        BackupService service(g_standIn->client, g_standIn->shop);
        g_document = QCoro::waitFor(service.exportData());
        g_exportSeconds = timer.nsecsElapsed() / 1e9;
        if (before >= 0)
            g_exportGrowth = benchBackupPeak() - before;
        state.counters["bytes"] = double(g_document.size());
    }
}
BENCHMARK(BM_ExportBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RestoreBackup(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray text = g_document;
        benchBackupResetPeak();
        const qint64 before = benchBackupResident();
        QElapsedTimer timer;
        timer.start();
        BackupService service(g_standIn->client, g_standIn->shop);
        try {
            QCoro::waitFor(service.importData(std::move(text)));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        g_restoreSeconds = timer.nsecsElapsed() / 1e9;
        if (before >= 0)
            g_restoreGrowth = benchBackupPeak() - before;
    }
}
BENCHMARK(BM_RestoreBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    BackupService::setAfterRestore([] {});
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        QJsonArray items;
        QStringList ids;
        for (int i = 0; i < kItems; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            ids << id;
            items.append(QJsonObject{{"id", id}, {"name_mm", QStringLiteral("ပစ္စည်း item %1").arg(i)},
                                     {"barcode", QStringLiteral("885%1").arg(i, 9, 10, QLatin1Char('0'))},
                                     {"category", "Drinks"}, {"unit", "pcs"}, {"sale_price", 1000 + i % 500},
                                     {"purchase_price", 700 + i % 300}, {"alert_qty", 5}, {"is_deleted", false}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("items"), items);
        QJsonArray moves;
        for (int i = 0; i < kMovements; ++i) {
            moves.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"item_id", ids[i % kItems]},
                                     {"direction", i % 2 ? "OUT" : "IN"}, {"reason", i % 2 ? "sale" : "purchase"},
                                     {"qty", 1 + i % 7}, {"unit_price", 1000}, {"line_total", 1000 * (1 + i % 7)},
                                     {"moved_at", "2026-03-07T09:05:41.120+00:00"}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("stock_movements"), moves);
        g_standIn = &standIn;
    }, [] {
        std::printf("\nSnapshot of %d items and %d movements: %.1f MB\n", kItems, kMovements, g_document.size() / 1048576.0);
        std::printf("Export:  %.1f s   aim <= 60 s;   peak memory growth %.1f MB (%.2f x the document)   aim <= 1.5 x\n",
                    g_exportSeconds, g_exportGrowth / 1048576.0, double(g_exportGrowth) / double(std::max<qsizetype>(1, g_document.size())));
        std::printf("Restore: %.1f s   aim <= 120 s;  peak memory growth %.1f MB (%.2f x the document)   aim <= 1.5 x\n",
                    g_restoreSeconds, g_restoreGrowth / 1048576.0, double(g_restoreGrowth) / double(std::max<qsizetype>(1, g_document.size())));
    });
}
