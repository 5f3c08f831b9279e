/*
 * Decides by argument names alone whether an RPC call finds a function, and words the refusal when
 * it does not. A table built on first use gives each function its required and optional names;
 * published reads it, migrated widens the offline writes by the names a migrated backend takes,
 * and mismatch compares a call with one of the two. Types and values of arguments play no part. A
 * function outside the table passes unchecked, so a new RPC needs an entry here before its calls
 * are checked.
 */
#include "dev_rpc_signatures.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Signature = DevRpcSignatures::Signature;

// Every published function with its parameters. An offline write needs its operation id; its
// other parameters follow the write's own list, which does not say which of them have defaults:
// they are taken as defaulted (null), so only a name outside the list, or a missing operation
// id, finds no function. The other functions need every parameter listed unless it stands among
// the optional ones.
const QHash<QString, Signature>& table()
{
    // Built once, on the first call, and then only read. C++ guarantees a single build even when
    // threads race here, and the reference returned stays valid until the program ends.
    static const QHash<QString, Signature> functions = [] {
        // delete_restock_item_v1, built here, matches with only p_client_op_id, for p_id counts as
        // defaulted; with only p_id it does not match. A handler therefore has to cope with any of
        // its own parameters missing.
        auto write = [](QStringList params) {
            return Signature{{QStringLiteral("p_client_op_id")}, std::move(params), true};
        };
        // With the second list left out, each name is required: set_staff_active with p_user_id
        // but no p_active finds no function.
        auto call = [](QStringList params, QStringList optional = {}) {
            return Signature{std::move(params), std::move(optional), false};
        };
        // A name can stand here once: a second insert under it would replace the first, so two
        // parameter lists for one function cannot live side by side.
        QHash<QString, Signature> t;
        // The offline writes.
        t.insert(QStringLiteral("checkout_v1"), write({QStringLiteral("p_payload")}));
        t.insert(QStringLiteral("stock_in_v2"),
                 write({QStringLiteral("p_item_id_text"), QStringLiteral("p_qty"), QStringLiteral("p_price"),
                        QStringLiteral("p_payment_type"), QStringLiteral("p_supplier_id_text"), QStringLiteral("p_note"),
                        QStringLiteral("p_update_sell_price"), QStringLiteral("p_new_sell_price"), QStringLiteral("p_moved_at")}));
        t.insert(QStringLiteral("adjust_stock_v2"),
                 write({QStringLiteral("p_item_id_text"), QStringLiteral("p_target_qty"), QStringLiteral("p_diff"),
                        QStringLiteral("p_note"), QStringLiteral("p_moved_at")}));
        // migrated adds p_counted_at to this one by its name, so a new version of the function
        // needs that test changed as well.
        t.insert(QStringLiteral("apply_stock_take_v1"),
                 write({QStringLiteral("p_stock_take_id"), QStringLiteral("p_started_at"), QStringLiteral("p_note"),
                        QStringLiteral("p_lines")}));
        t.insert(QStringLiteral("create_item_v2"),
                 write({QStringLiteral("p_id"), QStringLiteral("p_name_mm"), QStringLiteral("p_brand"), QStringLiteral("p_barcode"),
                        QStringLiteral("p_category"), QStringLiteral("p_sub_category"), QStringLiteral("p_purchase_price"),
                        QStringLiteral("p_sale_price"), QStringLiteral("p_alert_qty"), QStringLiteral("p_note"),
                        QStringLiteral("p_supplier_id_text"), QStringLiteral("p_opening_qty"), QStringLiteral("p_created_at"),
                        QStringLiteral("p_model"), QStringLiteral("p_custom_fields"), QStringLiteral("p_wholesale_price"),
                        QStringLiteral("p_wholesale_percent"), QStringLiteral("p_unit"), QStringLiteral("p_expiry_date")}));
        t.insert(QStringLiteral("update_item_v1"), write({QStringLiteral("p_id"), QStringLiteral("p_patch")}));
        t.insert(QStringLiteral("create_customer_v1"),
                 write({QStringLiteral("p_name"), QStringLiteral("p_phone"), QStringLiteral("p_address"),
                        QStringLiteral("p_customer_type"), QStringLiteral("p_client_uuid"), QStringLiteral("p_created_at")}));
        t.insert(QStringLiteral("update_customer_v1"), write({QStringLiteral("p_id"), QStringLiteral("p_patch")}));
        t.insert(QStringLiteral("create_supplier_v1"),
                 write({QStringLiteral("p_name"), QStringLiteral("p_phone"), QStringLiteral("p_note"),
                        QStringLiteral("p_client_uuid"), QStringLiteral("p_created_at")}));
        t.insert(QStringLiteral("update_supplier_v1"), write({QStringLiteral("p_id"), QStringLiteral("p_patch")}));
        t.insert(QStringLiteral("record_customer_credit_txn_v2"),
                 write({QStringLiteral("p_customer_id_text"), QStringLiteral("p_amount"), QStringLiteral("p_kind"),
                        QStringLiteral("p_note"), QStringLiteral("p_paid_at"), QStringLiteral("p_tender"),
                        QStringLiteral("p_stock_movement_id")}));
        t.insert(QStringLiteral("record_supplier_credit_txn_v3"),
                 write({QStringLiteral("p_supplier_id_text"), QStringLiteral("p_amount"), QStringLiteral("p_kind"),
                        QStringLiteral("p_note"), QStringLiteral("p_paid_at"), QStringLiteral("p_tender")}));
        t.insert(QStringLiteral("insert_expense_v2"),
                 write({QStringLiteral("p_title"), QStringLiteral("p_amount"), QStringLiteral("p_category"), QStringLiteral("p_note"),
                        QStringLiteral("p_expense_date"), QStringLiteral("p_spent_at"), QStringLiteral("p_tender")}));
        t.insert(QStringLiteral("open_shift_v1"),
                 write({QStringLiteral("p_shift_id"), QStringLiteral("p_opening_float"), QStringLiteral("p_opened_at"),
                        QStringLiteral("p_note")}));
        t.insert(QStringLiteral("close_shift_v1"),
                 write({QStringLiteral("p_shift_id"), QStringLiteral("p_counted_cash"), QStringLiteral("p_closed_at"),
                        QStringLiteral("p_note")}));
        t.insert(QStringLiteral("add_restock_items_v1"), write({QStringLiteral("p_rows"), QStringLiteral("p_created_at")}));
        // p_patch is a single name to this check; the keys inside it are not looked at, and
        // picking the allowed ones is left to updateItem.
        t.insert(QStringLiteral("update_restock_item_v1"), write({QStringLiteral("p_id"), QStringLiteral("p_patch")}));
        t.insert(QStringLiteral("set_restock_done_v1"),
                 write({QStringLiteral("p_id"), QStringLiteral("p_is_done"), QStringLiteral("p_done_at")}));
        t.insert(QStringLiteral("delete_restock_item_v1"), write({QStringLiteral("p_id")}));
        // No parameters of its own, yet the call must still bring p_client_op_id.
        t.insert(QStringLiteral("clear_restock_done_v1"), write({}));
        t.insert(QStringLiteral("upsert_category_v1"),
                 write({QStringLiteral("p_name"), QStringLiteral("p_client_uuid"), QStringLiteral("p_created_at")}));
        t.insert(QStringLiteral("rename_category_v1"), write({QStringLiteral("p_id_text"), QStringLiteral("p_name")}));
        t.insert(QStringLiteral("delete_category_v1"), write({QStringLiteral("p_id_text")}));
        t.insert(QStringLiteral("upsert_subcategory_v1"),
                 write({QStringLiteral("p_category_id_text"), QStringLiteral("p_name"), QStringLiteral("p_client_uuid"),
                        QStringLiteral("p_created_at")}));
        t.insert(QStringLiteral("rename_subcategory_v1"), write({QStringLiteral("p_id_text"), QStringLiteral("p_name")}));
        t.insert(QStringLiteral("delete_subcategory_v1"), write({QStringLiteral("p_id_text")}));
        t.insert(QStringLiteral("reorder_subcategories_v1"), write({QStringLiteral("p_ids")}));

        // Shops, staff and access.
        t.insert(QStringLiteral("get_my_access"), call({}));
        t.insert(QStringLiteral("create_shop_and_admin"),
                 call({QStringLiteral("p_shop_name"), QStringLiteral("p_phone"), QStringLiteral("p_address"),
                       QStringLiteral("p_business_type")}));
        t.insert(QStringLiteral("join_shop_with_invite"), call({QStringLiteral("p_code")}));
        // An empty list takes no arguments at all: any name sent along makes the call a mismatch.
        t.insert(QStringLiteral("get_or_create_shop_invite"), call({}));
        t.insert(QStringLiteral("revoke_shop_invite"), call({}));
        t.insert(QStringLiteral("create_shop_role"), call({QStringLiteral("p_name"), QStringLiteral("p_permissions")}));
        t.insert(QStringLiteral("update_shop_role"),
                 call({QStringLiteral("p_role_id"), QStringLiteral("p_name"), QStringLiteral("p_permissions")}));
        t.insert(QStringLiteral("delete_shop_role"), call({QStringLiteral("p_role_id")}));
        t.insert(QStringLiteral("set_shop_default_role"), call({QStringLiteral("p_role_id")}));
        t.insert(QStringLiteral("set_staff_role_assignment"),
                 call({QStringLiteral("p_user_id"), QStringLiteral("p_role_id"), QStringLiteral("p_clear_overrides")}));
        t.insert(QStringLiteral("set_staff_permissions"),
                 call({QStringLiteral("p_user_id"), QStringLiteral("p_permissions"), QStringLiteral("p_position_title")}));
        t.insert(QStringLiteral("set_staff_role"), call({QStringLiteral("p_user_id"), QStringLiteral("p_role")}));
        t.insert(QStringLiteral("set_staff_active"), call({QStringLiteral("p_user_id"), QStringLiteral("p_active")}));
        t.insert(QStringLiteral("remove_staff"), call({QStringLiteral("p_user_id")}));
        // Takes one of its parameters at a time.
        t.insert(QStringLiteral("update_own_profile"),
                 call({}, {QStringLiteral("p_full_name"), QStringLiteral("p_avatar_path"), QStringLiteral("p_clear_avatar"),
                           QStringLiteral("p_email")}));

        // The others.
        t.insert(QStringLiteral("item_stock_balances_v1"), call({}));
        // Takes an operation id but is not marked as an offline write, so migrated adds no shop or
        // maker to it.
        t.insert(QStringLiteral("rebuild_categories_from_items_v1"), call({QStringLiteral("p_client_op_id")}));
        t.insert(QStringLiteral("reverse_movement_v1"), call({QStringLiteral("p_movement_id")}));
        t.insert(QStringLiteral("process_return_v1"),
                 call({QStringLiteral("p_sale_movement_id"), QStringLiteral("p_qty"), QStringLiteral("p_refund_amount"),
                       QStringLiteral("p_note")}));
        t.insert(QStringLiteral("list_backup_snapshots"), call({}));
        t.insert(QStringLiteral("resync_identity_sequences"), call({}));
        return t;
    }();
    return functions;
}

// Takes its list by value, so sorting leaves the caller's list as it was. Sorted names make the
// texts independent of the order in the table: p_id and p_client_op_id come out as
// "p_client_op_id, p_id".
QString listed(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names.join(QStringLiteral(", "));
}

}  // namespace

// Gives a copy, not a reference into the table, so migrated can append to it without changing what
// later calls see.
std::optional<DevRpcSignatures::Signature> DevRpcSignatures::published(const QString& function)
{
    const auto found = table().constFind(function);
    if (found == table().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<DevRpcSignatures::Signature> DevRpcSignatures::migrated(const QString& function)
{
    std::optional<Signature> signature = published(function);
    // Unknown functions and those that are not offline writes come back as published, so both
    // kinds of backend check them alike.
    if (!signature || !signature->offlineWrite)
        return signature;
    // The shop the write was made for (refused from a member of another shop) and the member
    // who made it (recorded as its maker when they belong to the shop).
    signature->optional << QStringLiteral("p_shop_id") << QStringLiteral("p_made_by");
    // The time of the count, so that it stands as of then.
    if (function == u"apply_stock_take_v1")
        signature->optional << QStringLiteral("p_counted_at");
    // The added names are optional, so a caller that knows only the published list still matches a
    // migrated backend.
    return signature;
}

// The refusal is returned, not thrown, so a caller that ignores the result lets the call through.
std::optional<DevRefusal> DevRpcSignatures::mismatch(const QString& function, const QJsonObject& args, bool migratedWrites)
{
    // The flag picks the list: p_shop_id sent with set_restock_done_v1 is refused against the
    // published one and accepted against the migrated one.
    const std::optional<Signature> signature = migratedWrites ? migrated(function) : published(function);
    if (!signature)
        return std::nullopt;
    // An argument sent as null is still a key of the object, so it counts as given, both here and
    // for the required names.
    const QStringList given = args.keys();
    // Both directions are needed: the first loop catches names the function lacks, the second
    // names it needs but did not get. For join_shop_with_invite, p_code with an extra p_x fails
    // the first, and an empty call fails the second.
    bool matches = true;
    for (const QString& name : given)
        matches = matches && (signature->required.contains(name) || signature->optional.contains(name));
    for (const QString& name : signature->required)
        matches = matches && args.contains(name);
    if (matches)
        return std::nullopt;
    // Only functions in the table get this far. The schema is put in front for the texts alone;
    // the table holds names without it.
    const QString qualified = QStringLiteral("public.") + function;
    // PostgREST words a call without arguments differently, hence two forms. get_my_access called
    // with p_x gives "Could not find the function public.get_my_access(p_x) in the schema cache".
    const QString message = given.isEmpty()
                                ? QStringLiteral("Could not find the function %1 without parameters in the schema cache").arg(qualified)
                                : QStringLiteral("Could not find the function %1(%2) in the schema cache").arg(qualified, listed(given));
    // Has to branch on the same test as the message, so that the two texts describe the same call.
    const QString details =
        given.isEmpty()
            ? QStringLiteral("Searched for the function %1 without parameters or with a single unnamed json/jsonb parameter, "
                             "but no matches were found in the schema cache.")
                  .arg(qualified)
            : QStringLiteral("Searched for the function %1 with parameters %2 or with a single unnamed json/jsonb parameter, "
                             "but no matches were found in the schema cache.")
                  .arg(qualified, listed(given));
    // Lists required and optional names together, from the signature the call was checked against,
    // so for offline writes a migrated backend's hint also names p_shop_id and p_made_by. A
    // function without parameters ends in "()".
    const QString hint = QStringLiteral("Perhaps you meant to call the function %1(%2)")
                             .arg(qualified, listed(signature->required + signature->optional));
    return DevRefusal(404, QStringLiteral("PGRST202"), message, details, hint);
}
