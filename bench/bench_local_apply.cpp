// Applying a pulled page set of items against the floor of a bare SQLite insert of the same
// JSON rows. Both write 100,000 rows in one transaction into a fresh file; the apply also reads
// them from the stage, decodes each document and fills the promoted columns and their indexes.
// Aim: the apply at most 1.5 times the plain insert, in the same run. A third measure writes the
// same rows into the mirror's own table with every value prepared in memory: SQLite's share of
// the apply, which the apply cannot go below.

#include "data/local_db.h"
#include "data/sqlite_db.h"
#include "data/sqlite_transaction.h"
#include "ground/iso_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kRows = 100000;

const Rows& itemRows()
{
    static const Rows rows = [] {
        Rows out;
        out.reserve(kRows);
        const qint64 base = 1714557600000000;
        for (int i = 0; i < kRows; ++i) {
            const QString stamp = IsoTime::formatMicros(base + qint64(i) * 1000123);
            out << QJsonObject{
                {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                {"shop_id", "9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7"},
                {"name", QStringLiteral("Item %1").arg(i)},
                {"name_mm", QStringLiteral("ပစ္စည်း %1").arg(i)},
                {"barcode", QString::number(8850000000000 + i)},
                {"category", QStringLiteral("Category %1").arg(i % 40)},
                {"sub_category", QStringLiteral("Sub %1").arg(i % 7)},
                {"supplier_id", i % 3 ? QJsonValue(QStringLiteral("supplier-%1").arg(i % 25)) : QJsonValue()},
                {"sale_price", 1500 + i % 300},
                {"purchase_price", 1100 + i % 200},
                {"alert_qty", 5},
                {"unit", "pcs"},
                {"is_deleted", false},
                {"is_active", true},
                {"expiry_date", i % 5 ? QJsonValue("2025-06-30") : QJsonValue()},
                {"created_at", stamp},
                {"updated_at", stamp},
                {"custom_fields", QJsonObject{{"size", "M"}, {"colour", "red"}}},
            };
        }
        return out;
    }();
    return rows;
}

QList<QByteArray> itemDocs()
{
    QList<QByteArray> docs;
    docs.reserve(kRows);
    for (const Row& row : itemRows())
        docs << QJsonDocument(row).toJson(QJsonDocument::Compact);
    return docs;
}

double g_applyMs = std::numeric_limits<double>::max();
double g_floorMs = std::numeric_limits<double>::max();
double g_plainMs = std::numeric_limits<double>::max();

void BM_ApplyStagedItems(benchmark::State& state)
{
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LocalDb local(dir.filePath(QStringLiteral("apply_%1.db").arg(run++)));
        local.stagePulledRows(QStringLiteral("items"), itemRows());
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        const int written = local.applyStagedPull({QStringLiteral("items")});
        state.PauseTiming();
        g_applyMs = std::min(g_applyMs, timer.nsecsElapsed() / 1e6);
        if (written != kRows)
            state.SkipWithError("not every row was written");
        local.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainInsertJson(benchmark::State& state)
{
    QTemporaryDir dir;
    const QList<QByteArray> docs = itemDocs();
    QList<QString> ids;
    ids.reserve(kRows);
    for (const Row& row : itemRows())
        ids << row.value(QStringLiteral("id")).toString();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SqliteDb db(dir.filePath(QStringLiteral("plain_%1.db").arg(run++)));
        // The same connection settings as the local database.
        db.exec(QStringLiteral("PRAGMA page_size = 16384"));
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.exec(QStringLiteral("PRAGMA cache_size = -32768"));
        db.exec(QStringLiteral("PRAGMA mmap_size = 0"));
        db.exec(QStringLiteral("CREATE TABLE items (id TEXT PRIMARY KEY, doc TEXT NOT NULL)"));
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        {
            SqliteTransaction transaction(db);
            SqliteStatement insert = db.prepare(QStringLiteral("INSERT INTO items (id, doc) VALUES (?, ?)"));
            for (int i = 0; i < kRows; ++i) {
                insert.bind(1, ids[i]).bindUtf8Text(2, docs[i]).run();
                insert.reset();
            }
            transaction.commit();
        }
        state.PauseTiming();
        g_plainMs = std::min(g_plainMs, timer.nsecsElapsed() / 1e6);
        db.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// SQLite's own share of the apply: the same rows written into the mirror's own table, its
// promoted values encoded beforehand and bound from memory, its indexes dropped and built
// again afterwards as the apply does for a first pull. No stage is read and no document looked
// at: what is left over is the cost of the table and its indexes themselves.
void BM_MirrorSchemaFloor(benchmark::State& state)
{
    QTemporaryDir dir;
    const QList<QByteArray> docs = itemDocs();
    const SyncTable& table = *findSyncTable(u"items");
    QList<QList<SqlValue>> values;
    values.reserve(kRows);
    for (const Row& row : itemRows()) {
        QList<SqlValue> encoded;
        for (const SyncColumn& c : table.columns)
            encoded << LocalDb::encodeValue(c.type, row.value(c.name));
        values << encoded;
    }
    QStringList names;
    QStringList marks;
    for (const SyncColumn& c : table.columns) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    const QString insertSql = QStringLiteral("INSERT OR REPLACE INTO items (%1, doc) VALUES (%2, ?)")
                                  .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LocalDb local(dir.filePath(QStringLiteral("floor_%1.db").arg(run++)));
        SqliteDb& db = local._database();
        QList<std::pair<QString, QString>> indexes;  // name, statement
        {
            SqliteStatement list = db.prepare(
                QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'items' AND sql IS NOT NULL"));
            while (list.step())
                indexes.append({list.columnText(0), list.columnText(1)});
        }
        QElapsedTimer timer;
        timer.start();
        state.ResumeTiming();
        {
            SqliteTransaction transaction(db, SqliteTransaction::Mode::immediate);
            for (const auto& index : indexes)
                db.exec(QStringLiteral("DROP INDEX ") + index.first);
            SqliteStatement insert = db.prepare(insertSql);
            for (int i = 0; i < kRows; ++i) {
                const QList<SqlValue>& row = values.at(i);
                for (int c = 0; c < row.size(); ++c)
                    insert.bind(c + 1, row.at(c));
                insert.bindUtf8Text(int(row.size()) + 1, docs[i]).run();
                insert.reset();
            }
            for (const auto& index : indexes)
                db.exec(index.second);
            db.exec(QStringLiteral("ANALYZE items"));
            transaction.commit();
        }
        state.PauseTiming();
        g_floorMs = std::min(g_floorMs, timer.nsecsElapsed() / 1e6);
        local.close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_ApplyStagedItems)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainInsertJson)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MirrorSchemaFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    itemRows();  // build the rows outside the measured runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_applyMs < std::numeric_limits<double>::max() && g_plainMs < std::numeric_limits<double>::max()) {
        std::printf("\nBest of runs, %d item rows:\n  apply of staged rows: %.1f ms\n  plain JSON insert:    %.1f ms\n"
                    "  ratio apply/plain:    %.2fx   aim <= 1.50x\n",
                    kRows, g_applyMs, g_plainMs, g_applyMs / g_plainMs);
    }
    if (g_floorMs < std::numeric_limits<double>::max() && g_plainMs < std::numeric_limits<double>::max()) {
        std::printf("  mirror schema, values from memory: %.1f ms (%.2fx the plain insert)\n", g_floorMs,
                    g_floorMs / g_plainMs);
        if (g_applyMs < std::numeric_limits<double>::max())
            std::printf("  apply over that floor: %.2fx\n", g_applyMs / g_floorMs);
    }
    return 0;
}
