/*
 * Fetches a list in a loop of queries, each built anew by the factory, and joins the answers into
 * one row list. A pass works out how many rows to ask for, marks its place with a filter on the
 * last key or with an offset window, and awaits the query. The loop ends on a short page, on a
 * reached cap or after one uncut local answer. Then the surplus row goes, and so does a key column
 * that was added for paging. The page size is one value shared by all readers.
 */
#include "data/paged_reader.h"

#include "data/db.h"
#include "ground/failures.h"

#include <QJsonValue>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

int g_pageSize = PagedReader::kPageSize;

// True when the select text hands back the column (all columns, or the column named on top).
bool _selects(const QuerySpec& spec, const QString& column)
{
    const std::optional<QStringList> projection = spec.projection();
    if (!projection)
        return true;
    for (const QString& entry : *projection) {
        // "alias:column" and "column::cast" forms name the column after the colon / before it.
        QString name = entry.trimmed();
        const qsizetype cast = name.indexOf(QStringLiteral("::"));
        if (cast >= 0)
            name = name.left(cast);
        // An embed such as "categories(id)" arrives here as "categories", so its id does not pass
        // for the row's own.
        if (name == column || name == QLatin1Char('*'))
            return true;
    }
    return false;
}

}  // namespace

int PagedReader::pageSize() { return g_pageSize; }

// At least 1: with a page of 0 rows a paged read would stop before its first query.
void PagedReader::setPageSize(int rows) { g_pageSize = std::max(1, rows); }

PagedReader::PagedReader(QueryFactory factory, QList<QueryOrder> orders, std::optional<int> rowCap, QString uniqueKey)
    : m_factory(std::move(factory)), m_orders(std::move(orders)), m_rowCap(rowCap), m_key(std::move(uniqueKey))
{
    if (m_key.trimmed().isEmpty())
        m_key = QStringLiteral("id");
    // Blank columns order nothing.
    m_orders.removeIf([](const QueryOrder& o) { return o.column.trimmed().isEmpty(); });
}

QList<QueryOrder> PagedReader::effectiveOrder() const
{
    QList<QueryOrder> orders = m_orders;
    if (orders.isEmpty() || orders.last().column != m_key)
        orders.append(QueryOrder{m_key, true});
    return orders;
}

// The coroutine uses the members after each suspension, so the reader must outlive the task; in
// readAll() the reader lives in that coroutine's own frame.
QCoro::Task<PagedRows> PagedReader::read() const
{
    if (!m_factory)
        throw ArgumentError(QStringLiteral("A paged read needs a query"));
    const QList<QueryOrder> orders = effectiveOrder();
    const bool byKey = orders.size() == 1;
    const bool keyAscending = orders.first().ascending;
    const int page = g_pageSize;
    // One row beyond the cap tells whether the cap cut the list.
    const std::optional<qint64> wanted = m_rowCap ? std::optional<qint64>(qint64(std::max(0, *m_rowCap)) + 1) : std::nullopt;

    PagedRows out;
    bool addedKey = false;
    QJsonValue lastKey;
    qint64 offset = 0;
    while (true) {
        const qint64 have = out.rows.size();
        const DbQuery made = m_factory();
        QuerySpec spec = made.spec();
        if (!spec.orders.isEmpty() || spec.limit || spec.rangeFrom || spec.rangeTo)
            throw ArgumentError(QStringLiteral("The query of a paged read of \"%1\" must leave order and window to the reader")
                                    .arg(spec.table));
        // The local copy puts no cap on an answer: once the next page would come from it, the
        // rest of the list is one query. Pages over it would sort and skip the rows before
        // each window again.
        const bool rest = Db::readsLocally(spec.table, made.preferLocal());
        std::optional<qint64> ask = rest ? std::nullopt : std::optional<qint64>(page);
        // With a cap of 1500 and pages of 1000, wanted is 1501: full pages make the passes ask for
        // 1000, then 501, then 0, which ends the loop.
        if (wanted)
            ask = std::min<qint64>({ask.value_or(*wanted), *wanted - have, std::numeric_limits<int>::max()});
        if (ask && *ask <= 0)
            break;

        // The next page is found by the last key, so the key has to be in the answer even when the
        // caller did not select it.
        if (byKey && !rest && !_selects(spec, m_key)) {
            spec.select = spec.select.trimmed() + QLatin1Char(',') + m_key;
            addedKey = true;
        }
        spec.orders = orders;
        if (byKey) {
            if (have > 0)
                spec.filters.append(QueryFilter{keyAscending ? FilterOp::gt : FilterOp::lt, m_key, lastKey, {}});
            if (ask)
                spec.limit = int(*ask);
        } else if (ask) {
            spec.rangeFrom = int(offset);
            // Both ends are included: offset 1000 and ask 1000 give 1000 to 1999.
            spec.rangeTo = int(std::min<qint64>(offset + *ask - 1, std::numeric_limits<int>::max()));
        } else if (offset > 0) {
            spec.rangeFrom = int(offset);
            spec.rangeTo = std::numeric_limits<int>::max();
        }
        const DbQuery query(std::move(spec), made.preferLocal());
        Rows rows = co_await query;
        // Count and last key are taken before the rows are moved away.
        const qsizetype got = rows.size();
        if (!rows.isEmpty())
            lastKey = rows.last().value(m_key);
        if (out.rows.isEmpty())
            out.rows = std::move(rows);
        else
            out.rows.append(std::move(rows));
        if (rest)
            break;
        offset += got;
        // ask is set here, since only a rest query can lack it. The page size must not exceed the
        // backend's cap, or a full answer would look short and end the read.
        if (got < *ask)
            break;
        // Checked only when another page is due: without a key the next filter would have no place
        // to start from.
        if (byKey && (lastKey.isNull() || lastKey.isUndefined()))
            throw StateError(QStringLiteral("A row of \"%1\" has no %2 to page by").arg(made.spec().table, m_key));
    }

    if (m_rowCap && out.rows.size() > *m_rowCap) {
        out.rows.resize(std::max(0, *m_rowCap));
        out.cutShort = true;
    }
    if (addedKey) {
        for (Row& row : out.rows)
            row.remove(m_key);
    }
    co_return out;
}

QCoro::Task<Rows> PagedReader::readAll(QueryFactory factory, QList<QueryOrder> orders)
{
    const PagedReader reader(std::move(factory), std::move(orders));
    const PagedRows read = co_await reader.read();
    co_return read.rows;
}
