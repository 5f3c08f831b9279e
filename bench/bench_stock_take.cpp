// A stock take on the local stand-in backend, over a loopback socket: a count of 5,000 lines,
// each dated at its count's time (p_counted_at), in a shop of 5,000 items with 10 movements each
// (50,000 movements), then a cash sale of 5 lines dated before that count, which settles the
// count's lines of its items again. Aim: the count in about 2 s, the sale in the time of a sale in
// a small shop.

#include "bench_machine_load.h"
#include "bench_stand_in.h"
#include "dev_backend.h"
#include "platform/backend/backend_client.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kItems = 5000;
constexpr int kMovementsPerItem = 10;
constexpr int kSaleLines = 5;

QJsonArray g_items;
double g_countMs = std::numeric_limits<double>::max();
double g_saleMs = std::numeric_limits<double>::max();

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QJsonValue call(const QString& fn, QJsonObject args)
{
    args.insert(QStringLiteral("p_client_op_id"), newId());
    return QCoro::waitFor(BackendClient::shared()->rpc(fn, args));
}

void BM_StockTakeOf5000Lines(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        QJsonArray lines;
        for (const QJsonValue& item : std::as_const(g_items))
            lines.append(QJsonObject{{"item_id", item[QStringLiteral("id")]}, {"counted_qty", 20 + round}});
        const QString at = QStringLiteral("2026-03-0%1T08:00:00Z").arg(round + 1);
        ++round;
        QElapsedTimer timer;
        timer.start();
        const QJsonValue answer = call(QStringLiteral("apply_stock_take_v1"),
                                       {{"p_stock_take_id", newId()}, {"p_lines", lines}, {"p_counted_at", at}});
        g_countMs = std::min(g_countMs, timer.nsecsElapsed() / 1e6);
        if (answer[QStringLiteral("lines_counted")].toInt() != kItems) {
            state.SkipWithError("the count did not take every line");
            return;
        }
    }
}
BENCHMARK(BM_StockTakeOf5000Lines)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A sale dated before the counts: each of its lines settles its item's counts again.
void BM_SaleBeforeTheCounts(benchmark::State& state)
{
    for (auto _ : state) {
        QJsonArray lines;
        for (int i = 0; i < kSaleLines; ++i)
            lines.append(QJsonObject{{"item_id", g_items.at(i)[QStringLiteral("id")]}, {"name", "Item"}, {"qty", 1},
                                     {"sale_price", 100}, {"line_total", 100}});
        QElapsedTimer timer;
        timer.start();
        call(QStringLiteral("checkout_v1"),
             {{"p_payload", QJsonObject{{"payment_type", "CASH"}, {"lines", lines}, {"subtotal", 100 * kSaleLines},
                                        {"total", 100 * kSaleLines}, {"amount_paid", 0}, {"created_at", "2026-02-28T12:00:00Z"}}}});
        g_saleMs = std::min(g_saleMs, timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_SaleBeforeTheCounts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(
        argc, argv,
        [](BenchStandIn& standIn) {
            QJsonArray movements;
            for (int i = 0; i < kItems; ++i) {
                const QString id = newId();
                g_items.append(QJsonObject{{"id", id}, {"name_mm", QStringLiteral("Item %1").arg(i)}, {"sale_price", 100}});
                for (int m = 0; m < kMovementsPerItem; ++m) {
                    const bool in = m % 3 == 0;
                    movements.append(QJsonObject{{"item_id", id}, {"direction", in ? "IN" : "OUT"}, {"qty", in ? 10 : 1},
                                                 {"reason", in ? "PURCHASE" : "SALE"},
                                                 {"moved_at", QStringLiteral("2026-02-01T%1:00:00Z").arg(8 + m, 2, 10, QLatin1Char('0'))}});
                }
            }
            standIn.backend.insertRows(standIn.shop, QStringLiteral("items"), g_items);
            standIn.backend.insertRows(standIn.shop, QStringLiteral("stock_movements"), movements);
        },
        [] {
            const double load = BenchMachineLoad::loadAverage();
            if (g_countMs < std::numeric_limits<double>::max())
                std::printf("\nstock take of %d lines in a shop of %d movements: %.0f ms   aim about 2000 ms (load %.2f)\n",
                            kItems, kItems * kMovementsPerItem, g_countMs, load);
            if (g_saleMs < std::numeric_limits<double>::max())
                std::printf("sale of %d lines dated before those counts: %.0f ms (load %.2f)\n", kSaleLines, g_saleMs, load);
        });
}
