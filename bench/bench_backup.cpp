// Exports and restores the backup document of a shop with 50,000 items and 100,000 stock
// movements, and refuses hostile 100 MB documents, against the stand-in backend running in a
// process of its own (so the figures are the app's alone). Prints the time, the document's size
// and the growth of this process's peak memory during each. Aims: export <= 60 s, restore <= 120 s,
// peak memory growth <= 1.5 x the document, for export and for good and hostile restores alike.
#include "bench_memory.h"
#include "bench_own_process_stand_in.h"
#include "platform/backend/backend_client.h"
#include "platform/zip_writer.h"
#include "shop/backup/backup_archive_service.h"
#include "shop/backup/backup_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <functional>

namespace {

constexpr int kItems = 50000;
constexpr int kMovements = 100000;
constexpr qsizetype kHostileBytes = 100LL * 1024 * 1024;

struct BenchBackupBed {
    BackendClient* client = nullptr;
    QString shop;
    QTemporaryDir files;
};
BenchBackupBed* g_bed = nullptr;

QByteArray g_document;
double g_exportSeconds = 0;
double g_restoreSeconds = 0;
qint64 g_exportGrowth = -1;
qint64 g_restoreGrowth = -1;

struct HostileFigure {
    const char* name;
    qsizetype bytes = 0;
    qint64 growth = -1;
    double seconds = 0;
    QString refusal;
};
QList<HostileFigure> g_hostile;

// Runs work and answers the growth of the peak resident memory during it, in bytes (-1 where
// the figures cannot be read).
qint64 benchBackupGrowth(const std::function<void()>& work)
{
    // The peak is reset first, or an earlier, higher one would count here. Memory already held
    // belongs to the baseline: from 400 MB before to a peak of 520 MB, the answer is 120 x
    // 1,048,576 = 125,829,120 bytes.
    BenchMemory::resetPeak();
    const double before = BenchMemory::residentMb();
    work();
    const double peak = BenchMemory::peakMb();
    return before > 0 && peak > 0 ? qint64((peak - before) * 1048576.0) : -1;
}

// Awaits a task, keeping its failure's text: QCoro::waitFor does not come back from a task that
// throws.
template <typename T>
QCoro::Task<> benchBackupCatching(QCoro::Task<T> task, QString* failure)
{
    // The task is taken by value, so it lives in this coroutine's frame until it is done. On
    // success the text is left as it was, which callers read as empty.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        *failure = QString::fromUtf8(e.what());
    } catch (...) {
        *failure = QStringLiteral("(a failure without text)");
    }
}

void BM_ExportBackup(benchmark::State& state)
{
    for (auto _ : state) {
        g_document.clear();
        QElapsedTimer timer;
        timer.start();
        g_exportGrowth = benchBackupGrowth([] {
            BackupService service(*g_bed->client, g_bed->shop);
            g_document = QCoro::waitFor(service.exportData());
        });
        g_exportSeconds = timer.nsecsElapsed() / 1e9;
        state.counters["bytes"] = double(g_document.size());
    }
}
BENCHMARK(BM_ExportBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RestoreBackup(benchmark::State& state)
{
    for (auto _ : state) {
        // Shares g_document's bytes through Qt's implicit sharing, so no second copy is made here.
        // g_document still holds them after the move below, so they stay in the baseline and are
        // not freed during the import.
        QByteArray text = g_document;
        QString failure;
        QElapsedTimer timer;
        timer.start();
        g_restoreGrowth = benchBackupGrowth([&] {
            BackupService service(*g_bed->client, g_bed->shop);
            QCoro::Task<QStringList> task = service.importData(std::move(text));
            QCoro::waitFor(benchBackupCatching(std::move(task), &failure));
        });
        g_restoreSeconds = timer.nsecsElapsed() / 1e9;
        if (!failure.isEmpty())
            state.SkipWithError(qPrintable(failure));
    }
}
BENCHMARK(BM_RestoreBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Repeats piece until the text reaches 100 MiB, then adds tail. The size is tested before each
// append, so the last piece can run over, and the reserve leaves room for that in one allocation.
// With the 38-byte head and pieces of "0," the loop stops at exactly 104,857,600 bytes. An empty
// piece would loop forever.
QByteArray benchBackupRepeated(const QByteArray& head, const QByteArray& piece, const QByteArray& tail)
{
    QByteArray text;
    text.reserve(kHostileBytes + head.size() + tail.size() + piece.size());
    text += head;
    while (text.size() < kHostileBytes)
        text += piece;
    text += tail;
    return text;
}

// One hostile document, refused as a bare JSON file (its text already read, as the page reads
// it) or inside an archive (data.json read from the ZIP file).
void benchBackupHostile(const char* name, const QByteArray& document, bool archive)
{
    // For an archive too, this is the size of the document's text and not of the ZIP file, so all
    // growths are compared alike.
    HostileFigure figure{name, document.size()};
    QString path;
    if (archive) {
        path = g_bed->files.filePath(QStringLiteral("hostile.zip"));
        ZipWriter zip(path);
        zip.addBytes(QStringLiteral("data.json"), document);
        zip.close();
    }
    // An archive passes on only its file's path. The caller holds the document in both cases, so
    // it is in the baseline and the growth shows what the restore itself adds.
    QByteArray text = archive ? QByteArray() : document;
    QElapsedTimer timer;
    timer.start();
    figure.growth = benchBackupGrowth([&] {
        QString failure;
        if (archive) {
            QCoro::Task<BackupArchiveRestoreResult> task = BackupArchiveService::restore(*g_bed->client, path, g_bed->shop);
            QCoro::waitFor(benchBackupCatching(std::move(task), &failure));
        } else {
            BackupService service(*g_bed->client, g_bed->shop);
            QCoro::Task<QStringList> task = service.importData(std::move(text));
            QCoro::waitFor(benchBackupCatching(std::move(task), &failure));
        }
        figure.refusal = failure.isEmpty() ? QStringLiteral("(accepted)") : failure.left(90);
    });
    figure.seconds = timer.nsecsElapsed() / 1e9;
    g_hostile.append(figure);
}

void BM_RefuseHostileBackups(benchmark::State& state)
{
    for (auto _ : state) {
        // The tails end on an element without a comma and close what the head opened, so the texts
        // stay well-formed JSON. The nesting is the exception: over 100 million opening brackets
        // get a single closing one.
        const QByteArray head = "{\"app\":\"Tolvane\",\"version\":3,\"items\":[";
        benchBackupHostile("zeros [0,0,...] in an archive", benchBackupRepeated(head, "0,", "0]}"), true);
        benchBackupHostile("one 100 MB string", benchBackupRepeated(head + "{\"name_mm\":\"", "aaaaaaaaaaaaaaaa", "\"}]}"), false);
        benchBackupHostile("empty rows {},{},...", benchBackupRepeated(head, "{},", "{}]}"), false);
        benchBackupHostile("nesting [[[... in a row", benchBackupRepeated(head + "{\"custom_fields\":", "[", "]"), false);
        // A row is 44 bytes plus the shop id; with an id of 36 characters that makes about 1.3
        // million rows.
        const QByteArray row = "{\"name_mm\":\"x\",\"sale_price\":1,\"shop_id\":\"" + g_bed->shop.toUtf8() + "\"},";
        benchBackupHostile("valid rows past the ceiling", benchBackupRepeated(head, row, "{}]}"), false);
    }
}
BENCHMARK(BM_RefuseHostileBackups)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The divisor is at least 1, so a document that was never made does not divide by zero. A growth
// of 150 MB over 100 MB gives 1.50.
double benchBackupTimes(qint64 growth, qsizetype bytes) { return double(growth) / double(std::max<qsizetype>(1, bytes)); }

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both hooks are set to do nothing, so they add no time or memory to the restores.
    BackupService::setBeforeRestore([] {});
    BackupService::setAfterRestore([] {});

    BenchOwnProcessStandIn standIn;
    QString error;
    if (!standIn.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    BenchBackupBed bed;
    bed.shop = standIn.shop();
    BackendClient& client = standIn.client();
    bed.client = &client;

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
    QJsonArray moves;
    for (int i = 0; i < kMovements; ++i) {
        // Movements i and i + 50,000 share an item, so each item gets two. As 50,000 is even, both
        // go the same way: items at even positions only come in, those at odd positions only go
        // out.
        moves.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"item_id", ids[i % kItems]},
                                 {"direction", i % 2 ? "OUT" : "IN"}, {"reason", i % 2 ? "sale" : "purchase"},
                                 {"qty", 1 + i % 7}, {"unit_price", 1000}, {"line_total", 1000 * (1 + i % 7)},
                                 {"moved_at", "2026-03-07T09:05:41.120+00:00"}});
    }
    // The items go in first, since the movements name their ids; || stops at the first failure, so
    // error keeps that one's text.
    if (!standIn.insertRows(QStringLiteral("items"), items, &error)
        || !standIn.insertRows(QStringLiteral("stock_movements"), moves, &error)) {
        std::fprintf(stderr, "seeding the stand-in failed: %s\n", qPrintable(error));
        return 1;
    }
    // The seed data is let go before the benchmarks, so it is not held while memory is measured.
    items = QJsonArray();
    moves = QJsonArray();
    ids.clear();
    g_bed = &bed;

    BackendClient::setShared(&client);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BackendClient::setShared(nullptr);

    std::printf("\nThe stand-in runs in its own process: the memory figures are this process's alone.\n");
    std::printf("Snapshot of %d items and %d movements: %.1f MB\n", kItems, kMovements, g_document.size() / 1048576.0);
    std::printf("Export:  %.1f s   aim <= 60 s;   peak memory growth %.1f MB (%.2f x the document)   aim <= 1.5 x\n",
                g_exportSeconds, g_exportGrowth / 1048576.0, benchBackupTimes(g_exportGrowth, g_document.size()));
    std::printf("Restore: %.1f s   aim <= 120 s;  peak memory growth %.1f MB (%.2f x the document)   aim <= 1.5 x\n",
                g_restoreSeconds, g_restoreGrowth / 1048576.0, benchBackupTimes(g_restoreGrowth, g_document.size()));
    for (const HostileFigure& h : g_hostile)
        std::printf("Hostile, %s (%.0f MB): refused in %.1f s; peak memory growth %.1f MB (%.2f x the document)   "
                    "aim <= 1.5 x\n    %s\n",
                    h.name, h.bytes / 1048576.0, h.seconds, h.growth / 1048576.0, benchBackupTimes(h.growth, h.bytes),
                    qPrintable(h.refusal));
    return 0;
}
