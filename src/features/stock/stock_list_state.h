#pragma once

#include "ground/row.h"
#include "l10n/tx.h"
#include "shop/stock/stock_list_memo.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What the Stock tab shows, without its widgets: the loaded items (kept in name order, with a
// version that moves on with every change to them) and how their newest load ended, the
// categories, sub-categories and suppliers offered, the search as applied and the filters, the
// one unfolded card and an edit waiting for its item. The shown rows and the summary come from
// the memo, computed again only when one of their inputs changed.
class StockListState {
public:
    // ---- the items ----
    const Rows& items() const { return m_items; }
    quint64 itemsVersion() const { return m_itemsVersion; }
    // The row of the item (with the default alert when it has none of its own), or none.
    std::optional<Row> rowOf(const QString& id) const;
    // The rows of a load that read them: each without an alert_qty gets the default one, the
    // list is sorted by name (with no default given, the rows come as prepare made them); exact
    // says whether every stock figure was confirmed.
    void setLoaded(Rows rows, bool exact, std::optional<int> defaultAlertQty);
    // A load's rows made ready without the state (off the UI thread): sorted by name, and the
    // list's index built for them. The rows stay as read (shared with the app's copy of the
    // items); the default alert goes into the one row rowOf hands out.
    struct Prepared {
        Rows rows;
        StockItemIndex index;
        int defaultAlertQty = 0;
    };
    static Prepared prepare(Rows rows, int defaultAlertQty);
    // As setLoaded, with rows prepare made.
    void setPrepared(Prepared prepared, bool exact);
    // A load that failed: the items shown stay, their stock counts as unconfirmed.
    void setLoadFailed(const Tx& failure);
    // A saved item: its values go over the loaded row with its id, or it comes first; the list
    // is sorted by name again.
    void upsert(const Row& row);
    // A deleted item leaves the list and, when it was unfolded, folds.
    void remove(const QString& id);

    bool isLoading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }
    // Whether the newest item load that ended read the items, and its failure when it did not.
    bool itemsLoadSucceeded() const { return m_itemsLoadOk; }
    const std::optional<Tx>& itemsLoadFailure() const { return m_itemsLoadFailure; }
    bool stockUnconfirmed() const { return m_stockUnconfirmed; }
    void setStockUnconfirmed(bool unconfirmed) { m_stockUnconfirmed = unconfirmed; }

    // ---- what the pickers and the item form offer ----
    const QStringList& categories() const { return m_categories; }
    void setCategories(const QStringList& names) { m_categories = names; }
    const QStringList& subCategories() const { return m_subCategories; }
    void setSubCategories(const QStringList& names) { m_subCategories = names; }
    const Rows& suppliers() const { return m_suppliers; }
    // Supplier id to name ("-" for a supplier without one).
    const QHash<QString, QString>& supplierNames() const { return m_supplierNames; }
    void setSuppliers(const Rows& rows);

    // ---- filters ----
    const QString& searchApplied() const { return m_searchApplied; }
    // Applies the search as typed; true when it differs from the one applied before.
    bool applySearch(const QString& text);
    QString category() const { return m_category; }
    // "ALL" for every category. A new category clears the sub-category; false when the category
    // is the one already set (nothing changes).
    bool setCategory(const QString& category);
    std::optional<QString> subCategory() const { return m_subCategory; }
    void setSubCategory(const std::optional<QString>& subCategory) { m_subCategory = subCategory; }
    QString status() const { return m_status; }
    void setStatus(const QString& status) { m_status = status; }
    QString sort() const { return m_sort; }
    void setSort(const QString& sort) { m_sort = sort; }
    // The search, the category, the sub-category, the status and the sort back to where they start.
    void clearFilters();

    // ---- the shown rows ----
    // Brings the shown rows and the summary up to date; true when they were computed again.
    bool refresh(int defaultAlertQty);
    const StockListMemo& memo() const { return m_memo; }
    // Copies of the shown rows as last brought up to date.
    Rows shownRows() const;

    // ---- cards ----
    std::optional<QString> expandedItemId() const { return m_expandedItemId; }
    void setExpandedItemId(const std::optional<QString>& id) { m_expandedItemId = id; }
    std::optional<QString> pendingEditItemId() const { return m_pendingEditItemId; }
    void setPendingEditItemId(const std::optional<QString>& id) { m_pendingEditItemId = id; }

private:
    Rows m_items;
    std::optional<int> m_alertOnHandOut;  // the default alert rowOf fills in, for prepared rows
    quint64 m_itemsVersion = 0;
    bool m_loading = true;
    bool m_stockUnconfirmed = false;
    bool m_itemsLoadOk = false;
    std::optional<Tx> m_itemsLoadFailure;
    Rows m_suppliers;
    QHash<QString, QString> m_supplierNames;
    QStringList m_categories;
    QStringList m_subCategories;
    QString m_category = QStringLiteral("ALL");
    std::optional<QString> m_subCategory;
    QString m_status = QStringLiteral("ALL");
    QString m_sort = QStringLiteral("NAME_ASC");
    QString m_searchApplied;
    std::optional<QString> m_expandedItemId;
    std::optional<QString> m_pendingEditItemId;
    StockListMemo m_memo;
};
