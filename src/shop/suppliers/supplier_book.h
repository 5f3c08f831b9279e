#pragma once

#include "ground/row.h"

#include <QString>

// The supplier list's search, debt filter and sort, worked out without widgets.
class SupplierBook {
public:
    // Rows whose name, phone or note holds the search text (trimmed, any case), that pass the
    // filter ("ALL"; "DEBT": debt above 0; "CLEAR": debt 0 or less), in the sort order
    // ("DEBT_DESC", "DEBT_ASC", otherwise by name, lower-cased, in character order).
    static Rows filtered(const Rows& rows, const QString& search, const QString& filter, const QString& sort);
    // The rows whose is_deleted is not set.
    static Rows listed(const Rows& rows);
};
