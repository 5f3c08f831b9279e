#pragma once

#include "ground/row.h"
#include "shop/dashboard/dashboard_stats.h"
#include "shop/dashboard/dashboard_windows.h"

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// What one dashboard pass read, before anything is worked out.
struct DashboardRows {
    Rows sales;    // active sale movements of DashboardWindows::whole; a row's item name is its
                   // embedded items.name_mm when it carries one, else the item read's
    Rows returns;  // sales_returns of the same span, by id
    Rows items;    // every item, deleted ones too, by id
    QHash<QString, double> qtyByItem;  // pieces on hand; an item not named holds 0
    bool balancesExact = true;         // false: the balances may miss movements (a local scan)
    bool copyWhole = true;             // false: some rows came from a local copy still filling
    Rows customers;                    // id, name
    Rows suppliers;                    // debt, is_deleted
    Rows todayExpenses;                // amount, of today's expense_date, not deleted
    QHash<QString, Row> saleLookup;    // sale movement id -> id, qty, profit_amount
};

// Turns the rows of a pass into the dashboard's figures. Pure: no reads, no clock.
//
// Returns follow the shop's return rule: a return takes its refund from revenue, and from profit
// the returned share of its sale's recorded profit (profit_amount / qty x returned qty), or its
// refund when the sale is not in the lookup or its quantity is not above 0. Revenue and profit
// after returns never go below 0. Sale rows are split among the windows by their moved_at,
// return rows by their returned_at; a time without a zone is local time.
class DashboardFigures {
public:
    static DashboardStats compute(const DashboardWindows& windows, const DashboardRows& rows);

    // A sale that counts: reason "SALE", direction empty or "OUT" (any case), not reversed (the
    // value true or a text reading "true"), and a note that does not begin with "Reverse of".
    static bool isActiveSale(const Row& row);
    // (later - earlier) / earlier x 100; with earlier 0: 100 when later is above 0, else 0.
    static double growth(double later, double earlier);
    // Whether growth() took its +100% by rule, not by division: nothing before, something now.
    // With nothing in either span the growth is a plain 0.0% and needs no word.
    static bool growthFromNothing(double later, double earlier);
    // The distinct, non-empty sale_movement_id values of the return rows, in their order.
    static QStringList lookupIds(const Rows& returns);
    // The profit a return takes back (the return rule above).
    static double profitToReverse(const Row& ret, const QHash<QString, Row>& lookup);
    // Epoch milliseconds of a row's time; nothing when it does not parse.
    static std::optional<qint64> timeMs(const QJsonValue& value);
    static double supplierDebt(const Rows& suppliers);
};
