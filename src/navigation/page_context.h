#pragma once

#include "core/rules/staff_access.h"
#include "ground/row.h"

#include <QString>

#include <functional>

// What a page builder is handed: the member's access as the shell holds it, the shell's two item
// callbacks (each empty when its tab is not in the member's tab list) and, for pages about one
// record (the customer profile), that record's row.
struct PageContext {
    StaffAccess access;
    // Goes to the Stock IN (isIn) or Stock OUT tab and selects the item there.
    std::function<void(const QString& itemId, bool isIn)> openStockMovement;
    // Goes to the Stock tab and opens the item's editor there.
    std::function<void(const QString& itemId)> openItemEdit;
    // Opens a customer, given the customer's row, over the page on top.
    std::function<void(const Row& customer)> openCustomer;
    Row row;
};
