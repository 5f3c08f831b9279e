#pragma once

#include "data/db_query.h"
#include "data/query_spec.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What a paged read yields: the rows, and whether a row cap cut the list short.
struct PagedRows {
    Rows rows;
    bool cutShort = false;
};

// Reads a whole list through the query facade, page by page, so that no row is lost to the
// backend's cap on one answer (1000 rows) and none is read twice.
//
// The factory makes a fresh query for every page: the table, the select list and the filters
// (Db::from(table, preferLocal).select(columns).eq(...)). The reader adds the order and the
// page window. The order always ends on the unique key ("id" unless told otherwise): when the
// given order does not already end on it, the key is appended ascending, so offset pages over
// ties on the other columns neither repeat nor skip rows.
//
// An order on the unique key alone is read by key ("key > last key seen"), which costs the same
// for the last page as for the first; any other order is read by offset. Pages are of
// pageSize() rows; the first shorter page ends the read. A page the query facade would answer
// from the local copy (Db::readsLocally), which caps no answer, is not cut: the rest of the list
// comes in that one query, in the same order. With a row cap, at most that many rows are
// answered and cutShort says that more were there.
class PagedReader {
public:
    using QueryFactory = std::function<DbQuery()>;

    static constexpr int kPageSize = 1000;
    // The rows asked for per page; kPageSize unless a test runs against a smaller backend cap.
    static int pageSize();
    static void setPageSize(int rows);

    explicit PagedReader(QueryFactory factory, QList<QueryOrder> orders = {},
                         std::optional<int> rowCap = std::nullopt, QString uniqueKey = QStringLiteral("id"));

    // Every row (or the first rowCap rows) in the order. A failure of any page reaches the
    // caller, and the rows already read are dropped.
    QCoro::Task<PagedRows> read() const;

    // The whole list without a cap.
    static QCoro::Task<Rows> readAll(QueryFactory factory, QList<QueryOrder> orders = {});

    // The order actually used: the given one, ending on the unique key.
    QList<QueryOrder> effectiveOrder() const;

private:
    QueryFactory m_factory;
    QList<QueryOrder> m_orders;
    std::optional<int> m_rowCap;
    QString m_key;
};
