/*
 * Reads, merges, counts and changes category and sub-category names. The union loaders start two
 * reads, the saved tables and the names carried by items, then wait for both and merge them.
 * Passes over the items go through BackgroundRun, on rows from the shared ItemCatalogue when it is
 * in use and from a paged query otherwise. Writes go to OfflineWrites, except the rebuild, which
 * calls the backend itself. The shared counter rises after a write succeeds; ensureCategories
 * leaves that step to its caller.
 */
#include "shop/catalogue/category_service.h"

#include "data/connectivity_service.h"
#include "data/db.h"
#include "data/offline_writes.h"
#include "data/outbox.h"
#include "data/paged_reader.h"
#include "ground/background_run.h"
#include "ground/failures.h"
#include "ground/row_value.h"
#include "platform/backend/backend_client.h"
#include "shop/catalogue/item_catalogue.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <type_traits>
#include <exception>
#include <utility>

namespace {

// A null is_deleted counts as not deleted. Both conditions are needed, since in SQL a comparison
// with false does not match null.
const QString kNotDeleted = QStringLiteral("is_deleted.is.null,is_deleted.eq.false");
const QString kAll = QStringLiteral("ALL");

// A read that counts as empty when it fails, unless strict.
template <typename List>
QCoro::Task<List> _orEmpty(QCoro::Task<List> read, bool strict)
{
    // The failure is kept aside while rows stays empty. With strict it is rethrown unchanged;
    // without it the caller gets the empty list and cannot tell a failed source from one that
    // holds nothing.
    std::exception_ptr failure;
    List rows;
    try {
        rows = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && strict)
        std::rethrow_exception(failure);
    co_return rows;
}

QList<QJsonValue> _column(const Rows& rows, const QString& column)
{
    QList<QJsonValue> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.append(row.value(column));
    return out;
}

// Text that toInt cannot read whole gives 0, as do values outside the int range: " 7 " gives 7,
// "12.5" gives 0.
int _wholeNumber(const QJsonValue& value)
{
    bool ok = false;
    const int n = RowValue::text(value).trimmed().toInt(&ok);
    return ok ? n : 0;
}

std::atomic<int> categoryItemPassesOnUiThread = 0;

// The rows of the items (of the category, when given) that a pass over them takes.
template <typename Take>
void categoryItemPass(const Rows& rows, const std::optional<QString>& category, Take take)
{
    // Without an application object there is no UI thread to compare with, so nothing is counted.
    if (const QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        ++categoryItemPassesOnUiThread;
    // The category is compared as an exact JSON value, so letter case and spaces matter: an item
    // stored under "tea" is not taken for the filter "Tea". Without a filter, wanted is not looked
    // at.
    const QJsonValue wanted = category ? QJsonValue(*category) : QJsonValue();
    for (const Row& row : rows) {
        if (!category || row.value(QStringLiteral("category")) == wanted)
            take(row);
    }
}

// The items that are not deleted (of the category, when given), handed to pass on the app's
// work pool: from the app's one copy of the items when it is in use, else as read.
template <typename Pass>
QCoro::Task<std::invoke_result_t<Pass, const Rows&, const std::optional<QString>&>>
categoryPassOverItems(QString column, std::optional<QString> categoryFilter, bool preferLocal, Pass pass)
{
    Rows rows;
    std::optional<QString> category;  // the filter the pass still applies
    if (ItemCatalogue::inUse(preferLocal)) {
        QCoro::Task<ItemCatalogue::Items> read = ItemCatalogue::shared().items();
        ItemCatalogue::Items held = co_await std::move(read);
        rows = std::move(held.rows);
        // The shared copy holds the items of every category, so the filter is handed on to the
        // pass.
        category = categoryFilter;
    } else {
        // Read with only the column, filtered by the query itself.
        QCoro::Task<Rows> read = CategoryService::_fetchAllItemRows(column, categoryFilter, preferLocal);
        // category stays empty on this path. The query has already filtered, and its rows carry
        // just the asked column: with sub_category asked, a second filter would find no category
        // in them and drop them all.
        rows = co_await std::move(read);
    }
    // The closure owns its rows, filter and pass, so the work on the pool does not refer back to
    // this coroutine's variables.
    auto work = [rows = std::move(rows), category, pass = std::move(pass)] { return pass(rows, category); };
    QCoro::Task<std::invoke_result_t<Pass, const Rows&, const std::optional<QString>&>> passing =
        BackgroundRun::of(std::move(work));
    co_return co_await std::move(passing);
}

}  // namespace

Observable<int>& CategoryService::changed()
{
    // Made on the first call and shared by all service objects, which is why a write through one
    // of them reaches listeners that know nothing of it.
    static Observable<int> counter(0);
    return counter;
}

QString CategoryService::_str(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    return RowValue::text(value).trimmed();
}

QString CategoryService::_norm(const QJsonValue& value) { return _str(value).toLower(); }

QStringList CategoryService::_cleanStrings(const QList<QJsonValue>& values)
{
    // Trimming comes before the repeat check, so "Tea" and " Tea " become one entry while "tea"
    // stays a second one. Sorting by code units puts capitals first: "Zinc" comes before "apple".
    QStringList out;
    QSet<QString> seen;
    for (const QJsonValue& value : values) {
        const QString text = _str(value);
        if (text.isEmpty() || seen.contains(text))
            continue;
        seen.insert(text);
        out.append(text);
    }
    std::sort(out.begin(), out.end());  // code units
    return out;
}

void CategoryService::_announceChange() { changed().set(changed().value() + 1); }

void CategoryService::announceChange() { _announceChange(); }

// ---------------------------------------------------------------------------------------------
// Reads

QCoro::Task<Rows> CategoryService::_fetchAllItemRows(QString columns, std::optional<QString> categoryFilter,
                                                     bool preferLocal)
{
    if (ItemCatalogue::inUse(preferLocal)) {
        // The app's one copy of the items holds them, deleted ones left out; the asked columns are
        // picked off the UI thread (a big shop has tens of thousands of items).
        QCoro::Task<ItemCatalogue::Items> read = ItemCatalogue::shared().items();
        ItemCatalogue::Items held = co_await std::move(read);
        QCoro::Task<Rows> picking = BackgroundRun::of([rows = std::move(held.rows), columns, categoryFilter] {
            // The list is cut at each comma and the pieces are used as column names as they stand,
            // so columns must be written without spaces, as in "category,name".
            const QStringList names = columns.split(QLatin1Char(','));
            const QJsonValue category = categoryFilter ? QJsonValue(*categoryFilter) : QJsonValue();
            Rows kept;
            kept.reserve(rows.size());
            for (const Row& row : rows) {
                if (categoryFilter && row.value(QStringLiteral("category")) != category)
                    continue;
                Row picked;
                for (const QString& name : names)
                    picked.insert(name, row.value(name));
                kept.append(picked);
            }
            return kept;
        });
        co_return co_await std::move(picking);
    }
    // A factory, so that each call yields a new query with the same filters. The captures are
    // copies and stay valid however late the call comes.
    PagedReader::QueryFactory factory = [columns, categoryFilter, preferLocal] {
        DbQuery query = Db::from(QStringLiteral("items"), preferLocal).select(columns);
        query.orFilter(kNotDeleted);
        if (categoryFilter)
            query.eq(QStringLiteral("category"), *categoryFilter);
        return query;
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory));
    co_return co_await std::move(read);
}

QCoro::Task<Rows> CategoryService::_activeCategories(QString columns, bool preferLocal, bool byName)
{
    PagedReader::QueryFactory factory = [columns, preferLocal] {
        DbQuery query = Db::from(QStringLiteral("categories"), preferLocal).select(columns);
        query.eq(QStringLiteral("is_active"), true);
        return query;
    };
    // By name in the facade's default direction (descending), the id last.
    QList<QueryOrder> orders;
    // Without byName no order is asked for here: loadCategories sorts the names itself, and
    // ensureCategories only gathers them in a set.
    if (byName)
        orders.append(QueryOrder{QStringLiteral("name"), false});
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    co_return co_await std::move(read);
}

QCoro::Task<Rows> CategoryService::_activeSubcategories(QString columns, bool preferLocal)
{
    PagedReader::QueryFactory factory = [columns, preferLocal] {
        DbQuery query = Db::from(QStringLiteral("subcategories"), preferLocal).select(columns);
        query.eq(QStringLiteral("is_active"), true);
        return query;
    };
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory));
    co_return co_await std::move(read);
}

QCoro::Task<QStringList> CategoryService::_itemNames(QString column, std::optional<QString> categoryFilter, bool preferLocal)
{
    // This pass is run by categoryPassOverItems. The set keeps one entry for a name that many
    // items share, so only the distinct names are sorted. They are already in text form, which
    // lets loadCategoryRows lower them without trimming again.
    auto pass = [column](const Rows& rows, const std::optional<QString>& category) {
        QSet<QString> seen;
        categoryItemPass(rows, category, [&](const Row& row) {
            const QString text = _str(row.value(column));
            if (!text.isEmpty())
                seen.insert(text);
        });
        QStringList names(seen.cbegin(), seen.cend());
        std::sort(names.begin(), names.end());  // code units
        return names;
    };
    QCoro::Task<QStringList> names = categoryPassOverItems(column, std::move(categoryFilter), preferLocal, std::move(pass));
    co_return co_await std::move(names);
}

QCoro::Task<CategoryService::Counts> CategoryService::_itemCounts(QString column, std::optional<QString> categoryFilter)
{
    // Spellings that differ in letter case or outer spaces share one count: items under "Tea",
    // "tea " and "TEA" give 3 for "tea". Items with an empty name are left out, so the counts may
    // add up to less than the number of items.
    auto pass = [column](const Rows& rows, const std::optional<QString>& category) {
        Counts counts;
        categoryItemPass(rows, category, [&](const Row& row) {
            const QString key = _norm(row.value(column));
            if (!key.isEmpty())
                ++counts[key];
        });
        return counts;
    };
    QCoro::Task<Counts> counts = categoryPassOverItems(column, std::move(categoryFilter), false, std::move(pass));
    co_return co_await std::move(counts);
}

int CategoryService::_itemPassesOnUiThread() { return categoryItemPassesOnUiThread.load(); }

QCoro::Task<QStringList> CategoryService::loadCategories(bool preferLocal, bool strict) const
{
    // A QCoro task starts running when it is made, so making both before awaiting either lets the
    // two reads overlap. Awaiting the first before making the second would put them one after the
    // other.
    QCoro::Task<QStringList> items = _orEmpty(_itemNames(QStringLiteral("category"), std::nullopt, preferLocal), strict);
    QCoro::Task<Rows> saved = _orEmpty(_activeCategories(QStringLiteral("name"), preferLocal, false), strict);
    const QStringList itemNames = co_await std::move(items);
    const Rows savedRows = co_await std::move(saved);
    QList<QJsonValue> names;
    names.reserve(itemNames.size() + savedRows.size());
    for (const QString& name : itemNames)
        names.append(name);
    names.append(_column(savedRows, QStringLiteral("name")));
    co_return _cleanStrings(names);
}

QCoro::Task<QStringList> CategoryService::loadSubcategories(QJsonValue category, bool preferLocal, bool strict) const
{
    const QString filter = _str(category);
    // The comparison with "ALL" is made after trimming but respects letter case, so "all" is taken
    // as the name of a category.
    const bool applies = !filter.isEmpty() && filter != kAll;
    QCoro::Task<QStringList> items = _orEmpty(
        _itemNames(QStringLiteral("sub_category"), applies ? std::optional<QString>(filter) : std::nullopt, preferLocal),
        strict);
    QCoro::Task<Rows> saved = _orEmpty(_activeSubcategories(QStringLiteral("name,categories(name)"), preferLocal), strict);
    const QStringList itemNames = co_await std::move(items);
    const Rows savedRows = co_await std::move(saved);

    QList<QJsonValue> names;
    names.reserve(itemNames.size() + savedRows.size());
    for (const QString& name : itemNames)
        names.append(name);
    // The item names were filtered on their way in, but the saved rows come for all categories and
    // are filtered here by the parent's name, nested under "categories". A row without a readable
    // parent gets an empty parentName, which cannot equal the non-empty filter, so it is left out.
    for (const Row& row : savedRows) {
        if (applies) {
            const QJsonValue parent = row.value(QStringLiteral("categories"));
            const QString parentName = parent.isObject() ? _str(parent.toObject().value(QStringLiteral("name"))) : QString();
            if (parentName != filter)
                continue;
        }
        names.append(row.value(QStringLiteral("name")));
    }
    co_return _cleanStrings(names);
}

QCoro::Task<Rows> CategoryService::loadCategoryRows(bool strict) const
{
    QCoro::Task<Rows> saved = _orEmpty(_activeCategories(QStringLiteral("id,name"), false, true), strict);
    QCoro::Task<QStringList> items = _orEmpty(_itemNames(QStringLiteral("category")), strict);
    const Rows savedRows = co_await std::move(saved);
    const QStringList itemNames = co_await std::move(items);

    // Saved rows go in first, so that a name also found on items keeps its saved id and spelling.
    // In the other order the null id of the item name would hold the key.
    QHash<QString, Row> byKey;
    for (const Row& row : savedRows) {
        const QString name = _str(row.value(QStringLiteral("name")));
        if (name.isEmpty())
            continue;
        // insert replaces an entry with the same key: of two saved rows "Tea" and "tea", the one
        // read last remains.
        byKey.insert(name.toLower(), Row{{QStringLiteral("id"), row.value(QStringLiteral("id"))},
                                         {QStringLiteral("name"), name}});
    }
    for (const QString& name : itemNames) {
        const QString key = name.toLower();
        // itemNames comes sorted by code units, so when only items carry "TEA" and "tea", "TEA"
        // comes first and is the spelling shown.
        if (!byKey.contains(key))
            byKey.insert(key, Row{{QStringLiteral("id"), QJsonValue::Null}, {QStringLiteral("name"), name}});
    }
    // QHash keeps no order of its own, so the keys are sorted to give the same list each time.
    QStringList keys = byKey.keys();
    std::sort(keys.begin(), keys.end());
    Rows out;
    out.reserve(keys.size());
    for (const QString& key : keys)
        out.append(byKey.value(key));
    co_return out;
}

QCoro::Task<Rows> CategoryService::loadSubcategoryRows(QJsonValue categoryId) const
{
    if (categoryId.isNull() || categoryId.isUndefined())
        co_return Rows{};
    // Only active rows are asked for, so a name whose saved row is inactive can still come back in
    // loadSubcategoryRowsForDisplay as an item name with a null id.
    PagedReader::QueryFactory factory = [categoryId] {
        DbQuery query = Db::from(QStringLiteral("subcategories")).select(QStringLiteral("id,name,sort_order,is_active"));
        query.eq(QStringLiteral("category_id"), categoryId).eq(QStringLiteral("is_active"), true);
        return query;
    };
    QList<QueryOrder> orders{{QStringLiteral("sort_order"), true}, {QStringLiteral("name"), true}};
    QCoro::Task<Rows> read = PagedReader::readAll(std::move(factory), std::move(orders));
    co_return co_await std::move(read);
}

QCoro::Task<Rows> CategoryService::loadSubcategoryRowsForDisplay(QJsonValue categoryId, QJsonValue categoryName,
                                                                 bool strict) const
{
    QCoro::Task<Rows> saved = _orEmpty(loadSubcategoryRows(categoryId), strict);
    // The name is passed as a filter even when it is empty, and "ALL" has no special meaning here,
    // unlike in loadSubcategories: an empty name asks for items whose category is the empty text.
    QCoro::Task<QStringList> items = _orEmpty(_itemNames(QStringLiteral("sub_category"), _str(categoryName)), strict);
    const Rows savedRows = co_await std::move(saved);
    const QStringList itemNames = co_await std::move(items);

    // Saved rows keep their order and all their columns. The rows added below carry only id and
    // name, so a reader must not count on sort_order or is_active being there.
    Rows out = savedRows;
    QSet<QString> keys;
    for (const Row& row : savedRows)
        keys.insert(_norm(row.value(QStringLiteral("name"))));
    for (const QString& name : itemNames) {
        const QString key = name.toLower();
        if (keys.contains(key))
            continue;
        // Adding the key here also drops later spellings among the item names: with "Green" and
        // "green" on items only, one row "Green" is added.
        keys.insert(key);
        out.append(Row{{QStringLiteral("id"), QJsonValue::Null}, {QStringLiteral("name"), name}});
    }
    co_return out;
}

// ---------------------------------------------------------------------------------------------
// Counts

QCoro::Task<CategoryService::Counts> CategoryService::countItemsByCategory() const
{
    QCoro::Task<Counts> counts = _itemCounts(QStringLiteral("category"));
    co_return co_await std::move(counts);
}

QCoro::Task<CategoryService::Counts> CategoryService::countItemsBySubcategory(QJsonValue categoryName) const
{
    // The category is matched by its exact text form, while the keys of the answer are lower case,
    // so look them up through countFor.
    QCoro::Task<Counts> counts = _itemCounts(QStringLiteral("sub_category"), _str(categoryName));
    co_return co_await std::move(counts);
}

// The name goes through the same _norm that made the keys; a direct lookup of "Tea" would miss the
// key "tea". A name without items gives 0.
int CategoryService::countFor(const Counts& counts, const QJsonValue& name) { return counts.value(_norm(name), 0); }

// ---------------------------------------------------------------------------------------------
// Writes

QCoro::Task<QString> CategoryService::ensureCategory(QJsonValue name, std::optional<QString> existingId) const
{
    // This comes before the name is checked, so with an id given even an empty name raises no
    // error.
    if (existingId)
        co_return QString(*existingId);
    const QString text = _str(name);
    if (text.isEmpty())
        throw ArgumentError(QStringLiteral("A category needs a name"));
    const QString key = text.toLower();
    // Read whole: a category past the backend's row cap is found, not created a second time.
    QCoro::Task<Rows> read = _activeCategories(QStringLiteral("id,name"), false, false);
    const Rows rows = co_await std::move(read);
    // Matching uses the key form, so asking for " tea " answers the id of a saved "Tea" and leaves
    // its spelling alone.
    for (const Row& row : rows) {
        if (_norm(row.value(QStringLiteral("name"))) == key)
            co_return RowValue::text(row.value(QStringLiteral("id")));
    }
    // Going through createCategory rather than OfflineWrites raises the change counter; finding an
    // existing category does not raise it.
    QCoro::Task<CreatedWrite> write = createCategory(QJsonValue(text));
    const CreatedWrite created = co_await std::move(write);
    co_return QString(created.id);
}

QCoro::Task<int> CategoryService::ensureCategories(QStringList names, std::shared_ptr<const bool> stop) const
{
    // Read whole, once: a category past the backend's row cap is found, not created a second time.
    QCoro::Task<Rows> read = _activeCategories(QStringLiteral("name"), false, false);
    const Rows rows = co_await std::move(read);
    // Holds the keys of the saved names and, as the loop goes on, of those already tried. With
    // "Milk" saved, the names " Tea ", "tea" and "milk" lead to one creation, "Tea", and the
    // answer 1.
    QSet<QString> known;
    for (const Row& row : rows)
        known.insert(_norm(row.value(QStringLiteral("name"))));
    int created = 0;
    for (const QString& name : names) {
        // Looked at before each name, the first included. Categories already made stay, and the
        // count so far is answered. The flag is a plain bool, not an atomic, so it must be set on
        // the thread that runs this coroutine.
        if (stop && *stop)
            break;
        const QString text = _str(QJsonValue(name));
        const QString key = text.toLower();
        if (text.isEmpty() || known.contains(key))
            continue;
        // Marked before the write, so a repeat of a name whose creation failed is not tried again
        // in this run.
        known.insert(key);
        try {
            // Calls OfflineWrites directly, because createCategory would raise the counter for
            // each name and make the screens reload every time.
            QCoro::Task<CreatedWrite> write = OfflineWrites::createCategory(text);
            co_await std::move(write);
            ++created;
        } catch (...) {
            // Left out; the caller still has the name.
        }
        // Local writes end without waiting: the screen paints between them.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    co_return created;
}

template <typename Answer>
QCoro::Task<Answer> CategoryService::_announced(QCoro::Task<Answer> write)
{
    Answer answer = co_await std::move(write);
    // The order matters: screens reload when the counter rises, and if it rose before the write
    // ended they could read their lists without the change. A write that throws leaves the
    // coroutine above, before this line.
    _announceChange();
    co_return answer;
}

QCoro::Task<CreatedWrite> CategoryService::createCategory(QJsonValue name) const
{
    // Not a coroutine itself: it starts the write and returns the task that announces it. The
    // other short writes below work the same way.
    return _announced(OfflineWrites::createCategory(_str(name)));
}

QCoro::Task<WriteResult> CategoryService::renameCategory(QJsonValue id, QJsonValue newName, QJsonValue oldName) const
{
    // Items carry the category's name, not its id, so the id alone would not tell which items hold
    // the old name.
    return _announced(OfflineWrites::renameCategory(id, _str(newName), _str(oldName)));
}

QCoro::Task<DeletedWrite> CategoryService::deleteCategory(QJsonValue id) const
{
    return _announced(OfflineWrites::deleteCategory(id));
}

QCoro::Task<CreatedWrite> CategoryService::createSubcategory(QJsonValue categoryId, QJsonValue name, int sortOrder) const
{
    return _announced(OfflineWrites::createSubcategory(categoryId, _str(name), sortOrder));
}

QCoro::Task<WriteResult> CategoryService::renameSubcategory(QJsonValue categoryName, QJsonValue id, QJsonValue newName,
                                                            QJsonValue oldName) const
{
    // The category name goes along because the same sub-category name may stand under two
    // categories: "Green" under "Tea" is another one than "Green" under "Paint".
    return _announced(OfflineWrites::renameSubcategory(_str(categoryName), id, _str(newName), _str(oldName)));
}

QCoro::Task<DeletedWrite> CategoryService::deleteSubcategory(QJsonValue id) const
{
    return _announced(OfflineWrites::deleteSubcategory(id));
}

QCoro::Task<WriteResult> CategoryService::reorderSubcategories(QList<QJsonValue> ids) const
{
    return _announced(OfflineWrites::reorderSubcategories(ids));
}

QCoro::Task<CategoryRebuild> CategoryService::rebuildCategoryTablesFromItems() const
{
    // Checked before the client is looked up, so an offline caller gets CategoryNeedsInternet even
    // when there is no client either.
    if (!ConnectivityService::isOnline())
        throw CategoryNeedsInternet();
    BackendClient* client = BackendClient::shared();
    if (!client)
        throw StateError(QStringLiteral("No backend client"));
    const QJsonObject args{{QStringLiteral("p_client_op_id"), Outbox::newOpId()}};
    QCoro::Task<QJsonValue> call = client->rpc(QStringLiteral("rebuild_categories_from_items_v1"), args);
    const QJsonValue answer = co_await std::move(call);
    // Reached only when the call has answered; a failed call throws above and the counter stays as
    // it was.
    _announceChange();
    CategoryRebuild out;
    // An answer that is no object leaves both counts at 0, yet the rebuild has been announced as
    // done. Zero counts therefore do not prove that nothing was rebuilt.
    if (answer.isObject()) {
        out.categories = _wholeNumber(answer.toObject().value(QStringLiteral("categories")));
        out.subcategories = _wholeNumber(answer.toObject().value(QStringLiteral("subcategories")));
    }
    co_return out;
}
