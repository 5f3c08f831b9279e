#include "shop/stock/stock_balance_service.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/local_db.h"
#include "data/local_ledger.h"
#include "data/paged_reader.h"
#include "data/sync_engine.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <utility>

namespace {

const QString kFunction = QStringLiteral("item_stock_balances_v1");

}  // namespace

QCoro::Task<Rows> StockBalanceService::fetchAllRows(QString table, QString columns, std::optional<QString> orderBy,
                                                    bool ascending, bool preferLocal)
{
    QList<QueryOrder> orders;
    if (orderBy && !orderBy->trimmed().isEmpty())
        orders.append(QueryOrder{orderBy->trimmed(), ascending});
    PagedReader::QueryFactory factory = [table, columns, preferLocal] {
        return Db::from(table, preferLocal).select(columns);
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    co_return co_await std::move(read);
}

StockBalances StockBalanceService::_sumLedger(const Rows& movements, bool exact)
{
    QHash<QString, double> qty;
    QHash<QString, double> sold;
    qty.reserve(movements.size() / 4);
    for (const Row& row : movements) {
        const QString id = RowValue::text(row.value(QStringLiteral("item_id")));
        if (id.isEmpty())
            continue;
        const QString direction = RowValue::text(row.value(QStringLiteral("direction"))).toLower();
        const double q = RowValue::number(row.value(QStringLiteral("qty")));
        if (direction == QLatin1String("in")) {
            qty[id] += q;
        } else if (direction == QLatin1String("out")) {
            qty[id] -= q;
            sold[id] += q;
        }
    }
    return StockBalances(std::move(qty), std::move(sold), exact);
}

QCoro::Task<StockBalances> StockBalanceService::_scanLedger(bool exact, bool preferLocal)
{
    // Where the facade would answer from the local copy anyway, the ledger is added up there in
    // one pass, without decoding each movement's whole row.
    if ((preferLocal || !ConnectivityService::isOnline()) && Db::hasLocalRunner()) {
        LocalLedger::Sums sums = LocalLedger::stockSums(LocalDb::instance());
        co_return StockBalances(std::move(sums.qty), std::move(sums.sold), exact);
    }
    QCoro::Task<Rows> read = fetchAllRows(QStringLiteral("stock_movements"), QStringLiteral("item_id,direction,qty"),
                                          std::nullopt, true, preferLocal);
    const Rows movements = co_await std::move(read);
    co_return _sumLedger(movements, exact);
}

QCoro::Task<StockBalances> StockBalanceService::_readBackendFunction()
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No backend client"));
    QHash<QString, double> qty;
    QHash<QString, double> sold;
    const int page = PagedReader::pageSize();
    for (qint64 offset = 0;; offset += page) {
        const BackendClient::Params params{{QStringLiteral("order"), QStringLiteral("item_id.asc")},
                                           {QStringLiteral("offset"), QString::number(offset)},
                                           {QStringLiteral("limit"), QString::number(page)}};
        const QJsonObject noArgs;
        QCoro::Task<QJsonValue> call = client->rpc(kFunction, noArgs, params);
        const QJsonValue answer = co_await std::move(call);
        const Rows rows = Db::rowsOf(answer, kFunction);
        for (const Row& row : rows) {
            const QString id = RowValue::text(row.value(QStringLiteral("item_id")));
            if (id.isEmpty())
                continue;
            qty.insert(id, RowValue::number(row.value(QStringLiteral("qty"))));
            sold.insert(id, RowValue::number(row.value(QStringLiteral("sold_qty"))));
        }
        if (rows.size() < page)
            break;
    }
    co_return StockBalances(std::move(qty), std::move(sold), true);
}

QCoro::Task<StockBalances> StockBalanceService::loadQtyByItem(bool preferLocal)
{
    if (preferLocal) {
        const SyncStatus status = SyncEngine::status().value();
        const bool exact = status.lastSyncedAt.has_value() && !status.lastError.has_value();
        QCoro::Task<StockBalances> scan = _scanLedger(exact, true);
        co_return co_await std::move(scan);
    }
    if (!ConnectivityService::isOnline()) {
        // Offline (Work offline on, or no network) the local copy is all there is: its ledger
        // is the whole shop's once a sync of it has completed, with this device's own writes
        // since.
        const bool whole = SyncEngine::status().value().lastSyncedAt.has_value();
        QCoro::Task<StockBalances> scan = _scanLedger(whole, false);
        co_return co_await std::move(scan);
    }
    bool failed = false;
    StockBalances balances;
    try {
        QCoro::Task<StockBalances> read = _readBackendFunction();
        balances = co_await std::move(read);
    } catch (...) {
        // Any failure of the backend function falls back to the ledger scan, without a report.
        failed = true;
    }
    if (failed) {
        QCoro::Task<StockBalances> scan = _scanLedger(false, false);
        co_return co_await std::move(scan);
    }
    co_return balances;
}
