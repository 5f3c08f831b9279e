#pragma once

#include "ground/row.h"

#include <QList>
#include <QString>

#include <optional>

// The Stock tab's counts over the rows in scope.
struct StockSummary {
    int items = 0;
    int low = 0;  // 0 < qty <= alert
    int out = 0;  // qty <= 0

    bool operator==(const StockSummary&) const = default;
};

// The stock list's rows prepared once per load for the search, the filters and the sort: the
// lower-cased search texts of each row (name, brand, category and sub-category; the note), the rank
// of its lower-cased name, its stock, sale price and alert level. Scope, filter and sort then
// work on row positions and never re-read or re-lower the rows.
class StockItemIndex {
public:
    StockItemIndex() = default;
    explicit StockItemIndex(const Rows& rows);

    int size() const { return int(m_entries.size()); }

    // Positions of the rows in scope, in row order: category "ALL" or the exact category text,
    // sub-category none/empty or the exact text, and the trimmed, lower-cased search contained
    // in one of the five searched columns.
    QList<int> scope(const QString& category, const QString& search, const std::optional<QString>& subCategory) const;
    // Of the given positions, those the status key keeps ("ALL", "OK", "LOW", "OUT"; anything
    // else keeps none), sorted by the sort key (NAME_ASC is also the order of unknown keys).
    QList<int> filterAndSort(const QList<int>& positions, int defaultAlertQty, const QString& sort,
                             const QString& status) const;
    StockSummary summary(const QList<int>& positions, int defaultAlertQty) const;

    // The status of one position against the alert level: "OUT", "LOW" or "OK".
    QString statusOf(int position, int defaultAlertQty) const;

    static const QStringList& sortKeys();
    static const QStringList& statusKeys();

private:
    struct Entry {
        QString category;
        QString subCategory;
        QString haystack;  // name, brand, category and sub-category, lower-cased, joined by U+0000
        QString note;      // the note, lower-cased
        int nameRank = 0;
        double qty = 0;
        double price = 0;
        double alert = 0;
        bool hasAlert = false;
    };
    double alertOf(const Entry& e, int defaultAlertQty) const { return e.hasAlert ? e.alert : defaultAlertQty; }

    QList<Entry> m_entries;
};

// The rows in scope, as new list (the input is not changed).
Rows scopeStockItems(const QString& category, const Rows& rows, const QString& search,
                     const std::optional<QString>& subCategory);
// The rows the status keeps, sorted by the sort key, as a new list.
Rows filterAndSortStockItems(int defaultAlertQty, const Rows& rows, const QString& sort, const QString& status);
