#pragma once

#include <QString>

// The kinds of queued business write, in their fixed order; `unknown` stands for a wire name
// that this version does not know (a write queued by a newer version).
enum class OutboxKind {
    checkout,
    stockIn,
    adjustStock,
    expense,
    createItem,
    updateItem,
    createCustomer,
    updateCustomer,
    createSupplier,
    updateSupplier,
    customerCreditTxn,
    supplierCreditTxn,
    addRestockItems,
    updateRestockItem,
    setRestockDone,
    deleteRestockItem,
    clearRestockDone,
    upsertCategory,
    renameCategory,
    deleteCategory,
    upsertSubcategory,
    renameSubcategory,
    deleteSubcategory,
    reorderSubcategories,
    openShift,
    closeShift,
    applyStockTake,
    unknown,
};

// Wire names (the `kind` column and the suffix of "sync.opRejected.<kind>") and backend functions.
class OutboxKindName {
public:
    static constexpr int kCount = 28;

    static QString wire(OutboxKind kind);
    // The first kind whose wire name equals text exactly (case-sensitive, no trimming); `unknown`
    // when none does, also for the text "unknown".
    static OutboxKind fromWire(const QString& text);
    // The backend function that both the online write and the sender call; empty for `unknown`.
    static QString function(OutboxKind kind);
    // "OutboxKind.<value name>".
    static QString text(OutboxKind kind);
};
