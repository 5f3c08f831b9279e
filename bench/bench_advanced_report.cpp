// The advanced report on the stand-in over a year: about 110,000 view rows (365 days of ~301
// items) from 250,000 sale lines, 5,000 returns and 2,000 customers.
// - the full load of a year (the eight reads of the page and its figures). Aim: at most 30 s;
// - the load of a month. Aim: at most 3 s;
// - re-sorting the visible rows of the year. Aim: at most 50 ms;
// - the CSV of the year. Aim: at most 1 s;
// - the PDF of a month (no aim).

#include "bench_stand_in.h"
#include "core/services/role_service.h"
#include "core/services/shop_profile_service.h"
#include "data/connectivity_service.h"
#include "dev_backend.h"
#include "ground/iso_time.h"
#include "shop/reports/advanced_report_export.h"
#include "shop/reports/advanced_report_figures.h"
#include "shop/reports/report_service.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kBenchDays = 365;
constexpr int kBenchItemsPerDay = 301;
constexpr int kBenchLines = 250000;
constexpr int kBenchReturns = 5000;
constexpr int kBenchCustomers = 2000;

double g_yearMs = std::numeric_limits<double>::max();
double g_monthMs = std::numeric_limits<double>::max();
double g_sortMs = std::numeric_limits<double>::max();
double g_csvMs = std::numeric_limits<double>::max();
double g_pdfMs = std::numeric_limits<double>::max();
qsizetype g_yearRows = 0;
AdvancedReportFigures::Loaded g_month;
qsizetype g_monthRows = 0;
Rows g_rows;

// The page's load without its widgets: the eight reads at once, then the figures.
AdvancedReportFigures::Loaded benchLoad(const QDate& first, const QDate& last)
{
    ReportService service;
    const FiscalPeriod p1 = ShopProfileService::currentMonthPeriod();
    const FiscalPeriod p0 = ShopProfileService::currentMonthPeriod(1);
    // The last day is passed in two forms: the view rows get the day itself, the returns and
    // customer sales get d1, the midnight after it. For a range ending on 7 March, d1 is 8 March
    // 00:00.
    const QDateTime d0 = first.startOfDay();
    const QDateTime d1 = last.addDays(1).startOfDay();
    // A QCoro task starts running when it is called, so all eight reads are under way before the
    // first wait below; waiting on each as it is made would run them one after another.
    QCoro::Task<Rows> range = service.load(d0, last.startOfDay());
    QCoro::Task<Rows> period = service.load(p1.start, p1.lastDay());
    QCoro::Task<Rows> previous = service.load(p0.start, p0.lastDay());
    QCoro::Task<ReturnAdjustments> a = service.loadAdjustments(d0, d1);
    QCoro::Task<ReturnAdjustments> a1 = service.loadAdjustments(p1.start, p1.end);
    QCoro::Task<ReturnAdjustments> a0 = service.loadAdjustments(p0.start, p1.start);
    QCoro::Task<ItemAdjustments> m = service.loadItemAdjustments(d0, d1);
    QCoro::Task<CustomerSales> customers = service.loadCustomerSales(d0, d1);
    AdvancedReportFigures::Reads reads;
    reads.range = QCoro::waitFor(std::move(range));
    reads.period = QCoro::waitFor(std::move(period));
    reads.previous = QCoro::waitFor(std::move(previous));
    reads.rangeReturns = QCoro::waitFor(std::move(a));
    reads.periodReturns = QCoro::waitFor(std::move(a1));
    reads.previousReturns = QCoro::waitFor(std::move(a0));
    reads.itemReturns = QCoro::waitFor(std::move(m));
    reads.customerSales = QCoro::waitFor(std::move(customers));
    AdvancedReportFigures::Loaded loaded = AdvancedReportFigures::compute(reads, false);
    // These three results are thrown away: they are worked out so that their time counts in the
    // load.
    AdvancedReportFigures::bestSellers(loaded.rows);
    AdvancedReportFigures::dailyPoints(loaded.rows);
    AdvancedReportFigures::visibleRows(AdvancedReportFigures::rowKeys(loaded.rows), QString(), AdvancedReportFigures::ItemSort::revenueDesc);
    return loaded;
}

void BM_AdvancedReportYear(benchmark::State& state)
{
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Both ends count, so going back 364 days from today gives the 365 days that main seeds.
        const AdvancedReportFigures::Loaded loaded = benchLoad(today.addDays(-(kBenchDays - 1)), today);
        // Taken before the copies to the globals, so the printed figure leaves them out; the
        // framework's own time includes them.
        g_yearMs = std::min(g_yearMs, timer.nsecsElapsed() / 1e6);
        g_yearRows = loaded.rows.size();
        g_rows = loaded.rows;
    }
}
BENCHMARK(BM_AdvancedReportYear)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AdvancedReportMonth(benchmark::State& state)
{
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const AdvancedReportFigures::Loaded loaded = benchLoad(today.addDays(-29), today);
        g_monthMs = std::min(g_monthMs, timer.nsecsElapsed() / 1e6);
        g_monthRows = loaded.rows.size();
        g_month = loaded;
    }
}
BENCHMARK(BM_AdvancedReportMonth)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AdvancedReportResort(benchmark::State& state)
{
    // The keys are built once, outside the timing. The year's load must have filled g_rows first,
    // or there is nothing to sort.
    const QVector<AdvancedReportFigures::RowKeys> keys = AdvancedReportFigures::rowKeys(g_rows);
    int turn = 0;
    const AdvancedReportFigures::ItemSort sorts[] = {AdvancedReportFigures::ItemSort::profitDesc, AdvancedReportFigures::ItemSort::qtyDesc,
                                                      AdvancedReportFigures::ItemSort::dayAsc, AdvancedReportFigures::ItemSort::revenueDesc};
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Eight runs go through the four orders twice, and the fastest of all eight is kept,
        // whichever order gave it. The 4 has to match the length of sorts.
        const QVector<int> shown = AdvancedReportFigures::visibleRows(keys, QString(), sorts[turn++ % 4]);
        benchmark::DoNotOptimize(shown.data());
        g_sortMs = std::min(g_sortMs, timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_AdvancedReportResort)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void BM_AdvancedReportCsv(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray csv = AdvancedReportExport::csv(g_rows, true);
        benchmark::DoNotOptimize(csv.data());
        g_csvMs = std::min(g_csvMs, timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_AdvancedReportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AdvancedReportMonthPdf(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Filling the input is timed too, with the best sellers worked out again from the rows;
        // the other figures come ready from the month's load.
        AdvancedReportExport::PdfInput in;
        in.shopName = QStringLiteral("Bench Shop");
        in.from = QDate::currentDate().addDays(-29).startOfDay();
        in.to = QDate::currentDate().startOfDay();
        in.generatedAt = QDateTime::currentDateTime();
        in.admin = true;
        in.revenue = g_month.revenue;
        in.profit = g_month.profit;
        in.qty = g_month.qty;
        in.bestSellers = AdvancedReportFigures::bestSellers(g_month.rows);
        in.topCustomers = g_month.topCustomers;
        in.rows = g_month.rows;
        const QByteArray pdf = AdvancedReportExport::pdf(in);
        benchmark::DoNotOptimize(pdf.data());
        g_pdfMs = std::min(g_pdfMs, timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_AdvancedReportMonthPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, [](BenchStandIn& standIn) {
        StaffAccess admin;
        admin.role = QStringLiteral("admin");
        RoleService::notifier().set(admin);
        ConnectivityService::setWorkOffline(false);
        ConnectivityService::reportSuccess();
        QJsonArray items;
        QStringList itemIds;
        // Makes 320 items, but the sale lines draw on the first 301 only, so 19 items never sell.
        for (int i = 0; i < kBenchItemsPerDay + 19; ++i) {
            itemIds << QUuid::createUuid().toString(QUuid::WithoutBraces);
            items.append(QJsonObject{{"id", itemIds.last()}, {"name_mm", QStringLiteral("Item %1").arg(i)},
                                     {"category", i % 2 ? "Drinks" : "Snacks"}, {"sub_category", i % 3 ? "A" : "B"},
                                     {"purchase_price", 100 + i % 50}});
        }
        standIn.backend.insertRows(standIn.shop, QStringLiteral("items"), items);
        QJsonArray customers;
        for (int c = 0; c < kBenchCustomers; ++c)
            customers.append(QJsonObject{{"name", QStringLiteral("Customer %1").arg(c)}});
        standIn.backend.insertRows(standIn.shop, QStringLiteral("customers"), customers);
        // The customers are inserted without ids, so the ids are read back here for the sale lines
        // to point at. The list must not be empty: its size is a divisor below.
        QList<qint64> customerIds;
        for (const QJsonValue v : standIn.backend.rows(QStringLiteral("customers"), standIn.shop))
            customerIds << v.toObject().value("id").toInteger();
        const QDate today = QDate::currentDate();
        QJsonArray lines;
        QJsonArray returns;
        QStringList saleIds;
        // The division drops its remainder: 250,000 / 365 is 684, and 365 days of 684 lines would
        // end 340 short. With 685 a day the total is reached on the oldest day, after 660 lines.
        const int perDay = kBenchLines / kBenchDays + 1;
        int written = 0;
        for (int d = 0; d < kBenchDays && written < kBenchLines; ++d) {
            const QDate day = today.addDays(-d);
            for (int j = 0; j < perDay && written < kBenchLines; ++j, ++written) {
                // Checkouts of five lines share their time.
                const QDateTime at(day, QTime(2, 0).addSecs((j / 5) * 60), QTimeZone::utc());
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                const int qty = 1 + j % 3;
                // A day's 685 lines (660 on the oldest) pass all 301 items at least twice, so
                // every item sells every day: 365 x 301 = 109,865 pairs of day and item. The 13
                // shifts the starting item, so day 1 begins at item 13. One line in four has a
                // customer, the others null.
                lines.append(QJsonObject{{"id", id}, {"item_id", itemIds[(d * 13 + j) % kBenchItemsPerDay]}, {"direction", "OUT"}, {"reason", "SALE"},
                                         {"qty", qty}, {"line_total", 250 * qty}, {"profit_amount", 80 * qty}, {"is_reversed", false},
                                         {"moved_at", IsoTime::format(at)},
                                         {"customer_id", j % 4 ? QJsonValue() : QJsonValue(customerIds[(d * 31 + j) % customerIds.size()])}});
                if (written % (kBenchLines / kBenchReturns) == 0 && returns.size() < kBenchReturns)
                    returns.append(QJsonObject{{"sale_movement_id", id}, {"qty", 1}, {"refund_amount", 250},
                                               {"returned_at", IsoTime::format(at.addSecs(3600))}});
            }
            // The size is tested after each whole day, so a batch is 30 days: 30 x 685 = 20,550
            // lines.
            if (lines.size() >= 20000) {
                standIn.backend.insertRows(standIn.shop, QStringLiteral("stock_movements"), lines);
                lines = QJsonArray();
            }
        }
        // The last 3,400 lines never reach the batch size and would be missing without this call.
        // The returns follow once the sales they name are in.
        standIn.backend.insertRows(standIn.shop, QStringLiteral("stock_movements"), lines);
        standIn.backend.insertRows(standIn.shop, QStringLiteral("sales_returns"), returns);
    }, [] {
        std::printf("\nAdvanced report, year (%d lines, %d returns, %d customers): %.0f ms for %lld rows   aim <= 30000 ms\n", kBenchLines,
                    kBenchReturns, kBenchCustomers, g_yearMs, qint64(g_yearRows));
        std::printf("Advanced report, month: best %.0f ms for %lld rows   aim <= 3000 ms\n", g_monthMs, qint64(g_monthRows));
        std::printf("Re-sorting %lld visible rows: best %.1f ms   aim <= 50 ms\n", qint64(g_yearRows), g_sortMs);
        std::printf("CSV of %lld rows: best %.0f ms   aim <= 1000 ms\n", qint64(g_yearRows), g_csvMs);
        std::printf("PDF of a month (%lld rows): %.0f ms (no aim)\n", qint64(g_monthRows), g_pdfMs);
    });
}
