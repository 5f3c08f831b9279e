// An offline checkout of a 20-line sale: its 20 stock movements, the receipt and the outbox
// entry, written as one transaction into the local database file (write-ahead log, as the app
// runs it). Aim: under 10 ms a sale.

#include "data/checkout_line.h"
#include "data/connectivity_service.h"
#include "data/local_db.h"
#include "data/offline_writes.h"
#include "data/outbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Times 200 offline sales in a row, each built by sale() outside the timed part and then awaited
// through OfflineWrites::checkout. All of them go into one temporary database, so later sales are
// written on top of the earlier ones. main must set the database path, the shop id and the offline
// switch before the benchmark runs, and reads the global figures afterwards.
constexpr int kLines = 20;
double g_bestMs = std::numeric_limits<double>::max();
double g_totalMs = 0;
qint64 g_sales = 0;

OfflineWrites::CheckoutInput sale(int n)
{
    OfflineWrites::CheckoutInput s;
    s.receiptNo = QStringLiteral("B-%1").arg(n);
    s.paymentType = QStringLiteral("CASH");
    s.tender = QStringLiteral("CASH");
    s.customerName = QStringLiteral("Walk-in");
    s.createdAt = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kLines; ++i) {
        CheckoutLine line;
        // Padded to 12 digits to keep the UUID shape: i = 0 ends in 000000000001. Every sale uses
        // the same 20 items.
        line.itemId = QStringLiteral("00000000-0000-4000-8000-%1").arg(i + 1, 12, 10, QLatin1Char('0'));
        line.name = QStringLiteral("ပစ္စည်း %1").arg(i);
        line.brand = QStringLiteral("Brand");
        line.qty = 1 + i % 3;
        line.salePrice = 1500 + 10 * i;
        // For i = 4 the quantity is 2 and the price 1540, so the line comes to 3080.
        line.lineTotal = line.qty * line.salePrice;
        line.unitCost = 1100;
        s.subtotal += line.lineTotal;
        s.lines << line;
    }
    // No discount and nothing left owing.
    s.total = s.subtotal;
    s.amountPaid = s.total;
    return s;
}

void BM_OfflineCheckout20Lines(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OfflineWrites::CheckoutInput input = sale(n++);
        QElapsedTimer timer;
        // Started before ResumeTiming and read after PauseTiming, so this figure also holds the
        // small cost of those two calls.
        timer.start();
        state.ResumeTiming();
        const WriteResult result = QCoro::waitFor(OfflineWrites::checkout(std::move(input)));
        state.PauseTiming();
        const double ms = timer.nsecsElapsed() / 1e6;
        g_bestMs = std::min(g_bestMs, ms);
        g_totalMs += ms;
        ++g_sales;
        if (!result.queued)
            state.SkipWithError("the sale was not queued");
        // The next round opens with PauseTiming, which needs a running timer.
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_OfflineCheckout20Lines)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    LocalDb::instance().setPath(dir.filePath(LocalDb::kFileName));
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"));
    ConnectivityService::setWorkOffline(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Without this test, a run that filtered the benchmark out would divide by zero.
    if (g_sales > 0) {
        std::printf("\nOffline checkout of a %d-line sale (rows and outbox entry, one transaction):\n"
                    "  mean %.2f ms, best %.2f ms over %lld sales (aim: under 10 ms); %d queued\n",
                    kLines, g_totalMs / g_sales, g_bestMs, static_cast<long long>(g_sales), Outbox::pendingCount().value());
    }
    // Closed while dir still exists, since dir deletes the file when main returns.
    LocalDb::instance().close();
    return 0;
}
