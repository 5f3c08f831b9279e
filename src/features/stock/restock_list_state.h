#pragma once

#include "ground/row.h"
#include "shop/stock/restock_list.h"

#include <QString>
#include <QStringList>

#include <optional>

class StockBalances;

// What the restock list shows, without its widgets: the loaded rows (changed in place by the
// row actions before their writes end, and put back when a write fails), the items, suppliers
// and categories the dialog offers, the filter, the grouping by supplier, and whether the page
// loads, adds the low stock or clears the completed rows.
struct RestockListState {
    Rows rows;
    Rows items;
    Rows suppliers;
    QStringList categories;
    RestockList::Filter filter = RestockList::Filter::pending;
    bool groupBySupplier = false;
    bool loading = true;
    bool addingLowStock = false;
    bool clearingDone = false;

    Rows filtered() const { return RestockList::filtered(rows, filter); }
    // The position of the row with the id in rows, or -1.
    int indexOf(const QString& id) const;
    std::optional<Row> rowById(const QString& id) const;

    // The lists of a load that read the rows. Until the member chooses, the list is grouped by
    // supplier when any row names one.
    void setLoaded(const Rows& loadedRows, const Rows& loadedItems, const StockBalances& balances,
                   const QStringList& loadedCategories, const Rows& loadedSuppliers);
    // The member's choice: kept over every later load.
    void chooseGrouping(bool grouped);

private:
    bool m_groupChosen = false;
};
