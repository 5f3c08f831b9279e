// Reads 100,000 rows through the backend client from the local stand-in backend, in pages of
// 1000 over a loopback socket, and prints the rows per second. Aim: at least 25,000 rows/s.
#include "bench_stand_in.h"
#include "dev_backend.h"
#include "platform/backend/backend_client.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr int kRows = 100000;
constexpr int kPage = 1000;

DevBackend* g_backend = nullptr;
BackendClient* g_client = nullptr;
double g_bestRate = 0;

// Pages through the whole table by id until a page comes back short.
QCoro::Task<int> readAll(BackendClient* client)
{
    int total = 0;
    for (int offset = 0;; offset += kPage) {
        const BackendClient::Params params{
            {QStringLiteral("select"), QStringLiteral("id,name,phone,debt,customer_type,is_deleted,updated_at")},
            {QStringLiteral("order"), QStringLiteral("id.asc.nullslast")},
            {QStringLiteral("offset"), QString::number(offset)},
            {QStringLiteral("limit"), QString::number(kPage)}};
        const QString table = QStringLiteral("customers");
        const QJsonValue page = co_await client->restGet(table, params);
        const qsizetype n = page.toArray().size();
        total += int(n);
        if (n < kPage)
            break;
    }
    co_return total;
}

void BM_ReadRowsInPages(benchmark::State& state)
{
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int n = QCoro::waitFor(readAll(g_client));
        g_bestRate = std::max(g_bestRate, n / (timer.nsecsElapsed() / 1e9));
        if (n != kRows) {
            state.SkipWithError("the stand-in answered a different number of rows");
            return;
        }
        rows += n;
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ReadRowsInPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        QJsonArray rows;
        for (int i = 1; i <= kRows; ++i) {
            rows.append(QJsonObject{{"id", i},
                                    {"name", QStringLiteral("Customer %1").arg(i)},
                                    {"phone", QStringLiteral("09%1").arg(i, 7, 10, QLatin1Char('0'))},
                                    {"debt", (i % 97) * 250},
                                    {"customer_type", i % 3 ? "regular" : "wholesale"},
                                    {"is_deleted", false}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("customers"), rows);
        g_backend = &standIn.backend;
        g_client = &standIn.client;
    }, [] {
        if (g_bestRate > 0)
            std::printf("\nBest of runs, %d rows in pages of %d: %.0f rows/s   aim >= 25,000\n", kRows, kPage, g_bestRate);
    });
}
