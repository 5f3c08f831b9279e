#pragma once

#include "l10n/tx.h"

#include <QList>

// Every page the signed-in part of the app opens by name: the home shell's seven tabs, the
// settings menu's pages, and the pages the shell pushes itself (global search, low stock, the
// offline and sync page, the terms page) or hands a row to (the customer profile). The app's
// page registry maps each to the builder of its page.
enum class PageTarget {
    // the shell's tabs
    dashboard,
    stock,
    stockIn,
    stockOut,
    credit,
    customers,
    more,
    // the settings menu's pages
    account,
    appSettings,
    sync,
    salesReport,
    advancedReport,
    staffReport,
    dayClose,
    receiptHistory,
    movementHistory,
    supplierCredit,
    expense,
    returnRefund,
    categories,
    restockList,
    stockTake,
    staffManagement,
    photoStorage,
    backupData,
    help,
    about,
    // pushed by the shell
    globalSearch,
    lowStock,
    terms,
    customerProfile,
};

// Titles of the pages, as the tab, the menu entry or the shell's button names them.
class PageTargets {
public:
    static Tx title(PageTarget target);
    static QList<PageTarget> all();
};
