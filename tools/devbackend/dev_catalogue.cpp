/*
 * Holds a fixed, in-memory description of the database tables: their columns and types, keys,
 * foreign keys, unique sets, read-only views and one computed report. build() puts the list
 * together once, on the first call of DevCatalogue::all(), with table() adding to each stored
 * table the columns they share. DevCatalogue::find() indexes that same list by name and hands out
 * pointers into it, so the list must not change after it is built. Inside build() the order
 * matters: flags are set on the table just appended, and a view can only copy a base that is
 * already in the list. DevTable::column() and typeName() answer lookups on the finished data.
 */
#include "dev_catalogue.h"

#include <QHash>

namespace {

using T = DevType;

// Turns the braced column list into a QList that keeps the order written, so table() can go on
// appending to it.
QList<DevColumn> cols(std::initializer_list<DevColumn> own)
{
    QList<DevColumn> out{own};
    return out;
}

// Makes one stored table from its own columns and then appends shop_id, created_at and updated_at
// where they are missing. The entries in build() therefore leave these out, and their own columns
// come first. Pass identity as true only for a key of type Int; the tables here with a Uuid key
// all pass false. fks maps a column to the name of the table it points to, and each inner list of
// uniques is one set of columns.
DevTable table(QString name, QString pk, bool identity, std::initializer_list<DevColumn> own,
               QMap<QString, QString> fks = {}, QList<QStringList> uniques = {})
{
    DevTable t;
    t.name = std::move(name);
    t.pk = std::move(pk);
    t.identity = identity;
    t.columns = cols(own);
    // Skips a column the table already declares, so no name appears twice. For example, profiles
    // lists created_at itself, so its columns end with created_at, shop_id, updated_at, and the
    // one it declared is kept.
    auto add = [&t](const QString& c, DevType type) {
        if (!t.hasColumn(c))
            t.columns.append({c, type});
    };
    // A table keyed by shop_id has one row per shop and declares that column in its own list, as
    // shop_profile does.
    if (t.pk != QLatin1String("shop_id"))
        add(QStringLiteral("shop_id"), T::Uuid);
    add(QStringLiteral("created_at"), T::Ts);
    add(QStringLiteral("updated_at"), T::Ts);
    t.foreignKeys = std::move(fks);
    t.uniques = std::move(uniques);
    return t;
}

// Lists the stored tables first, then the views, then the report. Foreign keys are plain names
// that are not checked here, so a table may point to one further down: credit_payments refers to
// stock_movements, which is appended later. Code that walks the list must not take it for
// dependency order, and a misspelt target goes unnoticed at this point.
QList<DevTable> build()
{
    QList<DevTable> all;
    all << table("shop_profile", "shop_id", false,
                 {{"shop_id", T::Uuid}, {"shop_name", T::Text}, {"tagline", T::Text}, {"phone", T::Text},
                  {"address", T::Text}, {"logo_path", T::Text}, {"business_type", T::Text},
                  {"business_type_custom_label", T::Text}, {"receipt_primary_color", T::Text},
                  {"receipt_accent_color", T::Text}, {"default_wholesale_percent", T::Num},
                  {"receipt_footer_message", T::Text}, {"tax_id", T::Text}, {"social_line", T::Text},
                  {"receipt_show_watermark", T::Bool}, {"receipt_show_border", T::Bool},
                  {"receipt_show_tagline", T::Bool}, {"receipt_paper_width", T::Int4},
                  {"receipt_font_scale", T::Text}, {"default_alert_qty", T::Int4},
                  {"currency_symbol", T::Text}, {"currency_position", T::Text},
                  {"month_start_day", T::Int4}});
    all << table("categories", "id", true,
                 {{"id", T::Int}, {"name", T::Text}, {"is_active", T::Bool}, {"sort_order", T::Num}});
    // all.last() is the table appended just above, so this line has to stay directly behind it.
    // The list is empty because no column narrows the scope here, whereas subcategories are scoped
    // by category_id.
    all.last().activeNameScope = QStringList{};
    all << table("subcategories", "id", true,
                 {{"id", T::Int}, {"name", T::Text}, {"category_id", T::Int}, {"is_active", T::Bool},
                  {"sort_order", T::Num}},
                 {{"category_id", "categories"}});
    all.last().activeNameScope = QStringList{QStringLiteral("category_id")};
    all << table("suppliers", "id", true,
                 {{"id", T::Int}, {"name", T::Text}, {"phone", T::Text}, {"address", T::Text},
                  {"note", T::Text}, {"debt", T::Num}, {"is_deleted", T::Bool}});
    all << table("customers", "id", true,
                 {{"id", T::Int}, {"name", T::Text}, {"phone", T::Text}, {"address", T::Text},
                  {"note", T::Text}, {"customer_type", T::Text}, {"debt", T::Num},
                  {"credit_term_days", T::Int4}, {"is_deleted", T::Bool}});
    // An item carries its category both as text (category, sub_category) and as references
    // (category_id, subcategory_id), and only the references are foreign keys. The last argument
    // declares one unique set made of barcode alone; pack_barcode is in no set.
    all << table("items", "id", false,
                 {{"id", T::Uuid}, {"name_mm", T::Text}, {"brand", T::Text}, {"model", T::Text},
                  {"barcode", T::Text}, {"category", T::Text}, {"sub_category", T::Text},
                  {"category_id", T::Int}, {"subcategory_id", T::Int},
                  {"purchase_price", T::Num}, {"sale_price", T::Num}, {"wholesale_price", T::Num},
                  {"wholesale_percent", T::Num}, {"unit", T::Text}, {"expiry_date", T::Date},
                  {"alert_qty", T::Int4}, {"note", T::Text}, {"photo_path", T::Text},
                  {"supplier_id", T::Int}, {"custom_fields", T::Json}, {"pack_unit", T::Text},
                  {"pack_size", T::Int4}, {"pack_sale_price", T::Num}, {"pack_barcode", T::Text},
                  {"is_deleted", T::Bool}, {"is_active", T::Bool}},
                 {{"supplier_id", "suppliers"}, {"category_id", "categories"},
                  {"subcategory_id", "subcategories"}},
                 {{"barcode"}});
    all << table("expenses", "id", true,
                 {{"id", T::Int}, {"title", T::Text}, {"name", T::Text}, {"category", T::Text}, {"amount", T::Num},
                  {"expense_date", T::Date}, {"spent_at", T::Ts}, {"note", T::Text},
                  {"tender", T::Text}, {"tender_ref", T::Text}, {"payment_type", T::Text},
                  {"is_deleted", T::Bool}, {"created_by", T::Uuid}});
    all << table("restock_items", "id", false,
                 {{"id", T::Uuid}, {"item_id", T::Uuid}, {"supplier_id", T::Int}, {"name", T::Text},
                  {"qty", T::Num}, {"note", T::Text}, {"category", T::Text}, {"sub_category", T::Text},
                  {"is_done", T::Bool}, {"is_unavailable", T::Bool}, {"done_at", T::Ts},
                  {"created_by_name", T::Text}},
                 {{"item_id", "items"}, {"supplier_id", "suppliers"}});
    all << table("credit_payments", "id", true,
                 {{"id", T::Int}, {"customer_id", T::Int}, {"stock_movement_id", T::Uuid},
                  {"amount", T::Num}, {"kind", T::Text}, {"type", T::Text}, {"note", T::Text},
                  {"paid_at", T::Ts}, {"due_date", T::Date}, {"tender", T::Text},
                  {"tender_ref", T::Text}, {"payment_type", T::Text}, {"is_deleted", T::Bool},
                  {"created_by", T::Uuid}, {"customer_name", T::Text}},
                 {{"customer_id", "customers"}, {"stock_movement_id", "stock_movements"}});
    all << table("supplier_credit_payments", "id", true,
                 {{"id", T::Int}, {"supplier_id", T::Int}, {"amount", T::Num}, {"kind", T::Text},
                  {"note", T::Text}, {"paid_at", T::Ts}, {"tender", T::Text}, {"tender_ref", T::Text},
                  {"payment_type", T::Text}, {"is_deleted", T::Bool}, {"created_by", T::Uuid}},
                 {{"supplier_id", "suppliers"}});
    all << table("sales_returns", "id", true,
                 {{"id", T::Int}, {"sale_movement_id", T::Uuid}, {"item_id", T::Uuid},
                  {"customer_id", T::Int}, {"qty", T::Num}, {"refund_amount", T::Num},
                  {"note", T::Text}, {"reason", T::Text}, {"tender", T::Text}, {"payment_type", T::Text},
                  {"returned_at", T::Ts}, {"created_by", T::Uuid}, {"created_by_name", T::Text}},
                 {{"customer_id", "customers"}, {"item_id", "items"},
                  {"sale_movement_id", "stock_movements"}});
    all << table("sales_receipts", "id", false,
                 {{"id", T::Uuid}, {"receipt_no", T::Text}, {"customer_id", T::Int},
                  {"customer_name", T::Text}, {"payment_type", T::Text}, {"tender", T::Text},
                  {"tender_ref", T::Text}, {"subtotal", T::Num}, {"discount_amount", T::Num},
                  {"total", T::Num}, {"amount_paid", T::Num}, {"lines", T::Json},
                  {"due_date", T::Date}, {"created_by", T::Uuid}, {"created_by_name", T::Text}},
                 {{"customer_id", "customers"}});
    // reversed_of has the same type as this table's key but is not declared as a foreign key, and
    // neither is created_by. Only item_id, customer_id and supplier_id are.
    all << table("stock_movements", "id", false,
                 {{"id", T::Uuid}, {"item_id", T::Uuid}, {"direction", T::Text}, {"reason", T::Text},
                  {"qty", T::Num}, {"unit_price", T::Num}, {"cost_price", T::Num},
                  {"line_total", T::Num}, {"profit_amount", T::Num}, {"customer_id", T::Int},
                  {"supplier_id", T::Int}, {"payment_type", T::Text},
                  {"purchase_payment_type", T::Text}, {"due_date", T::Date}, {"tender", T::Text},
                  {"tender_ref", T::Text}, {"note", T::Text}, {"is_reversed", T::Bool},
                  {"reversed_of", T::Uuid}, {"reversed_at", T::Ts}, {"reversed_reason", T::Text},
                  {"moved_at", T::Ts}, {"created_by", T::Uuid}, {"created_by_name", T::Text}},
                 {{"item_id", "items"}, {"customer_id", "customers"}, {"supplier_id", "suppliers"}});
    all << table("shift_sessions", "id", false,
                 {{"id", T::Uuid}, {"opened_at", T::Ts}, {"closed_at", T::Ts}, {"opening_float", T::Num},
                  {"open_note", T::Text}, {"counted_cash", T::Num}, {"expected_cash", T::Num},
                  {"variance", T::Num}, {"breakdown", T::Json}, {"close_note", T::Text},
                  {"opened_by", T::Uuid}, {"closed_by", T::Uuid}});
    all << table("stock_takes", "id", false,
                 {{"id", T::Uuid}, {"started_at", T::Ts}, {"completed_at", T::Ts}, {"note", T::Text},
                  {"lines_counted", T::Int4}, {"lines_adjusted", T::Int4}, {"created_by", T::Uuid}});
    all << table("stock_take_lines", "id", false,
                 {{"id", T::Uuid}, {"stock_take_id", T::Uuid}, {"item_id", T::Uuid},
                  {"system_qty", T::Num}, {"counted_qty", T::Num}, {"diff", T::Num},
                  {"stock_movement_id", T::Uuid}, {"seen_qty", T::Num}, {"counted_at", T::Ts}},
                 {{"stock_take_id", "stock_takes"}, {"item_id", "items"},
                  {"stock_movement_id", "stock_movements"}});
    all << table("profiles", "id", false,
                 {{"id", T::Uuid}, {"email", T::Text}, {"full_name", T::Text}, {"avatar_path", T::Text},
                  {"role", T::Text}, {"role_id", T::Int}, {"is_active", T::Bool},
                  {"position_title", T::Text}, {"permissions", T::Json}, {"created_at", T::Ts}});
    // Applies to profiles, the table just appended. The other stored tables keep the default of
    // this flag.
    all.last().readOnly = true;
    all << table("shop_roles", "id", true,
                 {{"id", T::Int}, {"name", T::Text}, {"permissions", T::Json}, {"is_builtin", T::Bool},
                  {"is_default", T::Bool}, {"sort_order", T::Num}});
    all << table("shop_invite_joins", "id", true,
                 {{"id", T::Int}, {"user_id", T::Uuid}, {"code", T::Text}, {"joined_at", T::Ts}},
                 {{"user_id", "profiles"}});
    all << table("item_price_history", "id", true,
                 {{"id", T::Int}, {"item_id", T::Uuid}, {"old_price", T::Num}, {"new_price", T::Num},
                  {"source", T::Text}, {"changed_at", T::Ts}},
                 {{"item_id", "items"}});
    all << table("business_type_field_defs", "id", true,
                 {{"id", T::Int}, {"business_type", T::Text}, {"field_key", T::Text}, {"label_en", T::Text},
                  {"label_my", T::Text}, {"field_type", T::Text}, {"options", T::Json},
                  {"sort_order", T::Num}, {"is_active", T::Bool}, {"is_required", T::Bool}});
    all << table("backup_snapshots", "id", true,
                 {{"id", T::Int}, {"label", T::Text}, {"data", T::Json}, {"created_by", T::Uuid}});

    // Appends a read-only copy of a base table under another name, with the same columns, key and
    // foreign keys, and records the base in viewOf. The base must already be in the list; if no
    // table has that name, nothing is added and no error is raised. Columns or flags given to the
    // base after this call do not reach the view.
    auto view = [&all](const QString& name, const QString& base) {
        for (const DevTable& t : all) {
            if (t.name == base) {
                // A full copy rather than a reference, because the base entry itself must keep its
                // name and stay writable.
                DevTable v = t;
                v.name = name;
                v.viewOf = base;
                v.readOnly = true;
                all << v;
                // Leaving at once is required, not just quicker: the append may move the list's
                // storage, after which t and the loop's iterators would no longer be valid.
                return;
            }
        }
    };
    view("items_readable", "items");
    view("stock_movements_readable", "stock_movements");

    // Filled in by hand instead of through table(), so it gets no created_at or updated_at and has
    // to name shop_id itself. Its pk, "key", is not among the columns, so column("key") answers
    // nullptr for this entry.
    DevTable report;
    report.name = "v_sales_report";
    report.pk = "key";
    report.computed = true;
    report.readOnly = true;
    report.columns = {{"shop_id", T::Uuid}, {"day", T::Date}, {"item_id", T::Uuid}, {"name_mm", T::Text},
                      {"category", T::Text}, {"sub_category", T::Text}, {"qty", T::Num},
                      {"revenue", T::Num}, {"profit", T::Num}};
    report.foreignKeys = {{"item_id", "items"}};
    all << report;
    return all;
}

}  // namespace

// Searches in declaration order with an exact, case-sensitive match and answers nullptr for an
// unknown name, so callers must check. The pointer leads into this table's own column list and
// stays valid only while that list is unchanged and the table exists.
const DevColumn* DevTable::column(const QString& name) const
{
    for (const DevColumn& c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// The static is built on the first call, once even if several threads arrive together, and is
// const from then on. That is what lets find() keep addresses of its elements.
const QList<DevTable>& DevCatalogue::all()
{
    static const QList<DevTable> tables = build();
    return tables;
}

// The index is also built once, on first use, and calls all() to do so, which makes sure the list
// exists before addresses are taken. The pointers refer to the shared tables, not to copies, so
// callers must not delete them. Views and the report are found by name like stored tables; an
// unknown name gives nullptr.
const DevTable* DevCatalogue::find(const QString& name)
{
    static const QHash<QString, const DevTable*> byName = [] {
        QHash<QString, const DevTable*> map;
        // Iterating by reference matters here: with a copy per step, &t would point to a loop
        // variable that is gone once the step ends.
        for (const DevTable& t : all())
            map.insert(t.name, &t);
        return map;
    }();
    return byName.value(name, nullptr);
}

// Gives the PostgreSQL name of a type. Mind the two integers: Int is the 64-bit bigint used for
// the identity keys and references to them, while Int4 is the 32-bit integer used for values such
// as pack_size.
QString DevCatalogue::typeName(DevType type)
{
    switch (type) {
    case DevType::Text: return QStringLiteral("text");
    case DevType::Uuid: return QStringLiteral("uuid");
    case DevType::Int: return QStringLiteral("bigint");
    case DevType::Int4: return QStringLiteral("integer");
    case DevType::Num: return QStringLiteral("numeric");
    case DevType::Bool: return QStringLiteral("boolean");
    case DevType::Ts: return QStringLiteral("timestamp with time zone");
    case DevType::Date: return QStringLiteral("date");
    case DevType::Json: return QStringLiteral("jsonb");
    }
    // Reached only by a value outside the listed cases, which yields a null string. As the switch
    // has no default, a compiler can warn when a new DevType is left without a name.
    return {};
}
