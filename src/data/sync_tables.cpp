/*
 * Holds the fixed catalogue of mirrored tables and the lookups over it. The small helpers turn
 * literals into entries, buildCatalogue lists them in order, and buildIndex maps each name to its
 * entry in that list. Both globals are built once during static initialisation and are const
 * afterwards, so pointers to entries stay good for the run. The SyncTable methods answer questions
 * about one entry by scanning its short column or foreign-key list.
 */
#include "data/sync_tables.h"

namespace {

using T = ColType;

// Names go through fromLatin1, so the catalogue's literals must stay within Latin-1.
SyncColumn col(const char* name, ColType type) { return SyncColumn{QString::fromLatin1(name), type}; }

// Pairs a column with the table it refers to, in that order; foreignTableOf unpacks the pair the
// same way.
std::pair<QString, QString> fk(const char* column, const char* table)
{
    return {QString::fromLatin1(column), QString::fromLatin1(table)};
}

// Foreign keys and the full refresh are optional, so a plain table gives only its name, key and
// columns. A table that needs the refresh flag has to pass its foreign keys first.
SyncTable table(const char* name, const char* pk, QList<SyncColumn> columns,
                QList<std::pair<QString, QString>> foreignKeys = {}, bool fullRefresh = false)
{
    return SyncTable{QString::fromLatin1(name), QString::fromLatin1(pk), std::move(columns), std::move(foreignKeys),
                     fullRefresh};
}

// The order matters: each foreign key names a table listed earlier, as items follows suppliers,
// and stock_take_lines follows both stock_takes and items. A new table belongs after every table
// it refers to.
QList<SyncTable> buildCatalogue()
{
    // Each entry promotes its own key and updated_at. Some columns that hold a reference are plain
    // text without a foreign key, such as reversed_of in stock_movements or category in items.
    // Calendar fields such as expiry_date, due_date and expense_date are kept as text, while
    // moments such as created_at are timestamps. Only restock_items asks for a full refresh.
    return {
        table("shop_profile", "shop_id", {col("shop_id", T::text), col("updated_at", T::timestamp)}),
        table("categories", "id",
              {col("id", T::text), col("name", T::text), col("is_active", T::boolean),
               col("updated_at", T::timestamp)}),
        table("subcategories", "id",
              {col("id", T::text), col("name", T::text), col("category_id", T::text), col("is_active", T::boolean),
               col("sort_order", T::number), col("updated_at", T::timestamp)},
              {fk("category_id", "categories")}),
        table("suppliers", "id",
              {col("id", T::text), col("name", T::text), col("is_deleted", T::boolean),
               col("created_at", T::timestamp), col("updated_at", T::timestamp)}),
        table("customers", "id",
              {col("id", T::text), col("name", T::text), col("created_at", T::timestamp),
               col("credit_term_days", T::number), col("updated_at", T::timestamp)}),
        table("items", "id",
              {col("id", T::text), col("name_mm", T::text), col("barcode", T::text), col("category", T::text),
               col("sub_category", T::text), col("supplier_id", T::text), col("is_deleted", T::boolean),
               col("is_active", T::boolean), col("created_at", T::timestamp), col("expiry_date", T::text),
               col("updated_at", T::timestamp)},
              {fk("supplier_id", "suppliers")}),
        table("expenses", "id",
              {col("id", T::text), col("category", T::text), col("expense_date", T::text),
               col("spent_at", T::timestamp), col("is_deleted", T::boolean), col("created_at", T::timestamp),
               col("tender", T::text), col("updated_at", T::timestamp), col("created_by", T::text)}),
        table("restock_items", "id",
              {col("id", T::text), col("item_id", T::text), col("supplier_id", T::text), col("is_done", T::boolean),
               col("is_unavailable", T::boolean), col("created_at", T::timestamp), col("updated_at", T::timestamp)},
              {fk("item_id", "items"), fk("supplier_id", "suppliers")}, true),
        table("credit_payments", "id",
              {col("id", T::text), col("customer_id", T::text), col("stock_movement_id", T::text),
               col("kind", T::text), col("paid_at", T::timestamp), col("created_at", T::timestamp),
               col("tender", T::text), col("updated_at", T::timestamp), col("created_by", T::text)},
              {fk("customer_id", "customers")}),
        table("supplier_credit_payments", "id",
              {col("id", T::text), col("supplier_id", T::text), col("kind", T::text), col("paid_at", T::timestamp),
               col("created_at", T::timestamp), col("tender", T::text), col("updated_at", T::timestamp),
               col("created_by", T::text)},
              {fk("supplier_id", "suppliers")}),
        table("sales_returns", "id",
              {col("id", T::text), col("sale_movement_id", T::text), col("item_id", T::text),
               col("customer_id", T::text), col("returned_at", T::timestamp), col("created_at", T::timestamp),
               col("updated_at", T::timestamp), col("created_by", T::text)},
              {fk("customer_id", "customers"), fk("item_id", "items")}),
        table("sales_receipts", "id",
              {col("id", T::text), col("receipt_no", T::text), col("customer_id", T::text),
               col("created_at", T::timestamp), col("payment_type", T::text), col("tender", T::text),
               col("updated_at", T::timestamp), col("created_by", T::text)},
              {fk("customer_id", "customers")}),
        table("stock_movements", "id",
              {col("id", T::text), col("item_id", T::text), col("direction", T::text), col("reason", T::text),
               col("customer_id", T::text), col("supplier_id", T::text), col("cost_price", T::number),
               col("is_reversed", T::boolean), col("reversed_of", T::text), col("moved_at", T::timestamp),
               col("created_at", T::timestamp), col("payment_type", T::text), col("due_date", T::text),
               col("tender", T::text), col("updated_at", T::timestamp), col("created_by", T::text)},
              {fk("item_id", "items"), fk("customer_id", "customers"), fk("supplier_id", "suppliers")}),
        table("shift_sessions", "id",
              {col("id", T::text), col("closed_at", T::timestamp), col("opened_at", T::timestamp),
               col("created_at", T::timestamp), col("updated_at", T::timestamp)}),
        table("stock_takes", "id",
              {col("id", T::text), col("started_at", T::timestamp), col("completed_at", T::timestamp),
               col("created_at", T::timestamp), col("updated_at", T::timestamp)}),
        table("stock_take_lines", "id",
              {col("id", T::text), col("stock_take_id", T::text), col("item_id", T::text),
               col("created_at", T::timestamp), col("updated_at", T::timestamp)},
              {fk("stock_take_id", "stock_takes"), fk("item_id", "items")}),
    };
}

// The result points into the given list, so that list must outlive the index and never be changed
// or copied over. Passing a temporary would leave every pointer dangling.
QHash<QString, const SyncTable*> buildIndex(const QList<SyncTable>& tables)
{
    QHash<QString, const SyncTable*> byName;
    // Iterating by reference is essential: a copy in the loop would have its own address, gone
    // after each turn. Two entries of one name would leave only the later one in the index.
    for (const SyncTable& t : tables)
        byName.insert(t.name, &t);
    return byName;
}

}  // namespace

// Defined together in this one file, so the index is built after the list it points into.
const QList<SyncTable> kSyncTables = buildCatalogue();
// Must stay below kSyncTables, because globals of one source file are initialised from top to
// bottom. Initialisers of globals in other source files cannot count on either being ready.
const QHash<QString, const SyncTable*> kSyncTablesByName = buildIndex(kSyncTables);

// Booleans and timestamps share INTEGER, so the SQLite type alone does not tell them apart; typeOf
// does.
QString sqliteTypeOf(ColType type)
{
    switch (type) {
    case ColType::text:
        return QStringLiteral("TEXT");
    case ColType::number:
        return QStringLiteral("REAL");
    case ColType::boolean:
    case ColType::timestamp:
        return QStringLiteral("INTEGER");
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return QStringLiteral("TEXT");
}

// Keeps the catalogue's order, so position i here matches columns[i].
QStringList SyncTable::columnNames() const
{
    QStringList names;
    names.reserve(columns.size());
    for (const SyncColumn& c : columns)
        names << c.name;
    return names;
}

// Gives nothing for a column that is not promoted, which is what isPromoted tests. For example,
// cost_price is a number in stock_movements but gives nothing in items.
std::optional<ColType> SyncTable::typeOf(QStringView column) const
{
    for (const SyncColumn& c : columns) {
        if (c.name == column)
            return c.type;
    }
    return std::nullopt;
}

// For credit_payments, customer_id gives "customers", while stock_movement_id gives an empty
// string because it is not declared as a foreign key.
QString SyncTable::foreignTableOf(QStringView column) const
{
    for (const auto& [from, to] : foreignKeys) {
        if (from == column)
            return to;
    }
    return {};
}

// The match is exact, including case. The pointer refers to the shared catalogue entry, so the
// caller must not delete it.
const SyncTable* findSyncTable(QStringView name)
{
    for (const SyncTable& t : kSyncTables) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}
