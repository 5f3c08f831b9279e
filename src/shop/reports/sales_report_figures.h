#pragma once

#include "ground/row.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What narrows the sales report's lines: the category ("ALL" for every one), the sub-category
// (none or empty for every one) and the search text. Category names compare exactly: letter
// case and spaces count. The search looks in the item's name, category and sub-category in any
// letter case, never in the barcode.
struct SalesReportFilter {
    static inline const QString kAll = QStringLiteral("ALL");

    QString category = kAll;
    std::optional<QString> subCategory;
    // The field's text; matches() uses it trimmed and lower-cased.
    QString search;

    // The search text as matched: trimmed and lower-cased.
    QString searchKey() const { return search.trimmed().toLower(); }
    // The filter test of one line's item, with the search key made once by the caller.
    bool matches(const QJsonObject& item, const QString& searchKey) const;
};

// The figures of one read range: the sold lines that pass the filters (in the order read), their
// totals in whole kyat after the returns of the window, and the quantity sold.
struct SalesReportFigures {
    Rows lines;
    qint64 revenue = 0;
    qint64 profit = 0;
    double quantity = 0;
    // The listed lines' own totals, before the returns took anything back: revenue and profit
    // above, with what the returns took, add up to these.
    qint64 revenueBeforeReturns = 0;
    qint64 profitBeforeReturns = 0;

    qint64 revenueReturned() const { return revenueBeforeReturns - revenue; }
    qint64 profitReturned() const { return profitBeforeReturns - profit; }

    // One per listed line, not one per receipt.
    int transactions() const { return int(lines.size()); }
};

// The pure part of the sales report: which read sale-movement rows are listed, and the totals
// after the returns.
class SalesReportFigureMath {
public:
    SalesReportFigureMath() = delete;

    // The line's embedded item, or an empty map when it is missing or not a map.
    static QJsonObject itemOf(const Row& line);
    // Not reversed, direction empty or "OUT", and a note that does not begin with "Reverse of".
    static bool isSoldLine(const Row& line);

    // Lists the sold lines that pass the filter and totals them: revenue (line_total), profit
    // (profit_amount) and quantity (qty), each line's money rounded once to whole kyat. Then
    // each return of the window takes back its refund from the revenue and, from the profit,
    // the returned share of its sale's profit (profit_amount / qty * returned qty), or its
    // refund when the sale was not read (sold before the window) or its qty is not above 0. A
    // return whose sale was read but fails the filter is skipped; one whose sale was not read
    // counts whatever the filter. Revenue and profit end at 0 at the least.
    static SalesReportFigures compute(const Rows& saleRows, const Rows& returns, const SalesReportFilter& filter);
};
