/*
 * Translates between the kinds of queued write and their texts through one table whose rows stand
 * in the order of the enum. Going from a kind to a text is an index into the table; going from a
 * stored wire name to a kind is a search whose position becomes the enum value. Whatever fits
 * neither way ends at the last row, unknown.
 */
#include "data/outbox_kind.h"

#include <array>

namespace {

struct KindNames {
    const char* value;
    // Stored in the kind column of queued rows. Changing one would make rows already queued read
    // back as unknown.
    const char* wire;
    // Looked up from the kind and not stored in its own column, so rows already queued follow a
    // change here.
    const char* function;
};

// Row and enum value must match by position: stockIn is 1 and finds row 1. A new kind goes before
// unknown, in the enum and here, and kCount grows with it; too few rows would still compile and
// leave null pointers at the end.
constexpr std::array<KindNames, OutboxKindName::kCount> kNames{{
    {"checkout", "checkout", "checkout_v1"},
    {"stockIn", "stock_in", "stock_in_v2"},
    {"adjustStock", "adjust_stock", "adjust_stock_v2"},
    {"expense", "expense", "insert_expense_v2"},
    {"createItem", "create_item", "create_item_v2"},
    {"updateItem", "update_item", "update_item_v1"},
    {"createCustomer", "create_customer", "create_customer_v1"},
    {"updateCustomer", "update_customer", "update_customer_v1"},
    {"createSupplier", "create_supplier", "create_supplier_v1"},
    {"updateSupplier", "update_supplier", "update_supplier_v1"},
    {"customerCreditTxn", "customer_credit_txn", "record_customer_credit_txn_v2"},
    {"supplierCreditTxn", "supplier_credit_txn", "record_supplier_credit_txn_v3"},
    {"addRestockItems", "add_restock_items", "add_restock_items_v1"},
    {"updateRestockItem", "update_restock_item", "update_restock_item_v1"},
    {"setRestockDone", "set_restock_done", "set_restock_done_v1"},
    {"deleteRestockItem", "delete_restock_item", "delete_restock_item_v1"},
    {"clearRestockDone", "clear_restock_done", "clear_restock_done_v1"},
    {"upsertCategory", "upsert_category", "upsert_category_v1"},
    {"renameCategory", "rename_category", "rename_category_v1"},
    {"deleteCategory", "delete_category", "delete_category_v1"},
    {"upsertSubcategory", "upsert_subcategory", "upsert_subcategory_v1"},
    {"renameSubcategory", "rename_subcategory", "rename_subcategory_v1"},
    {"deleteSubcategory", "delete_subcategory", "delete_subcategory_v1"},
    {"reorderSubcategories", "reorder_subcategories", "reorder_subcategories_v1"},
    {"openShift", "open_shift", "open_shift_v1"},
    {"closeShift", "close_shift", "close_shift_v1"},
    {"applyStockTake", "apply_stock_take", "apply_stock_take_v1"},
    {"unknown", "unknown", ""},
}};

const KindNames& namesOf(OutboxKind kind)
{
    // The cast turns a negative value into a very large one, so a single comparison sends values
    // out of range on either side to the last row.
    const auto index = size_t(kind);
    return kNames[index < kNames.size() ? index : kNames.size() - 1];
}

}  // namespace

QString OutboxKindName::wire(OutboxKind kind) { return QLatin1String(namesOf(kind).wire); }

OutboxKind OutboxKindName::fromWire(const QString& text)
{
    // Stops before the last row, since unknown is also the answer when nothing matches. The
    // original text is not kept: an unrecognised name becomes unknown, and wire() then gives
    // "unknown" for it.
    for (size_t i = 0; i + 1 < kNames.size(); ++i) {
        if (text == QLatin1String(kNames[i].wire))
            return OutboxKind(i);
    }
    return OutboxKind::unknown;
}

QString OutboxKindName::function(OutboxKind kind) { return QLatin1String(namesOf(kind).function); }

QString OutboxKindName::text(OutboxKind kind)
{
    return QStringLiteral("OutboxKind.") + QLatin1String(namesOf(kind).value);
}
