// The credit book and a customer profile over a large shop: 5,000 customers (2,000 owing),
// 50,000 credit sales and 20,000 payments. The credit book load (the customers read whole, then
// the owing customers' sales and payments read page by page in id lists of 200, and the ageing
// built) from the device's copy and from the stand-in; then one search keystroke and one sort
// change over the loaded customers. The profile of a customer with 5,000 credit sales and 2,000
// payments: its load (every sale, payment and receipt, page by page) and the allocation alone.
// Aims: credit book under 0.5 s local and 3 s stand-in, recompute under 10 ms; profile under 1 s
// local and 3 s stand-in, allocation under 5 ms.

#include "bench_stand_in.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_query.h"
#include "data/paged_reader.h"
#include "dev_backend.h"
#include "ground/row_value.h"
#include "shop/customers/credit_aging_service.h"
#include "shop/customers/customer_index.h"
#include "shop/customers/customer_profile_data.h"
#include "shop/customers/customer_profile_loader.h"
#include "widgets/lazy_card_list_model.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Profile Customer comes on top of these numbers, so the load checks expect kCustomers + 1 entries
// and kOwing + 1 aged customers. Shared out evenly, each of the 2,000 owing customers gets 25
// sales and 10 payments.
constexpr int kCustomers = 5000;
constexpr int kOwing = 2000;
constexpr int kSales = 50000;
constexpr int kPayments = 20000;
// These rows go into the same tables as the book's, which then hold 55,000 sales and 22,000
// payments, so the profile load has to pick its customer out of the whole shop.
constexpr int kProfileSales = 5000;
constexpr int kProfilePayments = 2000;

// Best wall time of each measurement in milliseconds. Starting from the largest double lets
// std::min take the first measured time without a special case.
struct Best {
    double bookLocalMs = std::numeric_limits<double>::max();
    double bookStandInMs = std::numeric_limits<double>::max();
    double keystrokeMs = std::numeric_limits<double>::max();
    double sortMs = std::numeric_limits<double>::max();
    double profileLocalMs = std::numeric_limits<double>::max();
    double profileStandInMs = std::numeric_limits<double>::max();
    double allocationMs = std::numeric_limits<double>::max();
};
Best g_best;
// Left behind by the last book load and read by recompute; empty until a load has run.
QList<CustomerIndex::Entry> g_entries;
// Left behind by the last profile load for BM_Allocation, which works on it in place.
CustomerProfileData g_profile;
QString g_profileId;
// Global because the local database file lives in this folder and is still read long after seed
// has returned.
std::unique_ptr<QTemporaryDir> g_dir;

// Builds a credit sale of a single unit, so line_total equals unit_price. With start 400 days back
// and at most 199 days added, even the latest due date lies about 200 days in the past, which
// gives the ageing its overdue amounts. For i = 205 the total is 1000 + 10 * 250 = 3500, due 5
// days after start and moved 51 * 600 seconds after it.
QJsonObject creditSale(const QString& id, qint64 customer, int i, const QDateTime& start)
{
    const double total = 1000 + (i % 13) * 250;
    return QJsonObject{{"id", id}, {"item_id", QStringLiteral("7d1f3c1e-1c1b-4b7a-9a57-0b7f0d3c5e21")}, {"direction", "OUT"}, {"reason", "SALE"},
                       {"qty", 1}, {"unit_price", total}, {"line_total", total}, {"payment_type", "CREDIT"},
                       {"customer_id", customer}, {"is_reversed", false},
                       {"due_date", start.addDays(i % 200).date().toString(Qt::ISODate)},
                       // checkouts of 4 lines share one time
                       {"moved_at", start.addSecs((i / 4) * 600).toString(Qt::ISODateWithMs)}};
}

// Builds a payment of 300 to 700, made 15 minutes after the one before it. A null saleId gives a
// payment that names no sale.
QJsonObject payment(qint64 customer, int i, const QDateTime& start, const QJsonValue& saleId)
{
    // The stand-in numbers payments itself, as the backend does.
    return QJsonObject{{"customer_id", customer},
                       {"amount", 300 + (i % 5) * 100}, {"kind", "PAY"}, {"stock_movement_id", saleId},
                       {"paid_at", start.addSecs(i * 900).toString(Qt::ISODateWithMs)}};
}

// Only stages the rows; seed applies all the staged tables together with one applyStagedPull at
// the end.
void stage(const QString& shop, const QString& table, const QJsonArray& rows)
{
    Rows local;
    local.reserve(rows.size());
    for (const QJsonValue& v : rows) {
        QJsonObject o = v.toObject();
        // The sales arrays carry no shop_id, since insertRows takes the shop as an argument, so it
        // has to be written into each row here.
        o.insert(QStringLiteral("shop_id"), shop);
        local << o;
    }
    LocalDb::instance().stagePulledRows(table, local);
}

void seed(BenchStandIn& s)
{
    QJsonArray customers;
    // The first 2,000 customers owe 5000 to 9900 and the rest 0. Padding the number to four digits
    // makes name order the same as number order.
    for (int i = 0; i < kCustomers; ++i)
        customers.append(QJsonObject{{"name", QStringLiteral("Customer %1").arg(i, 4, 10, QLatin1Char('0'))},
                                     {"phone", QStringLiteral("09%1").arg(400000000 + i * 37)},
                                     {"debt", i < kOwing ? 5000 + (i % 50) * 100 : 0}, {"is_deleted", false}});
    customers.append(QJsonObject{{"name", "Profile Customer"}, {"debt", 900000}, {"is_deleted", false}});
    s.backend.insertRows(s.shop, QStringLiteral("customers"), customers);
    // The inserted objects have no id, so the customers are read back to learn the ids they were
    // given.
    const QJsonArray stored = s.backend.rows(QStringLiteral("customers"), s.shop);
    QList<qint64> owingIds;
    qint64 profileId = 0;
    for (const QJsonValue& v : stored) {
        const QJsonObject o = v.toObject();
        const qint64 id = o.value(QStringLiteral("id")).toInteger();
        // Profile Customer owes money too and must be caught by name first. In owingIds it would
        // also get a share of the book's sales, and the profile's count check would fail.
        if (o.value(QStringLiteral("name")) == QLatin1String("Profile Customer"))
            profileId = id;
        else if (RowValue::number(o.value(QStringLiteral("debt"))) > 0)
            owingIds << id;
    }
    g_profileId = QString::number(profileId);

    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    QJsonArray sales;
    QList<QString> saleIds;
    // Sales go round the owing customers, so sales 0 and 2000 belong to the same one. The ids are
    // made here and kept so that payments can name them.
    for (int i = 0; i < kSales; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        saleIds << id;
        sales.append(creditSale(id, owingIds[i % owingIds.size()], i, start));
    }
    QJsonArray payments;
    // Every third payment names a sale. The modulo keeps the index inside saleIds: i = 19998 gives
    // 139986 % 50000 = 39986.
    for (int i = 0; i < kPayments; ++i)
        payments.append(payment(owingIds[i % owingIds.size()], i, start,
                                i % 3 == 0 ? QJsonValue(saleIds[(i * 7) % kSales]) : QJsonValue()));
    QJsonArray profileSales;
    QList<QString> profileSaleIds;
    for (int i = 0; i < kProfileSales; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        profileSaleIds << id;
        profileSales.append(creditSale(id, profileId, i, start));
    }
    QJsonArray profilePayments;
    // Every fourth payment names one of this customer's own sales. With i below 2,000 and 5,000
    // ids to choose from, the index needs no modulo.
    for (int i = 0; i < kProfilePayments; ++i)
        profilePayments.append(payment(profileId, i, start, i % 4 == 0 ? QJsonValue(profileSaleIds[i]) : QJsonValue()));
    s.backend.insertRows(s.shop, QStringLiteral("stock_movements"), sales);
    s.backend.insertRows(s.shop, QStringLiteral("stock_movements"), profileSales);
    s.backend.insertRows(s.shop, QStringLiteral("credit_payments"), payments);
    s.backend.insertRows(s.shop, QStringLiteral("credit_payments"), profilePayments);

    // The same rows in the device's copy.
    g_dir = std::make_unique<QTemporaryDir>();
    LocalDb& db = LocalDb::instance();
    db.setPath(g_dir->filePath(LocalDb::kFileName));
    db.setMeta(QStringLiteral("shop_id"), s.shop);
    stage(s.shop, QStringLiteral("customers"), stored);
    stage(s.shop, QStringLiteral("stock_movements"), sales);
    stage(s.shop, QStringLiteral("stock_movements"), profileSales);
    stage(s.shop, QStringLiteral("credit_payments"), s.backend.rows(QStringLiteral("credit_payments"), s.shop));
    db.applyStagedPull({QStringLiteral("customers"), QStringLiteral("stock_movements"), QStringLiteral("credit_payments")});
    Db::setLocalRunner(localQueryRunner());
}

// The credit book's load: the customers read whole by name, then their ageing.
QCoro::Task<QList<CustomerAging>> bookLoad(QList<CustomerIndex::Entry>* entries)
{
    // A null is_deleted counts as not deleted, the same as false.
    PagedReader::QueryFactory factory = [] {
        return Db::from(QStringLiteral("customers"))
            .select(QStringLiteral("id,name,debt,phone,address,is_deleted,customer_type,credit_term_days"))
            .orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"));
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), {QueryOrder{QStringLiteral("name"), true}});
    const Rows rows = co_await std::move(read);
    QCoro::Task<QList<CustomerAging>> aging = CreditAgingService::loadFor(rows);
    // The caller's list is filled after this await, so it must stay alive until the task ends;
    // BM_BookLoad sees to that by blocking in waitFor.
    QList<CustomerAging> aged = co_await std::move(aging);
    *entries = CustomerIndex::prepare(rows);
    co_return aged;
}

// Runs the same load for both sources; the offline switch is set once, before the loop, so no
// iteration mixes them. The summary is part of the measured time.
void BM_BookLoad(benchmark::State& state, bool local, double& best)
{
    ConnectivityService::setWorkOffline(local);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<CustomerIndex::Entry> entries;
        const QList<CustomerAging> aged = QCoro::waitFor(bookLoad(&entries));
        const AgingSummary summary = CreditAgingService::summarize(aged);
        // The clock is read before the check and the move, so neither counts. Dividing by 1e6 as a
        // double keeps fractions of a millisecond.
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        // Guards against a good time for a load that lost rows: 5,001 entries, 2,001 aged
        // customers and some overdue money are expected.
        if (entries.size() != kCustomers + 1 || aged.size() != kOwing + 1 || !(summary.totalOverdue() > 0))
            state.SkipWithError("not every customer, or no ageing");
        g_entries = std::move(entries);
    }
}
void BM_BookLoadLocal(benchmark::State& state) { BM_BookLoad(state, true, g_best.bookLocalMs); }
void BM_BookLoadStandIn(benchmark::State& state) { BM_BookLoad(state, false, g_best.bookStandInMs); }

// Measures filtering, sorting and the model reset over g_entries, so a book load must have run
// first. The card callback returns an empty CardRow, which leaves the cost of filling cards out of
// the figure.
void recompute(benchmark::State& state, const QString& search, const QString& sort, double& best)
{
    LazyCardListModel model;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<int> visible = CustomerIndex::visible(g_entries, search, QStringLiteral("ALL"), sort);
        model.reset(int(visible.size()), [](int) { return CardRow(); });
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(visible);
    }
}
// Apart from the capital letter, the search text is the start of the names Customer 1200 to
// Customer 1299.
void BM_Keystroke(benchmark::State& state) { recompute(state, QStringLiteral("customer 12"), QStringLiteral("NAME_ASC"), g_best.keystrokeMs); }
void BM_SortChange(benchmark::State& state) { recompute(state, QString(), QStringLiteral("DEBT_DESC"), g_best.sortMs); }

// Includes setRows in the time, because the loaded rows are of use to the profile only once they
// are in its data object.
void BM_ProfileLoad(benchmark::State& state, bool local, double& best)
{
    ConnectivityService::setWorkOffline(local);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CustomerProfileLoader::Loaded loaded = QCoro::waitFor(CustomerProfileLoader::load(QJsonValue(g_profileId)));
        CustomerProfileData data;
        // The row lists are moved to avoid copying thousands of rows inside the timed part. If no
        // customer was found an empty row stands in, and the check below still looks at the
        // counts.
        data.setRows(loaded.customer.value_or(Row()), std::move(loaded.sales), std::move(loaded.payments),
                     std::move(loaded.receipts));
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        if (data.sales.size() != kProfileSales || data.payments.size() != kProfilePayments)
            state.SkipWithError("not every sale and payment");
        g_profile = std::move(data);
    }
}
void BM_ProfileLoadLocal(benchmark::State& state) { BM_ProfileLoad(state, true, g_best.profileLocalMs); }
void BM_ProfileLoadStandIn(benchmark::State& state) { BM_ProfileLoad(state, false, g_best.profileStandInMs); }

void BM_Allocation(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Each iteration repeats the work on the same rows of g_profile, so a profile load has to
        // come first.
        g_profile.recomputeRemaining();
        g_best.allocationMs = std::min(g_best.allocationMs, timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(g_profile.remainingBySale());
    }
}

}  // namespace

// Registration order matters: the library runs benchmarks in this order, and the recompute and
// allocation ones use what the loads leave behind. Real time is used because waiting for replies
// costs no processor time.
BENCHMARK(BM_BookLoadLocal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BookLoadStandIn)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Keystroke)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortChange)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfileLoadLocal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfileLoadStandIn)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Allocation)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The last argument prints the best times collected in g_best, next to their aims.
int main(int argc, char** argv)
{
    return BenchStandIn::run(argc, argv, seed, [] {
        std::printf("credit book over %d customers (%d owing), %d credit sales, %d payments:\n", kCustomers, kOwing,
                    kSales, kPayments);
        std::printf("  load, device's copy: %.1f ms (aim 500 ms)\n", g_best.bookLocalMs);
        std::printf("  load, stand-in:      %.1f ms (aim 3000 ms)\n", g_best.bookStandInMs);
        std::printf("  search keystroke:    %.2f ms (aim 10 ms)\n", g_best.keystrokeMs);
        std::printf("  sort change:         %.2f ms (aim 10 ms)\n", g_best.sortMs);
        std::printf("customer profile with %d credit sales and %d payments:\n", kProfileSales, kProfilePayments);
        std::printf("  load, device's copy: %.1f ms (aim 1000 ms)\n", g_best.profileLocalMs);
        std::printf("  load, stand-in:      %.1f ms (aim 3000 ms)\n", g_best.profileStandInMs);
        std::printf("  allocation:          %.2f ms (aim 5 ms)\n", g_best.allocationMs);
    });
}
