// The staff report of a month on the stand-in: 21,000 sale lines, 8,000 receipts and the
// purchase prices of 5,000 items read in 25 chunks of 200, all through the query facade in pages
// of 1000. Aim: at most 4 s.
// One page of a member's activity read from the local copy over 250,000 stock movements (the
// six reads of a page, the stock movements with their items). Aim: at most 100 ms.

#include "bench_stand_in.h"
#include "core/services/role_service.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "dev_backend.h"
#include "ground/iso_time.h"
#include "shop/reports/staff_report_service.h"
#include "shop/staff/staff_activity_service.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

constexpr int kLines = 21000;
constexpr int kReceipts = 8000;
constexpr int kItems = 5000;
constexpr int kLocalMovements = 250000;
constexpr int kMembers = 20;

QDateTime g_from;
QDateTime g_to;
double g_reportBestMs = std::numeric_limits<double>::max();
double g_activityBestMs = std::numeric_limits<double>::max();
int g_reportRows = 0;

// Declared before g_local so that at exit the database object is destroyed first and the directory
// holding its file is removed after it.
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<LocalDb> g_local;
QString g_member;

void BM_StaffReportMonth(benchmark::State& state)
{
    StaffReportService service;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<StaffReportRow> rows = QCoro::waitFor(service.load(g_from, g_to));
        g_reportBestMs = std::min(g_reportBestMs, timer.nsecsElapsed() / 1e6);
        // Each seeded receipt has one creator, so the receipts summed over the staff rows must
        // come to exactly 8000; a lost page or a receipt counted twice shows up here.
        int receipts = 0;
        for (const StaffReportRow& r : rows)
            receipts += r.receipts;
        if (receipts != kReceipts) {
            state.SkipWithError("the report counted a different number of receipts");
            return;
        }
        g_reportRows = int(rows.size());
    }
}
BENCHMARK(BM_StaffReportMonth)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Builds the database once and hands out the same one afterwards. It also sets g_member, which is
// empty until the first call. The activity benchmark calls it ahead of its loop, so filling in
// 250,000 rows is not part of any measured time.
LocalDb& localCopy()
{
    if (g_local)
        return *g_local;
    g_dir = std::make_unique<QTemporaryDir>();
    g_local = std::make_unique<LocalDb>(g_dir->filePath(QStringLiteral("bench_activity.db")));
    const QString shop = QStringLiteral("9b2f6a1c-3d4e-4f50-8a61-72b3c4d5e6f7");
    QStringList members;
    for (int m = 0; m < kMembers; ++m)
        members << QUuid::createUuid().toString(QUuid::WithoutBraces);
    g_member = members[3];
    Rows items;
    QStringList itemIds;
    for (int i = 0; i < 2000; ++i) {
        itemIds << QUuid::createUuid().toString(QUuid::WithoutBraces);
        items << QJsonObject{{"id", itemIds.last()}, {"shop_id", shop}, {"name_mm", QStringLiteral("Item %1").arg(i)}};
    }
    g_local->stagePulledRows(QStringLiteral("items"), items);
    Rows moves;
    moves.reserve(kLocalMovements);
    // Microseconds since the epoch, the unit formatMicros is given below; each group of 40 then
    // moves on by 60,000,000, one minute.
    const qint64 start = QDateTime(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
    for (int i = 0; i < kLocalMovements; ++i) {
        // Stock takes write many lines at one time: groups of 40 share their time.
        const qint64 at = start + qint64(i / 40) * 60'000'000;
        // The creator changes with the group, not with the row, so rows sharing a time also share
        // a member. Member 3 gets groups 3, 23, 43 and so on: 313 of the 6250 groups, or 12,520
        // movements. Its pages therefore have to break inside runs of equal times.
        moves << QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                             {"shop_id", shop},
                             {"item_id", itemIds[i % itemIds.size()]},
                             {"direction", i % 2 ? "IN" : "OUT"},
                             {"reason", i % 3 ? "SALE" : "ADJUSTMENT"},
                             {"qty", 1 + i % 5},
                             {"line_total", 100 * (i % 9)},
                             {"is_reversed", false},
                             {"moved_at", IsoTime::formatMicros(at)},
                             {"created_at", IsoTime::formatMicros(at)},
                             {"created_by", members[(i / 40) % kMembers]}};
    }
    g_local->stagePulledRows(QStringLiteral("stock_movements"), moves);
    // Staging comes first for both tables, then one call applies them together.
    g_local->applyStagedPull({QStringLiteral("items"), QStringLiteral("stock_movements")});
    return *g_local;
}

void BM_ActivityPageLocal(benchmark::State& state)
{
    // Must come before g_member is used in the loop, since this call is what sets it.
    LocalDb& db = localCopy();
    // Empty for the first page; after that it holds the last entry shown, so every iteration reads
    // further back instead of repeating one page.
    std::optional<StaffActivityEntry> after;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<QList<StaffActivityEntry>> lists;
        const QList<DbQuery> queries = StaffActivityService::pageQueries(g_member, after);
        // The position of a query in the list is taken as its kind, so pageQueries has to return
        // them in the order of the StaffActivityKind values.
        for (int k = 0; k < queries.size(); ++k)
            lists << StaffActivityService::entriesOf(StaffActivityKind(k), runLocalQuery(queries[k].spec(), db));
        const StaffActivityResult page = StaffActivityService::mergePages(lists, {});
        g_activityBestMs = std::min(g_activityBestMs, timer.nsecsElapsed() / 1e6);
        // A short page would make the time look better than it is, so running out of entries
        // within the 20 iterations counts as an error.
        if (page.entries.size() != StaffActivityService::kPageSize) {
            state.SkipWithError("the page is not full");
            return;
        }
        // The next run reads the page after this one.
        after = page.entries.last();
    }
}
BENCHMARK(BM_ActivityPageLocal)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        StaffAccess admin;
        admin.role = QStringLiteral("admin");
        RoleService::notifier().set(admin);
        const QDate first = QDate::currentDate().addDays(-30);
        g_from = first.startOfDay();
        // The start of tomorrow, so that the whole of today lies within the range.
        g_to = QDate::currentDate().addDays(1).startOfDay();
        QStringList members;
        for (int m = 0; m < 6; ++m) {
            const QString user = standIn.backend.createUser(QStringLiteral("staff%1@example.com").arg(m), QStringLiteral("secret-pass-%1").arg(m));
            standIn.backend.addMember(standIn.shop, user);
            members << user;
        }
        QJsonArray items;
        QStringList itemIds;
        for (int i = 0; i < kItems; ++i) {
            // The ids are made here and sent with the items, so the lines can refer to them
            // without reading the items back.
            itemIds << QUuid::createUuid().toString(QUuid::WithoutBraces);
            items.append(QJsonObject{{"id", itemIds.last()}, {"name_mm", QStringLiteral("Item %1").arg(i)}, {"purchase_price", 100 + i % 50}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("items"), items);
        QJsonArray receipts;
        QJsonArray lines;
        for (int r = 0; r < kReceipts; ++r) {
            const QString at = IsoTime::format(g_from.addSecs(qint64(r) * 30 * 86400 / kReceipts));
            const QString by = members[r % members.size()];
            receipts.append(QJsonObject{{"receipt_no", QStringLiteral("R-%1").arg(r)}, {"discount_amount", r % 7}, {"created_at", at}, {"created_by", by}});
            // The first 5000 receipts get 3 lines and the other 3000 get 2, which adds up to
            // kLines.
            const int count = r < kLines % kReceipts ? kLines / kReceipts + 1 : kLines / kReceipts;
            // Receipt 0 takes items 0 to 2, receipt 1 items 3 to 5, and so on round the list.
            // Every one of the 5000 items is sold, so the report needs all their purchase prices.
            for (int l = 0; l < count; ++l)
                lines.append(QJsonObject{{"item_id", itemIds[(r * 3 + l) % kItems]}, {"direction", "OUT"}, {"reason", "SALE"}, {"qty", 1 + l},
                                         {"line_total", 250 * (1 + l)}, {"is_reversed", false}, {"moved_at", at}, {"created_by", by}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("sales_receipts"), receipts);
        standIn.backend.insertRows(standIn.shop, QStringLiteral("stock_movements"), lines);
    }, [] {
        // The chunk count is worked out as 5000 / 200 = 25, not measured; if the chunk size
        // changes, the 200 here has to change with it.
        std::printf("\nStaff report of a month (%d lines, %d receipts, %d price chunks): best %.0f ms   aim <= 4000 ms (%d rows)\n", kLines,
                    kReceipts, kItems / 200, g_reportBestMs, g_reportRows);
        std::printf("Activity page from the local copy over %d movements: best %.1f ms   aim <= 100 ms\n", kLocalMovements, g_activityBestMs);
    });
}
