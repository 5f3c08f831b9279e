#pragma once

#include "core/rules/fiscal_period.h"

#include <QList>
#include <QString>

// One figure of a chart: a day ("07/14") or a fiscal period ("07" or "07/15") and its amount.
struct TrendPoint {
    QString label;
    double value = 0;
    bool operator==(const TrendPoint&) const = default;
};

// An item name's pieces sold and revenue over a window, after its returns.
struct BestSeller {
    QString name;  // the item's name_mm, or "-" when the sale row carries none
    double qty = 0;
    double revenue = 0;
    bool operator==(const BestSeller&) const = default;
};

// A customer's net sales over the current fiscal period.
struct TopCustomer {
    QString id;
    QString name;
    double total = 0;
    int count = 0;  // sale lines, one per sold item line, not per receipt
    bool operator==(const TopCustomer&) const = default;
};

// An item in stock that sold nothing in the last 30 days.
struct DeadStockItem {
    QString name;  // name_mm, or "-"
    double qty = 0;
    bool operator==(const DeadStockItem&) const = default;
};

// The dashboard's snapshot: amounts in the shop's currency, quantities in pieces. Built once by
// DashboardFigures and never changed after.
struct DashboardStats {
    double todaySales = 0;      // today's net sales, never below 0
    double todayNetProfit = 0;  // today's net profit (never below 0) minus today's expenses
    double stockValue = 0;      // stock on hand at purchase price
    int lowStockCount = 0;      // items that need restocking
    QList<TrendPoint> trend7d;      // net revenue per day, the seven days ending today, oldest first
    QList<TrendPoint> profitTrend;  // net profit per fiscal period, the four ending with the current one
    QList<BestSeller> bestToday;
    QList<BestSeller> bestWeek;
    QList<BestSeller> bestMonth;
    QList<TopCustomer> topCustomers;  // of the current fiscal period
    double rev7d = 0;
    double revPrev7d = 0;
    double weekGrowth = 0;  // percent
    double revPeriod = 0;
    double revPrevPeriod = 0;
    double monthGrowth = 0;  // percent
    QList<DeadStockItem> deadStock;
    double supplierDebt = 0;
    FiscalPeriod currentPeriod;
    // False when the stock value stands on balances that may miss movements (the backend could
    // not answer and the local copy is still filling): the figure is then not shown.
    bool stockValueWhole = true;
    // False when some figures were read from this device's copy before a sync of it had ever
    // completed (read locally, or answered there when the backend could not be reached): such
    // figures may miss most of the shop, and none of them is shown as a figure.
    bool copyWhole = true;

    bool operator==(const DashboardStats&) const = default;
};
