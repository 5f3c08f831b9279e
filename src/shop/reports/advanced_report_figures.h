#pragma once

#include "ground/row.h"
#include "shop/reports/customer_sales.h"
#include "shop/reports/return_adjustments.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

// The figures of the advanced report, computed from the rows read and nothing else: the
// return adjustment of the range rows, the totals, the fiscal-period figures, the top customers,
// the best sellers, the daily points and the searched and sorted item rows, and the small rules
// of the cards (rank fraction, month-on-month change, margin).
class AdvancedReportFigures {
public:
    // The orders of the item breakdown.
    enum class ItemSort { revenueDesc, profitDesc, qtyDesc, dayAsc };

    // One bar pair of the daily chart.
    struct DailyPoint {
        QString day;  // "yyyy-MM-dd"
        double revenue = 0;
        double profit = 0;
        bool operator==(const DailyPoint&) const = default;
    };

    struct BestSeller {
        QString name;
        double qty = 0;
        double revenue = 0;
        bool operator==(const BestSeller&) const = default;
    };

    struct TopCustomer {
        QString name;
        double total = 0;
        int count = 0;  // sale lines, not receipts
        bool operator==(const TopCustomer&) const = default;
    };

    // The range rows after the per-item return adjustments, and what that took off them.
    struct AdjustedRows {
        Rows rows;
        double revenueTaken = 0;
        double profitTaken = 0;
    };

    // Everything one load sets.
    struct Loaded {
        Rows rows;
        double revenue = 0, profit = 0, qty = 0;
        double periodRevenue = 0, periodProfit = 0;
        double previousRevenue = 0, previousProfit = 0;
        QList<TopCustomer> topCustomers;
    };

    // What the reads of one load gave.
    struct Reads {
        Rows range;     // the chosen range, filtered
        Rows period;    // this fiscal period, unfiltered
        Rows previous;  // the previous fiscal period, unfiltered
        ReturnAdjustments rangeReturns;
        ReturnAdjustments periodReturns;
        ReturnAdjustments previousReturns;
        ItemAdjustments itemReturns;
        CustomerSales customerSales;
    };

    // The per-row keys of the breakdown's search and sorts, built once per load.
    struct RowKeys {
        QString day;
        QString search;  // name, category and sub-category, lower-cased
        double revenue = 0, profit = 0, qty = 0;
    };

    // A missing value is 0, a number its value, anything else its text parsed as a decimal
    // number (0 when that fails). Myanmar digits are not read.
    static double asNum(const QJsonValue& value);
    static bool filterActive(const QString& category, const std::optional<QString>& sub);
    // "Drinks › Soda"; "All Categories" when neither is set.
    static QString filterLabel(const QString& category, const std::optional<QString>& sub);

    static AdjustedRows adjustRows(const Rows& rows, const ItemAdjustments& adjustments);
    // Sums of revenue, profit and qty.
    static void sums(const Rows& rows, double& revenue, double& profit, double& qty);
    static Loaded compute(const Reads& reads, bool filterActive);

    // The five customers with the largest totals; with items given, only their sale lines count.
    static QList<TopCustomer> topCustomers(const CustomerSales& sales, const std::optional<QSet<QString>>& items);
    static QList<BestSeller> bestSellers(const Rows& rows);
    static QList<DailyPoint> dailyPoints(const Rows& rows);

    static QVector<RowKeys> rowKeys(const Rows& rows);
    // The positions of the rows whose name, category or sub-category holds the search text
    // (trimmed, any case), in the order of sort.
    static QVector<int> visibleRows(const QVector<RowKeys>& keys, const QString& search, ItemSort sort);

    // The ranked lists' texts (English only), each figure on one basis and saying which: a best
    // seller's quantity is as sold, its revenue has the returns taken off, so they stand on two
    // lines: "7 pcs sold (before returns)" and "21,500 MMK (after returns)". A top customer's
    // total counts the sale lines as sold: "3 sale(s) • 22,000 MMK (before returns)".
    static QString bestSellerQtyText(const BestSeller& b);
    static QString bestSellerRevenueText(const BestSeller& b);
    static QString topCustomerText(const TopCustomer& c);

    // The filled share of a rank bar: value / max clamped to 0.03..1, or 0 when max <= 0.
    static double rankFraction(double value, double max);
    // The change of a month over the last in percent ((this - last) / |last| * 100, 0 when
    // |last| < 0.001), and whether it counts as up (this - last >= 0).
    static double comparisonChange(double current, double last);
    static bool comparisonUp(double current, double last);
    // "+12.5%" when up, else "-3.0%".
    static QString changeText(double current, double last);
    // profit / revenue * 100 when revenue > 0, else 0.
    static double margin(double profit, double revenue);
    // One decimal and "%": "12.5%".
    static QString percentText(double percent);
};
