/*
 * Reads an item's purchase and sale-price histories and works out the change shown beside an
 * entry. Purchases go through the query facade and are filtered again here; sale prices are a
 * direct REST read, which throws when there is no backend client. The two change functions are
 * pure and work on the rows these loads return.
 */
#include "shop/catalogue/price_history_service.h"

#include "data/db.h"
#include "data/db_query.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>

QCoro::Task<Rows> PriceHistoryService::loadPurchases(QString itemId)
{
    DbQuery query = Db::from(QStringLiteral("stock_movements")).select(QStringLiteral("cost_price,moved_at,qty,reason,supplier_id"));
    query.eq(QStringLiteral("item_id"), itemId)
        .eq(QStringLiteral("direction"), QStringLiteral("IN"))
        .notFilter(QStringLiteral("cost_price"), QStringLiteral("is"), QJsonValue())
        .order(QStringLiteral("moved_at"))
        .limit(kLimit);
    const Rows rows = co_await query;
    Rows out;
    // The limit was applied by the query, before this filter, so dropping rows whose cost is not
    // above zero can leave fewer than kLimit.
    for (const Row& row : rows)
        if (F::asDouble(row.value(QStringLiteral("cost_price"))) > 0)
            out.append(row);
    co_return out;
}

QCoro::Task<Rows> PriceHistoryService::loadSellPrices(QString itemId)
{
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No backend client"));
    const QList<QPair<QString, QString>> params{{QStringLiteral("select"), QStringLiteral("old_price,new_price,source,changed_at")},
                                                {QStringLiteral("item_id"), QStringLiteral("eq.") + itemId},
                                                {QStringLiteral("order"), QStringLiteral("changed_at.desc")},
                                                {QStringLiteral("limit"), QString::number(kLimit)}};
    QCoro::Task<QJsonValue> read = client->restGet(QStringLiteral("item_price_history"), params);
    const QJsonValue answer = co_await std::move(read);
    co_return Db::rowsOf(answer, QStringLiteral("item_price_history"));
}

std::optional<double> PriceHistoryService::purchaseChange(const Rows& rows, int index)
{
    // The next index holds the older purchase. With costs 120, 100, 110, index 0 gives 20, index 1
    // gives -10 and index 2 gives none.
    if (index < 0 || index + 1 >= rows.size())
        return std::nullopt;
    return F::asDouble(rows[index].value(QStringLiteral("cost_price"))) -
           F::asDouble(rows[index + 1].value(QStringLiteral("cost_price")));
}

std::optional<double> PriceHistoryService::sellChange(const Row& row)
{
    const QJsonValue old = row.value(QStringLiteral("old_price"));
    // No old price means there is nothing to compare with, which differs from a change of 0.
    if (old.isNull() || old.isUndefined())
        return std::nullopt;
    return F::asDouble(row.value(QStringLiteral("new_price"))) - F::asDouble(old);
}
