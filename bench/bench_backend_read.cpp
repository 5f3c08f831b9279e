// Reads 100,000 rows through the backend client from the local stand-in backend, in pages of
// 1000 over a loopback socket, and prints the rows per second. Aim: at least 25,000 rows/s.
// Twice: named columns of customers by offset, and every column of items in the pull's keyset
// pages (select=*, after the last row's change stamp and key), as the sync engine reads them.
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
double g_bestPullRate = 0;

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

// Pages through the items as the pull does: every column, in (updated_at, id) order, each page
// after the last row of the one before.
QCoro::Task<int> readAllAsPulled(BackendClient* client)
{
    int total = 0;
    QString stamp;
    QString key;
    for (;;) {
        BackendClient::Params params{{QStringLiteral("select"), QStringLiteral("*")}};
        if (!key.isEmpty())
            params.append({QStringLiteral("or"),
                           QStringLiteral("(updated_at.gt.\"%1\",and(updated_at.eq.\"%1\",id.gt.\"%2\"))").arg(stamp, key)});
        params.append({QStringLiteral("order"), QStringLiteral("updated_at.asc,id.asc")});
        params.append({QStringLiteral("limit"), QString::number(kPage)});
        const QString table = QStringLiteral("items_readable");
        const QJsonArray page = (co_await client->restGet(table, params)).toArray();
        total += int(page.size());
        if (page.size() < kPage)
            break;
        const QJsonObject last = page.last().toObject();
        stamp = last.value(QStringLiteral("updated_at")).toString();
        key = last.value(QStringLiteral("id")).toString();
    }
    co_return total;
}

void timedReads(benchmark::State& state, double* bestRate, QCoro::Task<int> (*read)(BackendClient*))
{
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int n = QCoro::waitFor(read(g_client));
        *bestRate = std::max(*bestRate, n / (timer.nsecsElapsed() / 1e9));
        if (n != kRows) {
            state.SkipWithError("the stand-in answered a different number of rows");
            return;
        }
        rows += n;
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(rows);
}

void BM_ReadRowsInPages(benchmark::State& state) { timedReads(state, &g_bestRate, readAll); }
BENCHMARK(BM_ReadRowsInPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadItemsAsPulled(benchmark::State& state) { timedReads(state, &g_bestPullRate, readAllAsPulled); }
BENCHMARK(BM_ReadItemsAsPulled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
        // The items of the sync benchmark.
        QJsonArray items;
        for (int i = 1; i <= kRows; ++i) {
            items.append(QJsonObject{{"name_mm", QStringLiteral("Item %1").arg(i)},
                                     {"barcode", QStringLiteral("885%1").arg(i, 9, 10, QLatin1Char('0'))},
                                     {"category", i % 2 ? "Drinks" : "Snacks"},
                                     {"sale_price", (i % 97) * 250},
                                     {"is_deleted", false},
                                     {"is_active", true}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("items"), items);
        g_backend = &standIn.backend;
        g_client = &standIn.client;
    }, [] {
        std::printf("\nBest of runs, %d rows in pages of %d:\n", kRows, kPage);
        if (g_bestRate > 0)
            std::printf("  named columns by offset:          %9.0f rows/s   aim >= 25,000\n", g_bestRate);
        if (g_bestPullRate > 0)
            std::printf("  every column, the pull's pages:   %9.0f rows/s   aim >= 25,000\n", g_bestPullRate);
    });
}
