/*
 * Holds the Stock tab's data and filters and tells when the shown list has to be worked out again.
 * Loads, saves and deletes change the items and raise a version number; refresh passes that number
 * with the filters to the memo, which answers with positions into the items. Those positions fit
 * only the items they were computed from, so refresh has to follow a change before they are used.
 * Rows can also be sorted and indexed beforehand by prepare, which touches no state, and then be
 * taken over by setPrepared.
 */
#include "features/stock/stock_list_state.h"

#include "ground/row_value.h"
#include "platform/freed_memory.h"
#include "shop/catalogue/item_row.h"

#include <QJsonValue>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A missing or null name becomes an empty text, which sorts before the named items.
QString stockListNameKey(const Row& row)
{
    const QJsonValue v = row.value(QStringLiteral("name_mm"));
    return v.isNull() || v.isUndefined() ? QString() : RowValue::text(v);
}

void stockListSortByName(Rows& rows)
{
    // Each name is read out of its row once, not twice per comparison: a big shop's sort made
    // millions of texts otherwise.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(std::size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.emplace_back(stockListNameKey(rows.at(i)), i);
    // Stable, so items with equal names keep their order. The comparison goes by character code,
    // not by language: "Zebra" comes before "apple".
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Rows sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys)
        sorted.append(std::move(rows[key.second]));
    rows = std::move(sorted);
}

}  // namespace

std::optional<Row> StockListState::rowOf(const QString& id) const
{
    for (const Row& row : m_items) {
        if (ItemRow::id(row) != id)
            continue;
        Row out = row;
        // The default goes into the copy alone, so the held row stays as it was read. An alert_qty
        // of 0 is a value of its own and is kept; only null or absent is filled.
        if (m_alertOnHandOut) {
            const QJsonValue alert = out.value(QStringLiteral("alert_qty"));
            if (alert.isNull() || alert.isUndefined())
                out.insert(QStringLiteral("alert_qty"), *m_alertOnHandOut);
        }
        return out;
    }
    return std::nullopt;
}

namespace {

void stockListFillAndSort(Rows& rows, int defaultAlertQty)
{
    for (Row& row : rows) {
        const QJsonValue alert = row.value(QStringLiteral("alert_qty"));
        if (alert.isNull() || alert.isUndefined())
            row.insert(QStringLiteral("alert_qty"), defaultAlertQty);
    }
    stockListSortByName(rows);
}

}  // namespace

StockListState::Prepared StockListState::prepare(Rows rows, int defaultAlertQty)
{
    // Sorting moves the rows' handles only: the rows stay shared with whoever read them.
    stockListSortByName(rows);
    Prepared out;
    // The index is built after the sort, because its positions must match the sorted rows, and
    // before the rows are moved out of this variable.
    out.index = StockItemIndex(rows);
    out.rows = std::move(rows);
    out.defaultAlertQty = defaultAlertQty;
    return out;
}

void StockListState::setPrepared(Prepared prepared, bool exact)
{
    // setLoaded has to run first: it clears m_alertOnHandOut and raises the version. The default
    // alert is then set again, and the index is adopted under the new version.
    setLoaded(std::move(prepared.rows), exact, std::nullopt);
    m_alertOnHandOut = prepared.defaultAlertQty;
    m_memo.adoptIndex(m_itemsVersion, std::move(prepared.index));
}

void StockListState::setLoaded(Rows rows, bool exact, std::optional<int> defaultAlertQty)
{
    if (defaultAlertQty)
        stockListFillAndSort(rows, *defaultAlertQty);
    m_alertOnHandOut.reset();
    FreedMemory::release(std::exchange(m_items, std::move(rows)));
    ++m_itemsVersion;
    m_loading = false;
    m_itemsLoadOk = true;
    m_itemsLoadFailure.reset();
    m_stockUnconfirmed = !exact;
}

// The items and their version are left alone, so the memo's positions stay valid.
void StockListState::setLoadFailed(const Tx& failure)
{
    m_loading = false;
    m_stockUnconfirmed = true;
    m_itemsLoadOk = false;
    m_itemsLoadFailure = failure;
}

void StockListState::upsert(const Row& row)
{
    const QString id = ItemRow::id(row);
    bool found = false;
    for (Row& existing : m_items) {
        if (ItemRow::id(existing) != id)
            continue;
        // Merged key by key: a column that the saved row lacks keeps the value already loaded.
        for (auto it = row.begin(); it != row.end(); ++it)
            existing.insert(it.key(), it.value());
        found = true;
        break;
    }
    if (!found)
        m_items.prepend(row);
    // Sorted in either case, since an edit may have changed the name. A new item, put in front,
    // lands before others of the same name.
    stockListSortByName(m_items);
    ++m_itemsVersion;
    m_loading = false;
}

void StockListState::remove(const QString& id)
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [&id](const Row& r) { return ItemRow::id(r) == id; }),
                  m_items.end());
    ++m_itemsVersion;
    if (m_expandedItemId && *m_expandedItemId == id)
        m_expandedItemId.reset();
}

void StockListState::setSuppliers(const Rows& rows)
{
    m_suppliers = rows;
    m_supplierNames.clear();
    for (const Row& row : rows) {
        const QJsonValue name = row.value(QStringLiteral("name"));
        m_supplierNames.insert(RowValue::text(row.value(QStringLiteral("id"))),
                               name.isNull() || name.isUndefined() ? QStringLiteral("-") : RowValue::text(name));
    }
}

bool StockListState::applySearch(const QString& text)
{
    const bool newSearch = text != m_searchApplied;
    m_searchApplied = text;
    return newSearch;
}

bool StockListState::setCategory(const QString& category)
{
    if (category == m_category)
        return false;
    m_category = category;
    m_subCategory.reset();
    return true;
}

void StockListState::clearFilters()
{
    m_searchApplied.clear();
    m_category = QStringLiteral("ALL");
    m_subCategory.reset();
    m_status = QStringLiteral("ALL");
    m_sort = QStringLiteral("NAME_ASC");
}

bool StockListState::refresh(int defaultAlertQty)
{
    StockListMemo::Inputs in;
    // The version stands for the whole item list in the comparison, so code that changes m_items
    // must raise it or the old positions would be kept.
    in.itemsVersion = m_itemsVersion;
    in.search = m_searchApplied;
    in.category = m_category;
    in.subCategory = m_subCategory;
    in.status = m_status;
    in.sort = m_sort;
    in.defaultAlertQty = defaultAlertQty;
    return m_memo.ensure(m_items, in);
}

Rows StockListState::shownRows() const
{
    Rows out;
    out.reserve(m_memo.filtered().size());
    for (int p : m_memo.filtered())
        out.append(m_items[p]);
    return out;
}
