// The sync engine against the local stand-in backend over a loopback socket: the first pull of
// 100,000 item rows into an empty mirror, and the push of 1,000 queued writes. Prints rows
// (or writes) per second.
#include "bench_stand_in.h"
#include "dev_backend.h"
#include "data/local_db.h"
#include "data/outbox.h"
#include "data/sqlite_transaction.h"
#include "data/sync_engine.h"
#include "platform/backend/backend_client.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <exception>
#include <memory>

namespace {

constexpr int kItems = 100000;
constexpr int kWrites = 1000;

QString g_shop;

QCoro::Task<int> pullOnce()
{
    co_await SyncEngine::_pull();
    co_return 0;
}

// A fresh, empty local database for the shop.
std::unique_ptr<QTemporaryDir> freshMirror()
{
    auto dir = std::make_unique<QTemporaryDir>();
    LocalDb::instance().setPath(dir->filePath(QStringLiteral("bench.db")));
    LocalDb::instance().init();
    LocalDb::instance().setMeta(QStringLiteral("shop_id"), g_shop);
    return dir;
}

qint64 itemCount()
{
    const SqlValue n = LocalDb::instance()._database().scalar(QStringLiteral("SELECT COUNT(*) FROM items"));
    return std::holds_alternative<qint64>(n) ? std::get<qint64>(n) : 0;
}

void BM_InitialPullOfItems(benchmark::State& state)
{
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = freshMirror();
        state.ResumeTiming();
        QCoro::waitFor(pullOnce());
        state.PauseTiming();
        const qint64 n = itemCount();
        LocalDb::instance().close();
        state.ResumeTiming();
        if (n != kItems) {
            state.SkipWithError("the mirror did not receive every item");
            return;
        }
        rows += n;
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_InitialPullOfItems)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PushQueuedWrites(benchmark::State& state)
{
    qint64 writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = freshMirror();
        {
            SqliteTransaction tx(LocalDb::instance()._database());
            for (int i = 0; i < kWrites; ++i)
                Outbox::enqueue(OutboxKind::expense, {}, false, Outbox::newOpId(),
                                QJsonObject{{"p_title", QStringLiteral("bench %1").arg(i)}, {"p_amount", i}}, g_shop);
            tx.commit();
        }
        state.ResumeTiming();
        const int sent = QCoro::waitFor(SyncEngine::_push());
        state.PauseTiming();
        LocalDb::instance().close();
        state.ResumeTiming();
        if (sent != kWrites) {
            state.SkipWithError("not every queued write was sent");
            return;
        }
        writes += sent;
    }
    state.counters["writes_per_second"] = benchmark::Counter(double(writes), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(writes);
}
BENCHMARK(BM_PushQueuedWrites)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        // A bench stand-in for the expense write.
        standIn.backend.registerRpc(
            QStringLiteral("insert_expense_v2"),
            [](RpcContext& ctx, const QJsonObject& a) -> QJsonValue {
                return ctx.insertRow(QStringLiteral("expenses"), QJsonObject{{"title", a.value(QStringLiteral("p_title"))},
                                                                              {"amount", a.value(QStringLiteral("p_amount"))}});
            },
            true);
        g_shop = standIn.shop;
        QJsonArray rows;
        for (int i = 1; i <= kItems; ++i) {
            rows.append(QJsonObject{{"name_mm", QStringLiteral("Item %1").arg(i)},
                                    {"barcode", QStringLiteral("885%1").arg(i, 9, 10, QLatin1Char('0'))},
                                    {"category", i % 2 ? "Drinks" : "Snacks"},
                                    {"sale_price", (i % 97) * 250},
                                    {"is_deleted", false},
                                    {"is_active", true}});
        }
        standIn.backend.insertRows(g_shop, QStringLiteral("items"), rows);
    });
}
