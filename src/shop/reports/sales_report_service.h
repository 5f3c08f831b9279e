#pragma once

#include "ground/row.h"
#include "shop/shifts/tender_total.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// What the sales report reads for a range of calendar days: every sale movement of the window
// with its item, every return of the window, and the takings by payment tender.
struct SalesReportRead {
    Rows saleRows;
    Rows returns;
    QList<TenderTotal> tenders;
};

// The sales report's reads, through the query facade (the backend when online, the local copy
// otherwise). Every list is read whole, in pages ordered by its time column and then the id,
// both newest first, so neither a busy day past the backend's row cap nor the ties of one
// checkout's lines lose or repeat a row.
class SalesReportService {
public:
    SalesReportService() = delete;

    static inline const QString kSaleColumns = QStringLiteral(
        "id,qty,unit_price,cost_price,line_total,profit_amount,moved_at,payment_type,note,direction,is_reversed,"
        "items(name_mm,category,sub_category,barcode)");

    // The window of a range of days: the first day's start up to the start of the day after
    // the last (local calendar days).
    static QDateTime windowStart(QDate first) { return first.startOfDay(); }
    static QDateTime windowEnd(QDate last) { return last.addDays(1).startOfDay(); }

    // The three reads, run together; a failure of any reaches the caller once all have ended.
    static QCoro::Task<SalesReportRead> read(QDate first, QDate last);

    static QCoro::Task<Rows> readSaleRows(QDateTime from, QDateTime to);
    static QCoro::Task<Rows> readReturns(QDateTime from, QDateTime to);
};
