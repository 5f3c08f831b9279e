/*
 * Fetches one customer's row and four lists of related rows for the profile. load first resolves
 * the id, then picks the local copy or the server from the resolved id, and uses that one choice
 * for all five reads. The lists share one helper, which differs by table, columns and time column
 * and leaves the paging to PagedReader. The reads run one after another, and the result is
 * returned only once the last has finished.
 */
#include "shop/customers/customer_profile_loader.h"

#include "data/db.h"
#include "data/id_remap.h"
#include "data/local_id.h"
#include "data/paged_reader.h"
#include "ground/row_value.h"

#include <QRegularExpression>

namespace {

// Not a coroutine: the read is only handed on.
QCoro::Task<Rows> profileLoaderReadAll(QString table, QString columns, QJsonValue id, bool local, QString timeColumn)
{
    // Captures by value, since the factory is handed on and can outlive this function's
    // parameters.
    PagedReader::QueryFactory factory = [table, columns, id, local] {
        DbQuery q = Db::from(table, local).select(columns).eq(QStringLiteral("customer_id"), id);
        // Movements with another reason that name the customer must not show up as sales.
        if (table == QLatin1String("stock_movements"))
            q.eq(QStringLiteral("reason"), QStringLiteral("SALE"));
        return q;
    };
    QList<QueryOrder> orders;
    orders.append(QueryOrder{timeColumn, false});
    // Rows with the same time need a second key: without a fixed order between them, a page
    // boundary could repeat one row and skip another.
    orders.append(QueryOrder{QStringLiteral("id"), false});
    return PagedReader::readAll(std::move(factory), std::move(orders));
}

}  // namespace

QJsonValue CustomerProfileLoader::resolvedId(const QJsonValue& id)
{
    const QString text = IdRemap::resolve(RowValue::text(id));
    // At most 15 digits always fit a qint64 and stay exact as a JSON double. A longer run of
    // digits, or an id with any other character, is kept as text.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,15}$"));
    if (whole.match(text).hasMatch())
        return QJsonValue(text.toLongLong());
    return QJsonValue(text);
}

// Expects the result of resolvedId; with the opening id, a customer sent since would still be
// looked for in the local copy.
bool CustomerProfileLoader::readsLocal(const QJsonValue& resolved) { return LocalId::isLocal(RowValue::text(resolved)); }

QCoro::Task<CustomerProfileLoader::Loaded> CustomerProfileLoader::load(QJsonValue id)
{
    const QJsonValue key = resolvedId(id);
    const bool local = readsLocal(key);
    const QString customerColumns = QStringLiteral("id,name,debt,phone,address,customer_type,credit_term_days");
    const QString salesTable = QStringLiteral("stock_movements");
    const QString salesColumns = QStringLiteral(
        "id,item_id,qty,unit_price,line_total,payment_type,due_date,customer_id,note,is_reversed,moved_at,"
        "items(name_mm,category,sub_category)");
    const QString paymentsTable = QStringLiteral("credit_payments");
    const QString paymentColumns = QStringLiteral("id,amount,kind,note,paid_at,stock_movement_id");
    const QString receiptsTable = QStringLiteral("sales_receipts");
    const QString all = QStringLiteral("*");
    const QString movedAt = QStringLiteral("moved_at");
    const QString paidAt = QStringLiteral("paid_at");
    const QString createdAt = QStringLiteral("created_at");
    const QString returnsTable = QStringLiteral("sales_returns");
    const QString returnColumns = QStringLiteral("id,sale_movement_id,qty,refund_amount,customer_id,returned_at");
    const QString returnedAt = QStringLiteral("returned_at");
    Loaded out;
    DbQuery customer = Db::from(QStringLiteral("customers"), local).select(customerColumns).eq(QStringLiteral("id"), key);
    QCoro::Task<std::optional<Row>> one = customer.maybeSingle();
    // No row is not a failure here: customer stays none and the lists are still read.
    out.customer = co_await std::move(one);
    QCoro::Task<Rows> sales = profileLoaderReadAll(salesTable, salesColumns, key, local, movedAt);
    out.sales = co_await std::move(sales);
    QCoro::Task<Rows> payments = profileLoaderReadAll(paymentsTable, paymentColumns, key, local, paidAt);
    out.payments = co_await std::move(payments);
    QCoro::Task<Rows> receipts = profileLoaderReadAll(receiptsTable, all, key, local, createdAt);
    out.receipts = co_await std::move(receipts);
    QCoro::Task<Rows> returns = profileLoaderReadAll(returnsTable, returnColumns, key, local, returnedAt);
    out.returns = co_await std::move(returns);
    co_return out;
}
