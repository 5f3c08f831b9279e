/*
 * Answers the category-tree calls: each handler first requires membership, then resolves
 * references and names against the store's rows and writes through the RpcContext. The two
 * creations go through upsertNamed, which leaves reviving or inserting a row to ensureNamed; the
 * rebuild calls ensureNamed directly. Items point at their category and sub-category by name text,
 * not by id, so a rename has to rewrite item rows and a deletion has to search them. Deleting only
 * clears is_active, which is why name lookups keep active and deactivated rows apart.
 */
#include "dev_category_rpcs.h"

#include "dev_backend.h"
#include "dev_rpc_args.h"
#include "dev_store.h"

#include <QJsonArray>
#include <QSet>

#include <optional>

namespace {

using A = DevRpcArgs;

const QString kCategories = QStringLiteral("categories");
const QString kSubcategories = QStringLiteral("subcategories");
const QString kItems = QStringLiteral("items");

// The row's id as text, the form in which ctx.updateRow and findNamed's exceptKey take a key.
QString keyOf(const QJsonObject& row)
{
    return DevStore::keyText(row.value(QStringLiteral("id")));
}

QString nameOf(const QJsonObject& row)
{
    return A::text(row, QStringLiteral("name"));
}

// A row whose is_active is absent or not a boolean counts as active.
bool isActive(const QJsonObject& row)
{
    return row.value(QStringLiteral("is_active")).toBool(true);
}

// The rows of table named like name (trimmed, any letter case); for sub-categories only those
// of the given category. The active one first, else a deactivated one.
struct Named {
    std::optional<QJsonObject> active;
    std::optional<QJsonObject> inactive;
};

// One pass over the table that keeps the first match of each kind, so callers can prefer an active
// row and fall back to a deactivated one. Without categoryId the whole table is one name space;
// with it, two categories may each have a sub-category of the same name.
Named findNamed(RpcContext& ctx, const QString& table, const QString& name, std::optional<qint64> categoryId,
                const QString& exceptKey = {})
{
    Named found;
    const QString want = A::keyForm(name);
    for (const QJsonValue& v : ctx.rows(table)) {
        const QJsonObject row = v.toObject();
        // A rename passes its own row as exceptKey. Otherwise changing "tea" to "Tea" would find
        // the row itself, as both have the same key form, and be refused as taken.
        if (A::keyForm(nameOf(row)) != want || keyOf(row) == exceptKey)
            continue;
        if (categoryId && row.value(QStringLiteral("category_id")).toInteger() != *categoryId)
            continue;
        if (isActive(row)) {
            if (!found.active)
                found.active = row;
        } else if (!found.inactive) {
            found.inactive = row;
        }
    }
    return found;
}

// Ends the call, so callers need no return after it. 23505 is PostgreSQL's code for a unique
// violation.
[[noreturn]] void refuseTaken(const RpcContext& ctx, const QString& name)
{
    ctx.refuse(409, QStringLiteral("23505"), QStringLiteral("CATEGORY_NAME_TAKEN: the name \"%1\" is already used").arg(name));
}

QString requireName(const RpcContext& ctx, const QJsonObject& a, const QString& what)
{
    const QString name = A::text(a, QStringLiteral("p_name"));
    if (name.isEmpty())
        ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("A %1 needs a name").arg(what));
    return name;
}

// The row that a reference names; refuses when the shop has none.
QJsonObject requireRow(RpcContext& ctx, const QString& table, const QJsonValue& ref, const QString& what)
{
    // A reference that gives no key and a key without a row end in the same refusal. That refusal
    // must not return, because the last line dereferences row.
    const auto key = A::identityKey(ctx, table, ref);
    const auto row = key ? ctx.row(table, QString::number(*key)) : std::nullopt;
    if (!row)
        A::refuse(ctx, "CATEGORY_NOT_FOUND", QStringLiteral("no %1 with id %2").arg(what, A::text(ref)));
    return *row;
}

// Also serves as the sort_order of a row about to be added: with three active sub-categories at 0,
// 1 and 2 it answers 3, the next free place.
int activeSubcategoryCount(RpcContext& ctx, qint64 categoryId)
{
    int n = 0;
    for (const QJsonValue& v : ctx.rows(kSubcategories)) {
        const QJsonObject row = v.toObject();
        // The conditional covers the whole && expression, so a row adds 1 only when it is both in
        // the category and active.
        n += row.value(QStringLiteral("category_id")).toInteger() == categoryId && isActive(row) ? 1 : 0;
    }
    return n;
}

// An active row under name: the active one, a deactivated one brought back, or a new one.
// made tells whether anything was written.
QJsonObject ensureNamed(RpcContext& ctx, const QString& table, const QString& name, std::optional<qint64> categoryId,
                        const QJsonValue& createdAt, bool* made)
{
    // An active match wins even when a deactivated row has the same name; that other row is then
    // left alone.
    const Named found = findNamed(ctx, table, name, categoryId);
    *made = !found.active;
    if (found.active)
        return *found.active;
    if (found.inactive) {
        // The name is written again so that the revived row takes the spelling asked for now:
        // "tea" brought back as "Tea" is stored as "Tea".
        QJsonObject patch{{"is_active", true}, {"name", name}};
        // Counted before the update, while this row is still inactive, so it does not count
        // itself: two active siblings give it place 2.
        if (categoryId)
            patch.insert(QStringLiteral("sort_order"), activeSubcategoryCount(ctx, *categoryId));
        return ctx.updateRow(table, keyOf(*found.inactive), patch).value_or(*found.inactive);
    }
    // A new sub-category is likewise counted before it is inserted, so the first one in a category
    // gets sort_order 0.
    QJsonObject row{{"name", name}, {"is_active", true}, {"created_at", createdAt}};
    if (categoryId) {
        row.insert(QStringLiteral("category_id"), *categoryId);
        row.insert(QStringLiteral("sort_order"), activeSubcategoryCount(ctx, *categoryId));
    }
    return ctx.insertRow(table, row);
}

// A creation: the row an earlier call with the same device-made identifier made, or a new one.
QJsonObject upsertNamed(RpcContext& ctx, const QJsonObject& a, const QString& table, std::optional<qint64> categoryId,
                        const QString& what)
{
    // The name is checked before the identifier is looked up, so even a repeated call needs one.
    const QString name = requireName(ctx, a, what);
    const QString clientUuid = A::text(a, QStringLiteral("p_client_uuid"));
    // This has to come before the name check: on a repeated call the row made the first time is
    // active under that very name and would be refused as taken. The row is answered as it stands
    // now, and if it no longer exists the call goes on as a fresh creation.
    if (const auto known = A::keyOfClientUuid(ctx, table, clientUuid)) {
        if (const auto row = ctx.row(table, QString::number(*known)))
            return *row;
    }
    // ensureNamed would quietly hand back an active row of this name, so a creation has to refuse
    // here first. Past this point the row is either revived or new.
    if (findNamed(ctx, table, name, categoryId).active)
        refuseTaken(ctx, name);
    bool made = false;
    const QJsonObject row = ensureNamed(ctx, table, name, categoryId, A::timeOrNow(a, QStringLiteral("p_created_at")), &made);
    // A revived row is tied to the identifier just as a new one is, so a repeat of this call finds
    // it as well.
    A::rememberClientUuid(ctx, table, clientUuid, row.value(QStringLiteral("id")).toInteger());
    return row;
}

// Items that are not deleted and whose text columns match (exactly, or by key form).
QList<QJsonObject> itemsNaming(RpcContext& ctx, const QString& category, const std::optional<QString>& sub, bool exact)
{
    // Renames ask for an exact match and deletions for a match by key form. An item that says
    // "TEA" therefore keeps category "Tea" from being deleted, but a rename of "Tea" leaves its
    // text as it is.
    auto same = [exact](const QString& a, const QString& b) { return exact ? a == b : A::keyForm(a) == A::keyForm(b); };
    QList<QJsonObject> out;
    for (const QJsonValue& v : ctx.rows(kItems)) {
        const QJsonObject item = v.toObject();
        if (item.value(QStringLiteral("is_deleted")).toBool())
            continue;
        if (!same(item.value(QStringLiteral("category")).toString(), category))
            continue;
        // Without sub, an item of the category matches whatever its sub-category is.
        if (sub && !same(item.value(QStringLiteral("sub_category")).toString(), *sub))
            continue;
        out << item;
    }
    return out;
}

// Works on a list gathered beforehand, so these writes cannot change which items match. The answer
// is the length of that list.
int renameItems(RpcContext& ctx, const QList<QJsonObject>& items, const QString& column, const QString& name)
{
    for (const QJsonObject& item : items)
        ctx.updateRow(kItems, item.value(QStringLiteral("id")).toString(), {{column, name}});
    return int(items.size());
}

QJsonValue upsertCategory(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    return upsertNamed(ctx, a, kCategories, std::nullopt, QStringLiteral("category"));
}

QJsonValue upsertSubcategory(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    // The parent is resolved first because its id limits the name check to siblings and is stored
    // in the new row.
    const QJsonObject category = requireRow(ctx, kCategories, a.value(QStringLiteral("p_category_id_text")), QStringLiteral("category"));
    return upsertNamed(ctx, a, kSubcategories, category.value(QStringLiteral("id")).toInteger(), QStringLiteral("sub-category"));
}

// The checks all come before the first write, so a missing row, an empty name or a taken name
// leaves both the category and its items unchanged.
QJsonValue renameCategory(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonObject row = requireRow(ctx, kCategories, a.value(QStringLiteral("p_id_text")), QStringLiteral("category"));
    const QString name = requireName(ctx, a, QStringLiteral("category"));
    if (findNamed(ctx, kCategories, name, std::nullopt, keyOf(row)).active)
        refuseTaken(ctx, name);
    const QString old = nameOf(row);
    ctx.updateRow(kCategories, keyOf(row), {{"name", name}});
    // The object in row was read before the update and still holds the old name, which is what the
    // items carry. An empty old name is skipped because it would match every item that has no
    // category. A change of letter case only still counts as a new name and is carried over.
    const int renamed = old.isEmpty() || old == name ? 0 : renameItems(ctx, itemsNaming(ctx, old, std::nullopt, true), QStringLiteral("category"), name);
    return QJsonObject{{"id", row.value(QStringLiteral("id"))}, {"name", name}, {"items_renamed", renamed}};
}

QJsonValue renameSubcategory(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonObject row = requireRow(ctx, kSubcategories, a.value(QStringLiteral("p_id_text")), QStringLiteral("sub-category"));
    const QString name = requireName(ctx, a, QStringLiteral("sub-category"));
    const qint64 categoryId = row.value(QStringLiteral("category_id")).toInteger();
    if (findNamed(ctx, kSubcategories, name, categoryId, keyOf(row)).active)
        refuseTaken(ctx, name);
    const QString old = nameOf(row);
    ctx.updateRow(kSubcategories, keyOf(row), {{"name", name}});
    int renamed = 0;
    // Items store both names, so the parent's name is needed to tell "Other" under one category
    // from "Other" under another. With no parent row, or a nameless one, only the sub-category
    // itself is renamed.
    const auto parent = ctx.row(kCategories, QString::number(categoryId));
    if (parent && !old.isEmpty() && old != name && !nameOf(*parent).isEmpty())
        renamed = renameItems(ctx, itemsNaming(ctx, nameOf(*parent), old, true), QStringLiteral("sub_category"), name);
    return QJsonObject{{"id", row.value(QStringLiteral("id"))}, {"name", name}, {"items_renamed", renamed}};
}

QJsonValue deleteCategory(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonObject row = requireRow(ctx, kCategories, a.value(QStringLiteral("p_id_text")), QStringLiteral("category"));
    const int inUse = int(itemsNaming(ctx, nameOf(row), std::nullopt, false).size());
    // Being in use is an ordinary answer with a count, not a refusal, and nothing has been written
    // by then.
    if (inUse > 0)
        return QJsonObject{{"in_use", inUse}, {"deleted", false}};
    const qint64 id = row.value(QStringLiteral("id")).toInteger();
    ctx.updateRow(kCategories, keyOf(row), {{"is_active", false}});
    // The sub-categories are deactivated along with their category. Bringing the category back
    // later through ensureNamed changes only the category's own row, so they stay inactive until
    // they are made again.
    for (const QJsonValue& v : ctx.rows(kSubcategories)) {
        const QJsonObject sub = v.toObject();
        if (sub.value(QStringLiteral("category_id")).toInteger() == id && isActive(sub))
            ctx.updateRow(kSubcategories, keyOf(sub), {{"is_active", false}});
    }
    return QJsonObject{{"in_use", 0}, {"deleted", true}};
}

QJsonValue deleteSubcategory(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonObject row = requireRow(ctx, kSubcategories, a.value(QStringLiteral("p_id_text")), QStringLiteral("sub-category"));
    const auto parent = ctx.row(kCategories, QString::number(row.value(QStringLiteral("category_id")).toInteger()));
    // Without a parent row there is no category name to search items by, so the count is 0 and the
    // deletion goes ahead.
    const int inUse = parent ? int(itemsNaming(ctx, nameOf(*parent), nameOf(row), false).size()) : 0;
    if (inUse > 0)
        return QJsonObject{{"in_use", inUse}, {"deleted", false}};
    ctx.updateRow(kSubcategories, keyOf(row), {{"is_active", false}});
    return QJsonObject{{"in_use", 0}, {"deleted", true}};
}

// Numbers the sub-categories from 0 in the order given. A reference that gives no key takes no
// place: for 7, an unknown one and 9, row 7 gets 0 and row 9 gets 1. Rows not listed keep their
// sort_order, and a p_ids that is not an array updates nothing.
QJsonValue reorderSubcategories(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    int position = 0;
    int updated = 0;
    for (const QJsonValue& ref : a.value(QStringLiteral("p_ids")).toArray()) {
        const auto key = A::identityKey(ctx, kSubcategories, ref);
        if (!key)
            continue;
        if (ctx.updateRow(kSubcategories, QString::number(*key), {{"sort_order", position}}))
            ++updated;
        ++position;
    }
    return QJsonObject{{"updated", updated}};
}

// Makes an active category for every category name the items carry and an active sub-category
// for every sub-category name under it; answers how many rows it made or brought back.
QJsonValue rebuildFromItems(RpcContext& ctx, const QJsonObject&)
{
    ctx.requireMember();
    // Read once, so all rows made by one rebuild carry the same creation time.
    const QJsonValue now = DevTime::format(DevTime::nowMicros());
    int categories = 0;
    int subcategories = 0;
    // Remembers each category already handled, so ensureNamed runs once per key form and the first
    // spelling met is the one written.
    QHash<QString, qint64> categoryIds;  // key form -> id
    QSet<QString> seenSubs;
    for (const QJsonValue& v : ctx.rows(kItems)) {
        const QJsonObject item = v.toObject();
        if (item.value(QStringLiteral("is_deleted")).toBool())
            continue;
        const QString category = A::text(item, QStringLiteral("category"));
        if (category.isEmpty())
            continue;
        const QString key = A::keyForm(category);
        if (!categoryIds.contains(key)) {
            bool made = false;
            categoryIds.insert(key, ensureNamed(ctx, kCategories, category, std::nullopt, now, &made)
                                        .value(QStringLiteral("id"))
                                        .toInteger());
            categories += made ? 1 : 0;
        }
        const QString sub = A::text(item, QStringLiteral("sub_category"));
        // The category's key is part of the entry because the same sub-category name may occur
        // under several categories. The line break keeps the two parts apart, so "ab" with "c"
        // differs from "a" with "bc".
        if (sub.isEmpty() || seenSubs.contains(key + u'\n' + A::keyForm(sub)))
            continue;
        seenSubs.insert(key + u'\n' + A::keyForm(sub));
        bool made = false;
        // The id is present in the map: this item's category was either inserted just above or by
        // an earlier item.
        ensureNamed(ctx, kSubcategories, sub, categoryIds.value(key), now, &made);
        subcategories += made ? 1 : 0;
    }
    return QJsonObject{{"categories", categories}, {"subcategories", subcategories}};
}

}  // namespace

// The handlers have internal linkage, so these registered names are the only way to reach them
// from outside.
void DevCategoryRpcs::registerAll(DevBackend& backend)
{
    backend.registerRpc(QStringLiteral("upsert_category_v1"), upsertCategory, true);
    backend.registerRpc(QStringLiteral("rename_category_v1"), renameCategory, true);
    backend.registerRpc(QStringLiteral("delete_category_v1"), deleteCategory, true);
    backend.registerRpc(QStringLiteral("upsert_subcategory_v1"), upsertSubcategory, true);
    backend.registerRpc(QStringLiteral("rename_subcategory_v1"), renameSubcategory, true);
    backend.registerRpc(QStringLiteral("delete_subcategory_v1"), deleteSubcategory, true);
    backend.registerRpc(QStringLiteral("reorder_subcategories_v1"), reorderSubcategories, true);
    backend.registerRpc(QStringLiteral("rebuild_categories_from_items_v1"), rebuildFromItems, true);
}
