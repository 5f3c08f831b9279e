#include "shop/dashboard/dashboard_stats_service.h"

#include "core/services/shop_profile_service.h"
#include "data/background_read.h"
#include "data/db.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "ground/background_run.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"
#include "ground/whole_list_passes.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/catalogue/item_row.h"
#include "shop/stock/stock_balance_service.h"

#include <QJsonArray>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <vector>

namespace {

const QString kDashSvcSaleColumns = QStringLiteral(
    "id,item_id,qty,direction,reason,unit_price,cost_price,line_total,profit_amount,moved_at,note,is_reversed,customer_id");
const QString kDashSvcShortSaleColumns =
    QStringLiteral("id,item_id,qty,reason,unit_price,cost_price,line_total,profit_amount,moved_at,customer_id");

std::function<QDateTime()>& dashSvcClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The running count of finished steps, shared by the reads of one call.
struct DashSvcProgress {
    DashboardStatsService::Progress report;
    int done = 0;
    // n reads have finished: the count runs up one read at a time.
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ++done;
            if (report)
                report(done, DashboardStatsService::kSteps);
        }
    }
    void start()
    {
        if (report)
            report(0, DashboardStatsService::kSteps);
    }
};
using DashSvcProgressPtr = std::shared_ptr<DashSvcProgress>;

// Counts its steps when the read ends, however it ends.
struct DashSvcStepOnExit {
    DashSvcProgressPtr progress;
    int steps;
    ~DashSvcStepOnExit() { progress->step(steps); }
};

QCoro::Task<Rows> dashSvcReadAll(PagedReader::QueryFactory factory)
{
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory));
    co_return co_await std::move(read);
}

// The sale movements of one stretch of time, page by page in id order.
QCoro::Task<Rows> dashSvcSaleSlice(QString columns, QString from, QString to, bool preferLocal)
{
    PagedReader::QueryFactory query = [=] {
        DbQuery q = Db::from(QStringLiteral("stock_movements"), preferLocal)
                        .select(columns)
                        .gte(QStringLiteral("moved_at"), from)
                        .lt(QStringLiteral("moved_at"), to);
        // The backend takes only the sales; the local copy is spared the filter (its index on
        // the reason would make every page walk every sale ever made) and the caller tests it.
        if (!preferLocal)
            q.eq(QStringLiteral("reason"), QStringLiteral("SALE"));
        return q;
    };
    QCoro::Task<Rows> read = dashSvcReadAll(std::move(query));
    co_return co_await std::move(read);
}

// Every sale movement of the window, read in slices of seven calendar days that run together.
// A page ordered by id over a long window makes the database walk the whole window again for
// every page (its time index does not give the id order); a week is a few pages at most.
QCoro::Task<Rows> dashSvcSaleWindow(QString columns, DashboardWindow window, bool preferLocal)
{
    std::vector<QCoro::Task<Rows>> slices;
    QDateTime from = window.start;
    while (from < window.end) {
        const QDateTime to = std::min(from.date().addDays(DashboardStatsService::kSaleSliceDays).startOfDay(), window.end);
        slices.push_back(dashSvcSaleSlice(columns, IsoTime::format(from), IsoTime::format(to), preferLocal));
        from = to;
    }
    Rows rows;
    std::exception_ptr failure;
    for (QCoro::Task<Rows>& slice : slices) {
        try {
            rows += co_await std::move(slice);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return rows;
}

// The sales of the rows that stand: neither reversed nor a reversal.
Rows dashSvcActiveSales(const Rows& rows)
{
    WholeListPasses::note();
    Rows active;
    active.reserve(rows.size());
    for (const Row& r : rows) {
        // The reason is tested here too: the local read does not filter on it.
        if (r.value(QStringLiteral("reason")).toString() == u"SALE" && DashboardFigures::isActiveSale(r))
            active.append(r);
    }
    return active;
}

QCoro::Task<Rows> dashSvcSales(DashboardWindow window, bool preferLocal, DashSvcProgressPtr progress, int steps)
{
    const DashSvcStepOnExit counted{progress, steps};
    Rows full;
    bool fullRead = false;
    try {
        QCoro::Task<Rows> read = dashSvcSaleWindow(kDashSvcSaleColumns, window, preferLocal);
        full = co_await std::move(read);
        fullRead = true;
    } catch (...) {
        // A backend without direction, note or is_reversed: read again without them and count
        // every row. A failure of that read stands.
    }
    // The reason is tested here too: the local read does not filter on it.
    const auto isSale = [](const Row& r) { return r.value(QStringLiteral("reason")).toString() == u"SALE"; };
    if (!fullRead) {
        QCoro::Task<Rows> read = dashSvcSaleWindow(kDashSvcShortSaleColumns, window, preferLocal);
        const Rows rows = co_await std::move(read);
        Rows sales;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(sales), isSale);
        co_return sales;
    }
    // A window of a big shop's sales (a year of them) is looked through off the UI thread.
    QCoro::Task<Rows> picking = BackgroundRun::of([full = std::move(full)] { return dashSvcActiveSales(full); });
    co_return co_await std::move(picking);
}

QCoro::Task<Rows> dashSvcReturns(DashboardWindow window, bool preferLocal, DashSvcProgressPtr progress, int steps)
{
    const DashSvcStepOnExit counted{progress, steps};
    const QString from = IsoTime::format(window.start);
    const QString to = IsoTime::format(window.end);
    PagedReader::QueryFactory query = [=] {
        return Db::from(QStringLiteral("sales_returns"), preferLocal)
            .select(QStringLiteral("id,sale_movement_id,item_id,customer_id,qty,refund_amount,returned_at"))
            .gte(QStringLiteral("returned_at"), from)
            .lt(QStringLiteral("returned_at"), to);
    };
    QCoro::Task<Rows> read = dashSvcReadAll(std::move(query));
    co_return co_await std::move(read);
}

QCoro::Task<Rows> dashSvcList(QString table, QString columns, bool preferLocal, DashSvcProgressPtr progress)
{
    const DashSvcStepOnExit counted{progress, 1};
    PagedReader::QueryFactory query = [=] { return Db::from(table, preferLocal).select(columns); };
    QCoro::Task<Rows> read = dashSvcReadAll(std::move(query));
    co_return co_await std::move(read);
}

QCoro::Task<Rows> dashSvcTodayExpenses(QString today, bool preferLocal, DashSvcProgressPtr progress)
{
    const DashSvcStepOnExit counted{progress, 1};
    PagedReader::QueryFactory query = [=] {
        return Db::from(QStringLiteral("expenses"), preferLocal)
            .select(QStringLiteral("id,amount"))
            .orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false"))
            .eq(QStringLiteral("expense_date"), today);
    };
    QCoro::Task<Rows> read = dashSvcReadAll(std::move(query));
    co_return co_await std::move(read);
}

QCoro::Task<StockBalances> dashSvcBalances(bool preferLocal)
{
    QCoro::Task<StockBalances> read = StockBalanceService::loadQtyByItem(preferLocal);
    co_return co_await std::move(read);
}

struct DashSvcStock {
    Rows items;
    QHash<QString, double> qty;
    bool exact = true;  // false: a scan of a local copy that may miss movements
};

QCoro::Task<DashSvcStock> dashSvcStock(bool preferLocal, DashSvcProgressPtr progress)
{
    const DashSvcStepOnExit counted{progress, 1};
    PagedReader::QueryFactory itemQuery = [=] {
        return Db::from(QStringLiteral("items"), preferLocal).select(QStringLiteral("id,name_mm,purchase_price,alert_qty,is_deleted"));
    };
    QCoro::Task<Rows> items = dashSvcReadAll(std::move(itemQuery));
    QCoro::Task<StockBalances> balances = dashSvcBalances(preferLocal);
    std::exception_ptr failure;
    DashSvcStock stock;
    try {
        stock.items = co_await std::move(items);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        const StockBalances read = co_await std::move(balances);
        stock.qty = read.qty();
        stock.exact = read.exact();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return stock;
}

QCoro::Task<QHash<QString, Row>> dashSvcLookup(QStringList ids, bool preferLocal)
{
    // In chunks: a long id list makes a URL that gateways refuse, and one answer is capped.
    std::vector<QCoro::Task<Rows>> chunks;
    for (qsizetype at = 0; at < ids.size(); at += DashboardStatsService::kLookupChunk) {
        QJsonArray chunk;
        for (const QString& id : ids.mid(at, DashboardStatsService::kLookupChunk))
            chunk.append(id);
        DbQuery query = Db::from(QStringLiteral("stock_movements"), preferLocal)
                            .select(QStringLiteral("id,qty,profit_amount"))
                            .inFilter(QStringLiteral("id"), chunk);
        chunks.push_back(query.rows());
    }
    QHash<QString, Row> lookup;
    std::exception_ptr failure;
    for (QCoro::Task<Rows>& chunk : chunks) {
        try {
            const Rows rows = co_await std::move(chunk);
            for (const Row& r : rows)
                lookup.insert(RowValue::text(r.value(QStringLiteral("id"))), r);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return lookup;
}

// Awaits a read and keeps its first failure, so that every started read is awaited.
template <typename T>
QCoro::Task<> dashSvcTake(QCoro::Task<T>& task, T& into, std::exception_ptr& failure)
{
    try {
        into = co_await std::move(task);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

// The local pass's reads, on the thread that runs it, through the local engine taken on the UI
// thread. The item rows and their stock are the app's catalogue (given); the deleted items are
// read here, as their names stand on their old sales. Every list in the order the paged reads of
// the server pass give it: the sales a week at a time by id, the rest by id.
DashboardRows dashSvcReadLocal(const Db::LocalRunner& runner, const DashboardWindows& windows, Rows heldItems)
{
    const auto read = [&runner](const DbQuery& query) { return Db::runLocalAtOnce(runner, query.spec()); };
    const QString id = QStringLiteral("id");
    DashboardRows rows;

    QDateTime from = windows.whole.start;
    while (from < windows.whole.end) {
        const QDateTime to = std::min(from.date().addDays(DashboardStatsService::kSaleSliceDays).startOfDay(), windows.whole.end);
        DbQuery slice = Db::from(QStringLiteral("stock_movements"), true)
                            .select(kDashSvcSaleColumns)
                            .gte(QStringLiteral("moved_at"), IsoTime::format(from))
                            .lt(QStringLiteral("moved_at"), IsoTime::format(to));
        slice.order(id, true);
        for (const Row& r : read(slice)) {
            if (r.value(QStringLiteral("reason")).toString() == u"SALE" && DashboardFigures::isActiveSale(r))
                rows.sales.append(r);
        }
        from = to;
    }

    DbQuery returns = Db::from(QStringLiteral("sales_returns"), true)
                          .select(QStringLiteral("id,sale_movement_id,item_id,customer_id,qty,refund_amount,returned_at"))
                          .gte(QStringLiteral("returned_at"), IsoTime::format(windows.whole.start))
                          .lt(QStringLiteral("returned_at"), IsoTime::format(windows.whole.end));
    rows.returns = read(returns.order(id, true));

    DbQuery deleted = Db::from(QStringLiteral("items"), true).select(QStringLiteral("id,name_mm,purchase_price,alert_qty,is_deleted"));
    deleted.eq(QStringLiteral("is_deleted"), true);
    rows.items = std::move(heldItems);
    rows.items += read(deleted);
    std::sort(rows.items.begin(), rows.items.end(),
              [](const Row& a, const Row& b) { return ItemRow::id(a) < ItemRow::id(b); });

    DbQuery customers = Db::from(QStringLiteral("customers"), true).select(QStringLiteral("id,name"));
    rows.customers = read(customers.order(id, true));
    DbQuery suppliers = Db::from(QStringLiteral("suppliers"), true).select(QStringLiteral("id,debt,is_deleted"));
    rows.suppliers = read(suppliers.order(id, true));
    DbQuery expenses = Db::from(QStringLiteral("expenses"), true).select(QStringLiteral("id,amount"));
    expenses.orFilter(QStringLiteral("is_deleted.is.null,is_deleted.eq.false")).eq(QStringLiteral("expense_date"), windows.todayText());
    rows.todayExpenses = read(expenses.order(id, true));

    const QStringList lookupIds = DashboardFigures::lookupIds(rows.returns);
    for (qsizetype at = 0; at < lookupIds.size(); at += DashboardStatsService::kLookupChunk) {
        QJsonArray chunk;
        for (const QString& saleId : lookupIds.mid(at, DashboardStatsService::kLookupChunk))
            chunk.append(saleId);
        DbQuery lookup = Db::from(QStringLiteral("stock_movements"), true).select(QStringLiteral("id,qty,profit_amount"));
        for (const Row& r : read(lookup.inFilter(id, chunk)))
            rows.saleLookup.insert(RowValue::text(r.value(id)), r);
    }
    return rows;
}

}  // namespace

DashboardStatsService::DashboardStatsService(bool preferLocal) : m_preferLocal(preferLocal) {}

void DashboardStatsService::setClock(std::function<QDateTime()> now) { dashSvcClock() = std::move(now); }

int DashboardStatsService::monthStartDay() { return ShopProfileService::notifier().value().monthStartDay; }

QCoro::Task<DashboardRows> DashboardStatsService::readRows(DashboardWindows windows, Progress onProgress) const
{
    auto progress = std::make_shared<DashSvcProgress>();
    progress->report = std::move(onProgress);
    progress->start();
    // A pass that the query facade would answer from the local copy anyway (by choice, or
    // offline) reads it off the UI thread.
    if (Db::hasLocalRunner() && Db::readsLocally(QStringLiteral("items"), m_preferLocal)) {
        QCoro::Task<DashboardRows> local = readLocalRows(std::move(windows), m_preferLocal);
        DashboardRows rows = co_await std::move(local);
        progress->step(kSteps);
        co_return rows;
    }

    // Every read starts before any is awaited. The sale and return reads stand for the six
    // window reads each; the dead-stock step ends with the item and sale reads it needs.
    const bool local = m_preferLocal;
    // Before a sync of the local copy has completed it holds only part of the shop: a read
    // answered there, by choice or because the backend could not be reached, leaves the
    // figures incomplete.
    const bool copyFilled = SyncEngine::status().value().lastSyncedAt.has_value();
    const bool readsCopy = Db::readsLocally(QStringLiteral("items"), local);
    const quint64 fallbacks = Db::localFallbacks();
    QCoro::Task<Rows> sales = dashSvcSales(windows.whole, local, progress, 6);
    QCoro::Task<Rows> returns = dashSvcReturns(windows.whole, local, progress, 6);
    QCoro::Task<DashSvcStock> stock = dashSvcStock(local, progress);
    QCoro::Task<Rows> customers = dashSvcList(QStringLiteral("customers"), QStringLiteral("id,name"), local, progress);
    QCoro::Task<Rows> suppliers = dashSvcList(QStringLiteral("suppliers"), QStringLiteral("id,debt,is_deleted"), local, progress);
    QCoro::Task<Rows> expenses = dashSvcTodayExpenses(windows.todayText(), local, progress);

    DashboardRows rows;
    DashSvcStock stockRows;
    std::exception_ptr failure;
    co_await dashSvcTake(sales, rows.sales, failure);
    co_await dashSvcTake(stock, stockRows, failure);
    progress->step();  // dead stock: its items and its sales are in
    co_await dashSvcTake(returns, rows.returns, failure);
    co_await dashSvcTake(customers, rows.customers, failure);
    co_await dashSvcTake(suppliers, rows.suppliers, failure);
    co_await dashSvcTake(expenses, rows.todayExpenses, failure);
    if (failure)
        std::rethrow_exception(failure);
    rows.items = std::move(stockRows.items);
    rows.qtyByItem = std::move(stockRows.qty);
    rows.balancesExact = stockRows.exact;

    QStringList lookupIds = DashboardFigures::lookupIds(rows.returns);
    QCoro::Task<QHash<QString, Row>> lookup = dashSvcLookup(std::move(lookupIds), local);
    rows.saleLookup = co_await std::move(lookup);
    rows.copyWhole = copyFilled || (!readsCopy && !Db::readsLocally(QStringLiteral("items"), local) &&
                                    Db::localFallbacks() == fallbacks);
    progress->step();
    co_return rows;
}

QCoro::Task<DashboardStats> DashboardStatsService::loadStats(Progress onProgress) const
{
    const QDateTime now = dashSvcClock() ? dashSvcClock()() : QDateTime::currentDateTime();
    const DashboardWindows windows = DashboardWindows::at(now, monthStartDay());
    QCoro::Task<DashboardRows> read = readRows(windows, std::move(onProgress));
    DashboardRows rows = co_await std::move(read);
    // A big shop's figures take a while to work out: off the UI thread.
    auto compute = [windows, rows = std::move(rows)] { return DashboardFigures::compute(windows, rows); };
    QCoro::Task<DashboardStats> computing = BackgroundRun::of(std::move(compute));
    co_return co_await std::move(computing);
}

QCoro::Task<DashboardRows> DashboardStatsService::readLocalRows(DashboardWindows windows, bool preferLocal)
{
    // The items and their stock as the app holds them, kept up to date with every change: no
    // read of the whole catalogue, no sum over the whole ledger here.
    QCoro::Task<ItemCatalogue::Items> held = ItemCatalogue::shared().items();
    ItemCatalogue::Items items = co_await std::move(held);
    // As a scan of the local ledger counts them: whole once a sync of the copy has completed,
    // and by choice (online) only when it completed without an error; offline there is no
    // other copy to wait for. Before a sync of the copy has completed it holds only part of the
    // shop.
    const SyncStatus status = SyncEngine::status().value();
    const bool exact = status.lastSyncedAt.has_value() && (!preferLocal || !status.lastError.has_value());
    const bool copyFilled = status.lastSyncedAt.has_value();
    QHash<QString, double> qty = items.balances.qty();

    // Everything else is read, and sorted, on a worker through a connection of its own.
    auto work = [runner = Db::localRunner(), windows, rows = std::move(items.rows)]() mutable {
        return dashSvcReadLocal(runner, windows, std::move(rows));
    };
    QCoro::Task<DashboardRows> reading = BackgroundRead::of(std::move(work));
    DashboardRows rows = co_await std::move(reading);
    rows.qtyByItem = std::move(qty);
    rows.balancesExact = exact;
    rows.copyWhole = copyFilled;
    co_return rows;
}
