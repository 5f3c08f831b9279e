#pragma once

#include "ground/row.h"

#include <QHash>
#include <QString>

// The return history's search: the returns whose item name, category or sub-category, note or
// payment type holds the search text (trimmed, any case), in their order; and the refund total
// shown, the sum over those while a search is typed, else the total handed in.
class ReturnHistoryFilter {
public:
    ReturnHistoryFilter() = delete;

    // The item row of a return (by item_id as text); an empty row when absent.
    static Row itemFor(const Row& ret, const QHash<QString, Row>& itemsById);
    static Rows visibleRows(const Rows& returns, const QHash<QString, Row>& itemsById, const QString& search);
    static double visibleRefund(const Rows& visible, const QString& search, double totalRefund);
};
