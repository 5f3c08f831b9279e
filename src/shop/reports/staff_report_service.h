#pragma once

#include "data/db_query.h"
#include "ground/row.h"
#include "shop/reports/staff_report_row.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// What each member sold in a window: the shop's sale lines, receipts and returns grouped by the
// member who wrote them (created_by). Reads through the query facade, the backend when online.
class StaffReportService {
public:
    using Filter = std::function<void(DbQuery&)>;

    // The rows of [from, to), by revenue, largest first. Purchase prices (and so the profit)
    // are read only for the admin of the access in force.
    QCoro::Task<QList<StaffReportRow>> load(QDateTime from, QDateTime to) const;

    // Every row of the table whose time column lies in [from, to), read whole in pages ordered
    // by the time column and then the id, both newest first.
    static QCoro::Task<Rows> _page(QString table, QString columns, QString timeColumn, QDateTime from, QDateTime to,
                                   Filter filter = {});
    // Item id to purchase price for the items of the sale lines (in chunks of 200 ids); items
    // without a price stay out.
    static QCoro::Task<QHash<QString, double>> _purchasePrices(Rows saleLines);

    // Groups the rows by created_by (sale lines first, then receipts, then returns) and sorts by
    // revenue, largest first; rows of equal revenue keep the order their member was first met.
    static QList<StaffReportRow> aggregate(const Rows& saleLines, const QHash<QString, double>& prices,
                                           const Rows& receipts, const Rows& returns, bool admin);
};
