/*
 * Loads a span of local days in two steps: three paged reads for sales, returns and returned
 * quantities, then one lookup of the items named by those returns. The first two reads are closed
 * at both ends; the third has only a lower bound and is summed per sale.
 */
#include "features/returns/return_window_reader.h"

#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/paged_reader.h"
#include "ground/f.h"
#include "ground/row_value.h"

#include <QJsonArray>
#include <QSet>

std::pair<QString, QString> ReturnWindowReader::bounds(const DateRange& range)
{
    const auto utcText = [](const QDateTime& local) {
        // In a zone at UTC+06:30, local midnight becomes 17:30:00.000Z of the day before.
        return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    };
    // The end is a calendar day later, not 24 hours, so days shortened or lengthened by a clock
    // change stay whole. A range of one day still spans that day.
    return {utcText(range.first.startOfDay()), utcText(range.last.addDays(1).startOfDay())};
}

QString ReturnWindowReader::saleColumns()
{
    // The nested items(...) brings the item's fields with each sale; returnColumns() has none,
    // which is why read() looks items up separately.
    return QStringLiteral("id,item_id,direction,qty,reason,unit_price,cost_price,line_total,payment_type,customer_id,note,"
                          "is_reversed,moved_at,items(name_mm,category,sub_category,barcode)");
}

QString ReturnWindowReader::returnColumns()
{
    return QStringLiteral("id,sale_movement_id,item_id,qty,refund_amount,payment_type,customer_id,note,returned_at");
}

QCoro::Task<QHash<QString, Row>> ReturnWindowReader::readItems(QStringList ids)
{
    QHash<QString, Row> byId;
    // 450 ids are read as 200, 200 and 50; an empty list runs no query. An id without a row is
    // simply missing from the hash.
    for (qsizetype from = 0; from < ids.size(); from += 200) {
        QJsonArray chunk;
        for (const QString& id : ids.mid(from, 200))
            chunk.append(id);
        const Rows rows = co_await Db::from(QStringLiteral("items"))
                              .select(QStringLiteral("id,name_mm,category,sub_category"))
                              .inFilter(QStringLiteral("id"), chunk);
        for (const Row& r : rows)
            byId.insert(RowValue::text(r.value(QStringLiteral("id"))), r);
    }
    co_return byId;
}

QCoro::Task<ReturnWindow> ReturnWindowReader::read(DateRange range)
{
    const auto [start, end] = bounds(range);
    // The reads are created before any is awaited; awaiting each where it is created would force
    // them one after another.
    auto sales = PagedReader::readAll(
        [start, end] {
            DbQuery q = Db::from(QStringLiteral("stock_movements")).select(saleColumns());
            q.eq(QStringLiteral("direction"), QStringLiteral("OUT"))
                .eq(QStringLiteral("reason"), QStringLiteral("SALE"))
                .gte(QStringLiteral("moved_at"), start)
                .lt(QStringLiteral("moved_at"), end);
            return q;
        },
        {QueryOrder{QStringLiteral("moved_at"), false}, QueryOrder{QStringLiteral("id"), false}});
    auto returns = PagedReader::readAll(
        [start, end] {
            DbQuery q = Db::from(QStringLiteral("sales_returns")).select(returnColumns());
            q.gte(QStringLiteral("returned_at"), start).lt(QStringLiteral("returned_at"), end);
            return q;
        },
        {QueryOrder{QStringLiteral("returned_at"), false}, QueryOrder{QStringLiteral("id"), false}});
    // Returns recorded after the window's end still count against its sales.
    auto returned = PagedReader::readAll(
        [start] {
            DbQuery q = Db::from(QStringLiteral("sales_returns")).select(QStringLiteral("id,sale_movement_id,qty,returned_at"));
            q.gte(QStringLiteral("returned_at"), start);
            return q;
        },
        {QueryOrder{QStringLiteral("returned_at"), true}, QueryOrder{QStringLiteral("id"), true}});

    ReturnWindow window;
    window.sales = co_await std::move(sales);
    window.returns = co_await std::move(returns);
    const Rows returnedRows = co_await std::move(returned);
    // operator[] starts a sale at 0, so returns of 2 and 1 give 3. A sale without returns has no
    // entry.
    for (const Row& r : returnedRows)
        window.returnedBySale[RowValue::text(r.value(QStringLiteral("sale_movement_id")))] +=
            F::asDouble(r.value(QStringLiteral("qty")));

    QStringList ids;
    QSet<QString> seen;
    for (const Row& r : std::as_const(window.returns)) {
        const QString id = RowValue::text(r.value(QStringLiteral("item_id")));
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    if (!ids.isEmpty())
        window.itemsById = co_await readItems(ids);
    co_return window;
}
