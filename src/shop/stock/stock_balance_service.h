#pragma once

#include "ground/row.h"
#include "shop/stock/stock_balances.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The stock on hand of every item, and the paged read of whole tables the list screens use.
// Holds nothing between calls: every call reads anew.
class StockBalanceService {
public:
    // Online: the backend function item_stock_balances_v1, read in pages ordered by item id;
    // any failure of it falls back, silently, to the ledger scan (not exact). Offline, or with
    // preferLocal, the ledger scan; with preferLocal it is exact when the last sync completed
    // without an error, offline when a sync of the local copy has ever completed (there is no
    // other copy to wait for). A failure of the ledger scan reaches the caller.
    static QCoro::Task<StockBalances> loadQtyByItem(bool preferLocal = false);

    // Every row of the table with the given columns (select text), ordered by orderBy (when not
    // blank) and then by id ascending, read in pages until a short page. Failures reach the
    // caller.
    static QCoro::Task<Rows> fetchAllRows(QString table, QString columns, std::optional<QString> orderBy = std::nullopt,
                                          bool ascending = true, bool preferLocal = false);

    // Adds up the movement ledger: "in" adds, "out" takes away and counts as sold; any other
    // direction is ignored, and so are rows without an item id.
    static QCoro::Task<StockBalances> _scanLedger(bool exact = false, bool preferLocal = false);

    // The balances of ledger rows (item_id, direction, qty), as the scan adds them up.
    static StockBalances _sumLedger(const Rows& movements, bool exact);

private:
    static QCoro::Task<StockBalances> _readBackendFunction();
};
