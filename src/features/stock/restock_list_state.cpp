/*
 * Finds rows of the restock list by id and takes in what a load has read, deriving the items and
 * suppliers the dialog offers and, until a grouping is chosen, the grouping too.
 */
#include "features/stock/restock_list_state.h"

int RestockListState::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (RestockList::idOf(rows[i].value(QLatin1String("id"))).value_or(QString()) == id)
            return int(i);
    return -1;
}

std::optional<Row> RestockListState::rowById(const QString& id) const
{
    const int at = indexOf(id);
    return at < 0 ? std::nullopt : std::optional<Row>(rows[at]);
}

void RestockListState::setLoaded(const Rows& loadedRows, const Rows& loadedItems, const StockBalances& balances,
                                 const QStringList& loadedCategories, const Rows& loadedSuppliers)
{
    rows = loadedRows;
    items = RestockList::prepareItems(loadedItems, balances);
    categories = loadedCategories;
    suppliers = RestockList::prepareSuppliers(loadedSuppliers);
    // Decided anew on each load, so a list that loses its last supplier goes back to one list.
    if (!m_groupChosen)
        groupBySupplier = RestockList::anySupplier(rows);
}

void RestockListState::chooseGrouping(bool grouped)
{
    groupBySupplier = grouped;
    m_groupChosen = true;
}
