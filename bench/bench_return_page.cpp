// The return page's load from the stand-in over a window of 10,000 sale lines (checkouts of 5
// lines share one time) and 2,000 returns against them, read in pages of 1000 on an order that
// ends on the id: the sales with their items, the window's returns, the quantities already
// returned and the returned items. Aim: under 2 s.

#include "bench_stand_in.h"

#include "data/connectivity_service.h"
#include "dev_backend.h"
#include "features/returns/return_window_reader.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kItems = 500;
constexpr int kSales = 10000;
constexpr int kReturns = 2000;

double g_bestMs = std::numeric_limits<double>::max();
qsizetype g_sales = 0;
qsizetype g_returns = 0;

void seed(BenchStandIn& s)
{
    QJsonArray items;
    QList<QString> ids;
    for (int i = 0; i < kItems; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ids << id;
        items.append(QJsonObject{{"id", id}, {"name_mm", QStringLiteral("Item %1").arg(i)},
                                 {"category", QStringLiteral("Category %1").arg(i % 20)}, {"sale_price", 1500}});
    }
    QJsonArray sales;
    QList<QString> saleIds;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-20);
    for (int i = 0; i < kSales; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        saleIds << id;
        sales.append(QJsonObject{{"id", id}, {"item_id", ids[(qint64(i) * 7919) % kItems]}, {"direction", "OUT"},
                                 {"reason", "SALE"}, {"qty", 2 + i % 5}, {"unit_price", 1500},
                                 {"line_total", 1500 * (2 + i % 5)}, {"payment_type", i % 4 ? "CASH" : "CREDIT"},
                                 {"is_reversed", false}, {"moved_at", start.addSecs((i / 5) * 120).toString(Qt::ISODateWithMs)}});
    }
    QJsonArray returns;
    for (int i = 0; i < kReturns; ++i) {
        const QJsonObject sale = sales[(i * 5) % kSales].toObject();
        returns.append(QJsonObject{{"sale_movement_id", sale.value(QStringLiteral("id"))},
                                   {"item_id", sale.value(QStringLiteral("item_id"))}, {"qty", 1}, {"refund_amount", 1500},
                                   {"payment_type", sale.value(QStringLiteral("payment_type"))},
                                   {"returned_at", start.addSecs(i * 600 + 60).toString(Qt::ISODateWithMs)}});
    }
    s.backend.insertRows(s.shop, QStringLiteral("items"), items);
    s.backend.insertRows(s.shop, QStringLiteral("stock_movements"), sales);
    s.backend.insertRows(s.shop, QStringLiteral("sales_returns"), returns);
}

void BM_ReturnPageLoad(benchmark::State& state)
{
    ConnectivityService::setWorkOffline(false);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ReturnWindow window = QCoro::waitFor(ReturnWindowReader::read(DateRange{today.addDays(-30), today}));
        g_bestMs = std::min(g_bestMs, timer.nsecsElapsed() / 1e6);
        g_sales = window.sales.size();
        g_returns = window.returns.size();
        if (g_sales != kSales || g_returns != kReturns || window.itemsById.isEmpty())
            state.SkipWithError("not every sale line and return of the window");
    }
}

}  // namespace

BENCHMARK(BM_ReturnPageLoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, seed, [] {
        std::printf("return page load from the stand-in, paged by 1000:\n");
        std::printf("  %lld sale lines and %lld returns: %.1f ms (aim 2000 ms)\n", static_cast<long long>(g_sales),
                    static_cast<long long>(g_returns), g_bestMs);
    });
}
