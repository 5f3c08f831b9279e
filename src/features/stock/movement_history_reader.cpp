/*
 * Reads stock movements and sale returns for a range of local days, both through the UTC bounds of
 * windowOf(). The movement read walks down the ledger with a time boundary and an offset among the
 * rows at that time, and turns each row into an entry as its page arrives. The return read sums
 * whole pages into one quantity per sale. Each call keeps its progress in its own locals, so calls
 * share no state.
 */
#include "features/stock/movement_history_reader.h"

#include "data/db.h"
#include "data/db_query.h"
#include "data/db_query_builder.h"
#include "data/paged_reader.h"
#include "ground/f.h"
#include "ground/iso_time.h"
#include "ground/row_value.h"

#include <QSet>
#include <QTimeZone>

namespace {
// A moved_at that is not a string, null included, gives no instant. Instants are compared instead
// of texts, so two spellings of one time count as equal.
std::optional<qint64> movementReaderInstant(const Row& row)
{
    const QJsonValue v = row.value(QStringLiteral("moved_at"));
    if (!v.isString())
        return std::nullopt;
    return IsoTime::parseMicros(v.toString());
}
}  // namespace

QString MovementHistoryReader::columns()
{
    return QStringLiteral("id,item_id,direction,qty,reason,unit_price,cost_price,line_total,profit_amount,payment_type,"
                          "purchase_payment_type,customer_id,supplier_id,note,is_reversed,reversed_of,reversed_at,"
                          "reversed_reason,moved_at,items(name_mm,category,sub_category)");
}

std::optional<std::pair<QString, QString>> MovementHistoryReader::windowOf(const std::optional<DateRange>& range)
{
    // A missing range and an invalid one both mean no bounds at all, not an empty result.
    if (!range || !range->isValid())
        return std::nullopt;
    const auto utcText = [](const QDateTime& local) {
        return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    };
    // At UTC+06:30, the single day 5 March runs from 4 March 17:30Z to 5 March 17:30Z. Asking for
    // the start of the next day, instead of adding 24 hours, stays right when the clocks change.
    return std::make_pair(utcText(range->first.startOfDay()), utcText(range->last.addDays(1).startOfDay()));
}

QCoro::Task<QHash<QString, double>> MovementHistoryReader::returnedBySale(std::optional<DateRange> range)
{
    const auto window = windowOf(range);
    const std::optional<QString> start = window ? std::optional<QString>(window->first) : std::nullopt;
    const PagedReader::QueryFactory query = [start] {
        DbQuery q = Db::from(QStringLiteral("sales_returns")).select(QStringLiteral("id,sale_movement_id,qty"));
        if (start)
            q.gte(QStringLiteral("returned_at"), *start);
        return q;
    };
    const QList<QueryOrder> order{QueryOrder{QStringLiteral("id"), true}};
    QCoro::Task<Rows> reading = PagedReader::readAll(query, order);
    const Rows rows = co_await std::move(reading);
    QHash<QString, double> returned;
    for (const Row& r : rows) {
        const QString sale = RowValue::text(r.value(QStringLiteral("sale_movement_id")));
        // Several returns of one sale add up, so 2 and 3 give 5; a return without a sale id is
        // left out.
        if (!sale.isEmpty())
            returned[sale] += F::asDouble(r.value(QStringLiteral("qty")));
    }
    co_return returned;
}

QCoro::Task<MovementHistoryReader::Result> MovementHistoryReader::read(std::optional<DateRange> range, int cap)
{
    const auto window = windowOf(range);
    const int pageSize = PagedReader::pageSize();
    Result result;
    QSet<QString> seen;
    QSet<QString> pool;  // texts the entries share
    std::optional<QString> boundary;     // the moved_at text the next batch starts at
    std::optional<qint64> boundaryTime;  // and its instant
    int skip = 0;                        // rows at the boundary time already read
    for (;;) {
        DbQuery query = Db::from(QStringLiteral("stock_movements")).select(columns());
        if (window) {
            query.gte(QStringLiteral("moved_at"), window->first);
            query.lt(QStringLiteral("moved_at"), window->second);
        }
        // The bound includes the boundary time, because a page can end in the middle of rows that
        // share it.
        if (boundary)
            query.lte(QStringLiteral("moved_at"), *boundary);
        query.order(QStringLiteral("moved_at")).order(QStringLiteral("id")).range(skip, skip + pageSize - 1);
        const Rows page = co_await query;
        for (const Row& row : page) {
            MovementEntry entry = MovementFilter::entryOf(row, &pool);
            if (seen.contains(entry.id))
                continue;
            seen.insert(entry.id);
            result.entries.append(std::move(entry));
        }
        if (page.size() < pageSize)
            break;
        if (result.entries.size() >= cap) {
            result.truncated = true;
            result.entries.resize(cap);
            break;
        }
        // The next batch: below the last time of this one, past its rows of that time.
        const Row& last = page.last();
        const std::optional<qint64> lastTime = movementReaderInstant(last);
        if (!lastTime) {
            // Rows without a time sort last; page through them by offset.
            skip += int(page.size());
            continue;
        }
        // The whole page lay at the boundary time, so only the offset moves. With 250 rows at one
        // time and pages of 100, skip goes 100, 200, 300; recounting from the page would give 100
        // again and repeat the same read.
        if (boundaryTime && *lastTime == *boundaryTime) {
            skip += int(page.size());
            continue;
        }
        // The column's own text is kept, so digits finer than a millisecond survive in the next
        // bound.
        boundary = RowValue::text(last.value(QStringLiteral("moved_at")));
        boundaryTime = lastTime;
        // If the page ends with three rows at 10:00, skip becomes 3 and the next page starts at
        // the fourth row of that time.
        skip = 0;
        for (const Row& row : page)
            if (movementReaderInstant(row) == lastTime)
                ++skip;
    }
    co_return result;
}
