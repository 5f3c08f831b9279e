// The dashboard over a year of a busy shop: 100,000 receipts of about 250,000 sale lines, 5,000
// returns, 5,000 items, 2,000 customers and 300 suppliers (the receipts themselves are not
// read by the dashboard and are not seeded). One pass on the local copy (the same rows, pulled)
// and one against the stand-in, each reading the span that holds every window once, a week at a
// time, and splitting it in memory; and the pure computation of the figures alone.
// Aims: local pass 1.5 s, computation 100 ms, pass against the stand-in 10 s. Peak memory of
// the process is printed at the end.

#include "bench_stand_in.h"
#include "dev_backend.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "ground/iso_time.h"
#include "shop/dashboard/dashboard_figures.h"
#include "shop/dashboard/dashboard_stats_service.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// The line pattern repeats 1, 4, 3, 2 over each four receipts, so 100,000 receipts give 250,000
// sale lines.
constexpr int kReceipts = 100000;
constexpr int kItems = 5000;
constexpr int kCustomers = 2000;
constexpr int kSuppliers = 300;
constexpr int kReturns = 5000;

// Best times in milliseconds, starting at the largest double so that the first measurement
// replaces it.
double g_localMs = std::numeric_limits<double>::max();
double g_serverMs = std::numeric_limits<double>::max();
double g_computeMs = std::numeric_limits<double>::max();
int g_saleLines = 0;
// Points at a folder owned by main, which sets it before seeding starts.
QTemporaryDir* g_dir = nullptr;

QString benchDashId(const char* kind, int n)
{
    return QUuid::createUuidV5(QUuid(QStringLiteral("6f1d2c3b-4a59-4e68-9f70-8a1b2c3d4e5f")),
                               QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(n))
        .toString(QUuid::WithoutBraces);
}

struct BenchDashData {
    QJsonArray items, customers, suppliers, movements, returns, expenses;
};

BenchDashData makeYear()
{
    BenchDashData d;
    // Mixes in the special cases: every seventh item has a null alert_qty, the others 0 to 19, and
    // every 97th item is deleted.
    for (int i = 0; i < kItems; ++i)
        d.items.append(QJsonObject{{"id", benchDashId("item", i)}, {"name_mm", QStringLiteral("Item %1").arg(i)},
                                   {"purchase_price", 100 + i % 900}, {"alert_qty", i % 7 == 0 ? QJsonValue() : QJsonValue(i % 20)},
                                   {"is_deleted", i % 97 == 0}});
    for (int i = 1; i <= kCustomers; ++i)
        d.customers.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Customer %1").arg(i)}});
    // Debts run from 0 to 12000; every thirteenth supplier is owed nothing.
    for (int i = 1; i <= kSuppliers; ++i)
        d.suppliers.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Supplier %1").arg(i)}, {"debt", 1000 * (i % 13)}});
    // Stock received a year and a day ago.
    const QDateTime now = QDateTime::currentDateTime();
    // 400 units cover the year's sales: each item appears on 50 sale lines of 1 to 3 units, at
    // most 150. The date lies before the oldest sale, so stock comes in before it goes out.
    for (int i = 0; i < kItems; ++i)
        d.movements.append(QJsonObject{{"id", benchDashId("in", i)}, {"item_id", benchDashId("item", i)}, {"direction", "IN"},
                                       {"reason", "PURCHASE"}, {"qty", 400}, {"moved_at", IsoTime::format(now.addDays(-366))}});
    // 100,000 receipts over the last 365 days, one to four lines each (about 250,000 lines).
    int line = 0;
    for (int r = 0; r < kReceipts; ++r) {
        // Receipts run backwards from a minute ago, about 315 seconds apart; r = 1 lies 315 + 60 =
        // 375 seconds back. The qint64 is needed because r * 365 * 86400 reaches about 3.15e12,
        // far beyond an int. The oldest still falls inside the 365 days.
        const QDateTime at = now.addSecs(-qint64(r) * 365 * 86400 / kReceipts - 60);
        const int lines = 1 + (r * 7) % 4;
        // Every fifth receipt has a customer, the rest null. The modulo keeps the id between 1 and
        // 2,000, matching the seeded customers.
        const QJsonValue customer = r % 5 == 0 ? QJsonValue(1 + r % kCustomers) : QJsonValue();
        for (int l = 0; l < lines; ++l, ++line) {
            const int qty = 1 + (line % 3);
            // The amounts agree with each other: profit is (1500 - 1100) * qty. As 31 and 5,000
            // share no factor, any 5,000 lines in a row touch each item once. One line in a
            // thousand is marked reversed.
            d.movements.append(QJsonObject{{"id", benchDashId("sale", line)}, {"item_id", benchDashId("item", (line * 31) % kItems)},
                                           {"direction", "OUT"}, {"reason", "SALE"}, {"qty", qty}, {"unit_price", 1500},
                                           {"cost_price", 1100}, {"line_total", 1500 * qty}, {"profit_amount", 400 * qty},
                                           {"moved_at", IsoTime::format(at)}, {"customer_id", customer},
                                           {"is_reversed", line % 1000 == 0}});
        }
    }
    g_saleLines = line;
    for (int i = 0; i < kReturns; ++i) {
        // The largest product is 4999 * 47 = 234953, below the 250,000 lines, so each return names
        // a different sale line. The item is worked out with the same formula as in the sale loop,
        // and the two must stay in step.
        const int sale = (i * 47) % line;
        d.returns.append(QJsonObject{{"id", i + 1}, {"sale_movement_id", benchDashId("sale", sale)},
                                     {"item_id", benchDashId("item", (sale * 31) % kItems)}, {"qty", 1}, {"refund_amount", 1500},
                                     {"returned_at", IsoTime::format(now.addSecs(-qint64(i) * 365 * 86400 / kReturns))},
                                     {"customer_id", QJsonValue()}});
    }
    // Ten expenses of 100 fall on today and on each of the three days before.
    for (int i = 0; i < 40; ++i)
        d.expenses.append(QJsonObject{{"id", i + 1}, {"title", "x"}, {"amount", 100},
                                      {"expense_date", now.date().addDays(-(i % 4)).toString(Qt::ISODate)}});
    return d;
}

void benchDashLocalCopy(const QString& shop, const BenchDashData& d)
{
    LocalDb& db = LocalDb::instance();
    db.setPath(g_dir->filePath(LocalDb::kFileName));
    db.setMeta(QStringLiteral("shop_id"), shop);
    // Adds the two columns that makeYear leaves out, then stages and applies one table at a time.
    const auto put = [&](const char* table, const QJsonArray& rows) {
        Rows list;
        list.reserve(rows.size());
        for (const QJsonValue& v : rows) {
            QJsonObject o = v.toObject();
            o.insert(QStringLiteral("shop_id"), shop);
            o.insert(QStringLiteral("updated_at"), IsoTime::now());
            list << o;
        }
        db.stagePulledRows(QString::fromLatin1(table), list);
        db.applyStagedPull({QString::fromLatin1(table)});
    };
    put("items", d.items);
    put("customers", d.customers);
    put("suppliers", d.suppliers);
    put("stock_movements", d.movements);
    put("sales_returns", d.returns);
    put("expenses", d.expenses);
}

// Blocks until the whole pass is done, so the callers time reading and computing together.
DashboardStats benchDashPass(bool preferLocal)
{
    const DashboardStatsService service(preferLocal);
    return QCoro::waitFor(service.loadStats());
}

void BM_DashboardLocalPass(benchmark::State& state)
{
    ConnectivityService::setWorkOffline(true);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DashboardStats s = benchDashPass(true);
        g_localMs = std::min(g_localMs, timer.nsecsElapsed() / 1e6);
        // An empty result would be very fast, so a pass without recent revenue or a best month is
        // reported as an error instead of a good time.
        if (s.rev7d <= 0 || s.bestMonth.isEmpty())
            state.SkipWithError("the local pass found no sales");
        benchmark::DoNotOptimize(s);
    }
}

// Reads the rows once, outside the loop, so that only the calculation is timed. The same windows
// must go to readRows and compute, or the rows would not match the spans being summed.
void BM_DashboardCompute(benchmark::State& state)
{
    ConnectivityService::setWorkOffline(true);
    const DashboardWindows windows = DashboardWindows::at(QDateTime::currentDateTime(), 1);
    const DashboardStatsService service(true);
    const DashboardRows rows = QCoro::waitFor(service.readRows(windows));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DashboardStats s = DashboardFigures::compute(windows, rows);
        g_computeMs = std::min(g_computeMs, timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(s);
    }
}

void BM_DashboardServerPass(benchmark::State& state)
{
    // The benchmarks registered earlier leave offline mode on, so it has to be switched off before
    // this pass.
    ConnectivityService::setWorkOffline(false);
    ConnectivityService::reportSuccess();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DashboardStats s = benchDashPass(false);
        g_serverMs = std::min(g_serverMs, timer.nsecsElapsed() / 1e6);
        // Customers appear on a fifth of the receipts, so an empty topCustomers means that rows or
        // names did not arrive.
        if (s.rev7d <= 0 || s.topCustomers.isEmpty())
            state.SkipWithError("the server pass found no sales");
        benchmark::DoNotOptimize(s);
    }
}

// The system keeps this as a high-water mark since the process started, so it includes seeding as
// well as the passes. Returns 0 where getrusage is not available.
double benchDashPeakMb()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
#else
    return 0;
#endif
}

}  // namespace

// Few fixed iterations, as one pass over the year is long; wall time is reported so that waiting
// counts.
BENCHMARK(BM_DashboardLocalPass)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DashboardCompute)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DashboardServerPass)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Declared before the run so that the folder outlives every benchmark; its destructor deletes
    // the folder when main returns.
    QTemporaryDir dir;
    g_dir = &dir;
    const int rc = BenchStandIn::run(
        argc, argv,
        [](BenchStandIn& standIn) {
            // The year is built once and feeds both targets, so the two passes differ in where
            // they read and not in their data. The arrays are released when seeding ends.
            const BenchDashData d = makeYear();
            standIn.backend.insertRows(standIn.shop, QStringLiteral("items"), d.items);
            standIn.backend.insertRows(standIn.shop, QStringLiteral("customers"), d.customers);
            standIn.backend.insertRows(standIn.shop, QStringLiteral("suppliers"), d.suppliers);
            standIn.backend.insertRows(standIn.shop, QStringLiteral("stock_movements"), d.movements);
            standIn.backend.insertRows(standIn.shop, QStringLiteral("sales_returns"), d.returns);
            standIn.backend.insertRows(standIn.shop, QStringLiteral("expenses"), d.expenses);
            benchDashLocalCopy(standIn.shop, d);
            Db::setLocalRunner(localQueryRunner());
        },
        [] {
            std::printf("\nDashboard over %d receipts (%d sale lines), %d returns, %d items, %d customers, %d suppliers:\n",
                        kReceipts, g_saleLines, kReturns, kItems, kCustomers, kSuppliers);
            std::printf("  local pass:           best %.0f ms (aim: under 1500 ms)\n", g_localMs);
            std::printf("  computation alone:    best %.1f ms (aim: under 100 ms)\n", g_computeMs);
            std::printf("  pass on the stand-in: best %.0f ms (aim: under 10000 ms)\n", g_serverMs);
            std::printf("  peak memory of the process: %.0f MB\n", benchDashPeakMb());
        });
    // Closes the database while its folder still exists, since dir is destroyed only after the
    // return.
    LocalDb::instance().close();
    return rc;
}
