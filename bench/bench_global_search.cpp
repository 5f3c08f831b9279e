// Global search over 160,000 rows: 50,000 items, 10,000 customers and 100,000 receipts.
// - One keystroke's match over all three kinds (keys built once per load). Aim: at most 20 ms.
// - Opening against the stand-in: the three reads together, whole, in pages of 1000, and the keys
//   built. Aim: at most 15 s.
// - Opening from the local copy (working offline). Aim: at most 4 s.

#include "bench_stand_in.h"
#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "dev_backend.h"
#include "features/home/global_search_page.h"
#include "ground/iso_time.h"
#include "shop/search/global_search_index.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

constexpr int kItems = 50000;
constexpr int kCustomers = 10000;
constexpr int kReceipts = 100000;

QString g_shop;
Rows g_items, g_customers, g_receipts;
double g_keyBestMs = std::numeric_limits<double>::max();
double g_openRemoteBestMs = std::numeric_limits<double>::max();
double g_openLocalBestMs = std::numeric_limits<double>::max();
// Held outside the benchmark so that the directory, and the database in it, outlive a single call.
std::unique_ptr<QTemporaryDir> g_dir;

// Shared by the keystroke and opening benchmarks, so both work on an index built the same way.
// Building it is part of the opening time but not of the keystroke time.
GlobalSearchIndex indexOf(const GlobalSearchPage::Read& read)
{
    GlobalSearchIndex index;
    index.setItems(read.items);
    index.setCustomers(read.customers);
    index.setReceipts(read.receipts);
    return index;
}

void BM_GlobalSearchKeystroke(benchmark::State& state)
{
    const GlobalSearchIndex index = indexOf(GlobalSearchPage::Read{g_items, g_customers, g_receipts});
    // The strings echo the seeded data: receipt numbers start with "R-", item names with "Tea",
    // and all 10,000 phones with "09-4", which makes for broad as well as narrow matches.
    const QStringList typed{QStringLiteral("r"), QStringLiteral("r-1"), QStringLiteral("r-12"), QStringLiteral("tea 4"),
                            QStringLiteral("09-4"), QStringLiteral("ko")};
    int at = 0;
    for (auto _ : state) {
        // Thirty iterations go through the six strings five times. The query is prepared before
        // the timer starts, so g_keyBestMs covers matching alone, while the library's own figure
        // includes this step too.
        const QString query = GlobalSearchIndex::queryOf(typed[at++ % typed.size()]);
        QElapsedTimer timer;
        timer.start();
        qsizetype found = 0;
        for (const auto kind : {GlobalSearchIndex::Kind::items, GlobalSearchIndex::Kind::customers, GlobalSearchIndex::Kind::receipts})
            found += index.match(kind, query).found;
        g_keyBestMs = std::min(g_keyBestMs, timer.nsecsElapsed() / 1e6);
        // Uses the sum, so the compiler cannot drop the matching as dead work.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_GlobalSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// Times one opening, from the first read to the finished index, and lowers the caller's best
// figure. The caller must have set the offline switch already, since that decides where the rows
// come from.
void openOnce(benchmark::State& state, double& best)
{
    QElapsedTimer timer;
    timer.start();
    const GlobalSearchPage::Read read = QCoro::waitFor(GlobalSearchPage::readRows(true, true, true));
    const GlobalSearchIndex index = indexOf(read);
    best = std::min(best, timer.nsecsElapsed() / 1e6);
    // Checked after the time is taken. A read that stopped after its first pages would look fast,
    // so every list must have its full seeded count.
    if (index.rows(GlobalSearchIndex::Kind::items).size() != kItems ||
        index.rows(GlobalSearchIndex::Kind::customers).size() != kCustomers ||
        index.rows(GlobalSearchIndex::Kind::receipts).size() != kReceipts)
        state.SkipWithError("a list was not read whole");
}

void BM_GlobalSearchOpenStandIn(benchmark::State& state)
{
    // Set here as well as restored by the local benchmark, so this one reads from the backend
    // whichever benchmarks ran before it.
    ConnectivityService::setWorkOffline(false);
    ConnectivityService::reportSuccess();
    for (auto _ : state)
        openOnce(state, g_openRemoteBestMs);
}
BENCHMARK(BM_GlobalSearchOpenStandIn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GlobalSearchOpenLocal(benchmark::State& state)
{
    // Fills the database on the first call only and outside the timed loop. The path comes first
    // so that the writes land in the temporary directory; the rows are staged table by table and
    // then applied together.
    if (!g_dir) {
        g_dir = std::make_unique<QTemporaryDir>();
        LocalDb::instance().setPath(g_dir->filePath(QStringLiteral("bench_search.db")));
        LocalDb::instance().setMeta(QStringLiteral("shop_id"), g_shop);
        LocalDb::instance().stagePulledRows(QStringLiteral("items"), g_items);
        LocalDb::instance().stagePulledRows(QStringLiteral("customers"), g_customers);
        LocalDb::instance().stagePulledRows(QStringLiteral("sales_receipts"), g_receipts);
        LocalDb::instance().applyStagedPull({QStringLiteral("items"), QStringLiteral("customers"), QStringLiteral("sales_receipts")});
        // Gives Db the runner for local queries, which the offline openings below depend on.
        Db::setLocalRunner(localQueryRunner());
    }
    ConnectivityService::setWorkOffline(true);
    for (auto _ : state)
        openOnce(state, g_openLocalBestMs);
    // The switch is shared by the whole process, so it is put back for whatever runs next.
    ConnectivityService::setWorkOffline(false);
}
BENCHMARK(BM_GlobalSearchOpenLocal)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        g_shop = standIn.shop;
        const QString now = IsoTime::format(QDateTime::currentDateTime());
        QJsonArray items;
        for (int i = 0; i < kItems; ++i) {
            // Items carry their own id and shop_id, so one object can serve both the backend and
            // the local copy. The barcode pads i to eight digits: 42 gives 88500000042.
            const QJsonObject o{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"shop_id", g_shop},
                                {"name_mm", QStringLiteral("Tea %1").arg(i)}, {"brand", i % 7 ? "Lotus" : "Koko"},
                                {"barcode", QStringLiteral("885%1").arg(i, 8, 10, QLatin1Char('0'))}, {"category", "Drinks"},
                                {"sub_category", "Hot"}, {"note", QString()}, {"is_deleted", false}, {"updated_at", now}};
            items.append(o);
            g_items << o;
        }
        standIn.backend.insertRows(g_shop, QStringLiteral("items"), items);
        QJsonArray customers;
        for (int i = 0; i < kCustomers; ++i)
            customers.append(QJsonObject{{"name", QStringLiteral("Customer %1").arg(i)},
                                         {"phone", QStringLiteral("09-4%1").arg(i, 7, 10, QLatin1Char('0'))}, {"debt", i % 3 * 1000}});
        standIn.backend.insertRows(g_shop, QStringLiteral("customers"), customers);
        // Customers are inserted without an id, so the local list is read back from the backend
        // and both sources hold the same rows.
        for (const QJsonValue v : standIn.backend.rows(QStringLiteral("customers"), g_shop))
            g_customers << v.toObject();
        QJsonArray receipts;
        // One receipt every 300 seconds makes 288 a day. The last, i = 99999, falls about 347 days
        // after the base, so none lies in the future, and i * 300 stays near 30 million, well
        // inside an int.
        const QDateTime base = QDate::currentDate().addDays(-365).startOfDay();
        for (int i = 0; i < kReceipts; ++i) {
            // Only every fifth receipt names a customer; the others hold a null there, so the
            // index is built from both kinds.
            const QJsonObject o{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"shop_id", g_shop},
                                {"receipt_no", QStringLiteral("R-%1").arg(i)}, {"customer_name", i % 5 ? QJsonValue() : QJsonValue("Ko Ko")},
                                {"payment_type", "CASH"}, {"total", 1000 + i % 500}, {"created_at", IsoTime::format(base.addSecs(i * 300))},
                                {"updated_at", now}};
            receipts.append(o);
            g_receipts << o;
        }
        standIn.backend.insertRows(g_shop, QStringLiteral("sales_receipts"), receipts);
    }, [] {
        std::printf("\nGlobal search over %d rows: one keystroke's match best %.2f ms   aim <= 20 ms\n", kItems + kCustomers + kReceipts,
                    g_keyBestMs);
        std::printf("Opening against the stand-in: %.0f ms   aim <= 15000 ms\n", g_openRemoteBestMs);
        std::printf("Opening from the local copy: best %.0f ms   aim <= 4000 ms\n", g_openLocalBestMs);
    });
}
