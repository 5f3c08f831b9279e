#pragma once

#include <QJsonObject>
#include <QtGlobal>

// The cash movements of a drawer shift, and the cash the drawer should hold from them.
struct CashBreakdown {
    double openingFloat = 0;
    double cashSales = 0;
    double creditCollected = 0;
    double expenses = 0;
    double supplierPaid = 0;
    // The cash of sales reversed since, already left out of cashSales: a reversal takes a sale
    // back, its money with it. Shown beside the figures; not part of the JSON form.
    double reversedSales = 0;

    // openingFloat + cashSales + creditCollected − expenses − supplierPaid.
    double expectedCash() const;
    // The same in whole kyat, each figure rounded once (halves away from zero). Throws
    // MoneyOutOfRange when a figure or the result cannot be held in whole kyat.
    qint64 expectedKyat() const;

    // "opening_float", "cash_sales", "credit_collected", "expenses", "supplier_paid".
    QJsonObject toJson() const;
    // Each key read leniently (text with grouping commas included); missing is 0.
    static CashBreakdown fromJson(const QJsonObject& map);

    static CashBreakdown zero() { return {}; }
    bool operator==(const CashBreakdown&) const = default;
};
