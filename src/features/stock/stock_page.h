#pragma once

#include "ground/row.h"
#include "core/rules/staff_access.h"
#include "data/load_generation.h"
#include "navigation/page_context.h"
#include "shop/stock/stock_list_memo.h"
#include "l10n/tx.h"
#include "widgets/shell_tab_page.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CardListView;
class EmptyState;
class PageFactory;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class ScrollingHeaderList;
class SearchableSelectField;
class StockItemModel;
class StockItemPanel;

// The Stock tab: the whole catalogue as one scrolling list of item cards (model/view, painted
// cards; the one unfolded card carries the item's action buttons). Above the first card, and
// scrolling away with the list, stand the summary of the items in scope (items, low, out), a
// search over name, brand, category, sub-category and note, the category and sub-category
// filters, the status chips and six sort orders; a new search starts the list at its top. A
// button adds an item.
//
// It loads the items with their stock, the categories and the suppliers on opening, when the
// member comes back to the tab, on the sync button and F5, and after each change it makes; it
// follows the sync engine's data-changed signal (debounced, one reload at a time, one more
// queued) and the category change counter. An older load that ends after a newer one changes
// nothing.
class StockPage : public QWidget, public ShellTabPage {
    Q_OBJECT
public:
    struct Services {
        // Hands an item to the Stock IN (isIn) or Stock OUT tab; empty does nothing.
        std::function<void(const QString& itemId, bool isIn)> onOpenStockMovement;
        // Opens the movement history; none leaves the history button without effect.
        PageFactory* pages = nullptr;
        PageContext context;
    };

    static constexpr int kRealtimeDebounceMs = 400;
    static constexpr int kSearchDebounceMs = 250;
    static const QString kItemColumns;

    StockPage(StaffAccess access, Services services, QWidget* parent = nullptr);
    ~StockPage() override;

    // ShellTabPage
    void reloadOnReentry() override;
    void openItemEdit(const QString& itemId) override;

    // ---- loading ----
    QCoro::Task<> init();
    QCoro::Task<> loadItems(bool preferLocal = false);
    QCoro::Task<> loadMeta(bool preferLocal = false);
    QCoro::Task<> loadSuppliers();
    void reloadFromRealtime();

    // ---- actions (each shows its own outcome; none throws) ----
    QCoro::Task<> addItem();
    QCoro::Task<> editItem(Row item);
    QCoro::Task<> deleteItem(Row item);
    QCoro::Task<> adjustStock(Row item);
    QCoro::Task<> changePhoto(Row item);
    QCoro::Task<> showPriceHistory(Row item);
    QCoro::Task<> addToRestockList(Row item);
    QCoro::Task<> printLabel(Row item);
    // Imports items from a CSV file (admin). Duplicates are found among the loaded items, so it
    // runs only when the last item load succeeded; otherwise it shows that load's error.
    QCoro::Task<> importItems();
    void openStockMovement(const Row& item, bool isIn);
    void openMovementHistory();

    // ---- filters ----
    void setSearchText(const QString& text);  // as typed: applied after the debounce
    void setStatus(const QString& status);
    void setSort(const QString& sort);
    void setCategory(const QString& category);  // "ALL" for every category
    void setSubCategory(const std::optional<QString>& subCategory);
    void clearFilters();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    QCoro::Task<> pickSort();
    static Tx sortLabel(const QString& sort);

    // ---- state ----
    const Rows& items() const { return m_items; }
    // The shown rows, brought up to date first.
    Rows filteredItems();
    StockSummary summary();
    const StockListMemo& memo() const { return m_memo; }
    const Rows& suppliers() const { return m_suppliers; }
    const QHash<QString, QString>& supplierNames() const { return m_supplierNames; }
    const QStringList& categories() const { return m_categories; }
    const QStringList& subCategories() const { return m_subCategories; }
    QString category() const { return m_category; }
    std::optional<QString> subCategory() const { return m_subCategory; }
    QString status() const { return m_status; }
    QString sort() const { return m_sort; }
    bool isLoading() const { return m_loading; }
    // Whether the last item load that ended (the newest) read the items.
    bool itemsLoadSucceeded() const { return m_itemsLoadOk; }
    bool stockUnconfirmed() const { return m_stockUnconfirmed; }
    bool realtimeReloading() const { return m_realtimeReloading; }
    std::optional<QString> expandedItemId() const { return m_expandedItemId; }
    std::optional<QString> pendingEditItemId() const { return m_pendingEditItemId; }
    int defaultAlertQty() const;
    bool isAdmin() const { return m_access.isAdmin(); }
    bool canSeeCostPrices() const { return m_access.canSeeCostPrices(); }

    // Unfolds the card of the item (none folds).
    void setExpanded(const std::optional<QString>& itemId);
    StockItemPanel* unfoldedPanel() const;

    CardListView* listView() const { return m_list; }
    // The header (summary, search, filters) and the cards under one scroll position.
    ScrollingHeaderList* scroller() const { return m_scroller; }
    StockItemModel* model() const { return m_model; }
    QLineEdit* searchBox() const { return m_search; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* syncButton() const { return m_sync; }
    QToolButton* historyButton() const { return m_history; }
    // The import menu's button (admin only; none for staff).
    QToolButton* importButton() const { return m_import; }
    QPushButton* statusChip(const QString& key) const { return m_chips.value(key); }
    QLabel* summaryCount(int which) const;  // 0 items, 1 low, 2 out
    EmptyState* emptyState() const { return m_empty; }

signals:
    // After each loadItems that ended (whatever its outcome) and each action that ended.
    void itemsLoaded();
    void actionFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    void retranslate();
    // The colours of the theme now: run at construction and on every theme change.
    void recolour();
    void refreshList();
    void refreshHeader();
    void placeAddButton();
    void maybeAutoEdit();
    void upsertLocalItem(const Row& row);
    void removeLocalItem(const QString& id);
    void runAction(const QString& key, const Row& item);
    void launchAction(const QString& busyKey, std::function<QCoro::Task<>()> action);
    QCoro::Task<> runRealtimeReload();
    std::optional<Row> rowOf(const QString& id) const;
    void say(const QString& text, bool failure = false);

    StaffAccess m_access;
    Services m_services;

    Rows m_items;
    quint64 m_itemsVersion = 0;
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
    bool m_loading = true;
    bool m_stockUnconfirmed = false;
    bool m_realtimeReloading = false;
    bool m_realtimeReloadPending = false;
    bool m_initDone = false;
    bool m_itemsLoadOk = false;
    std::optional<Tx> m_itemsLoadFailure;
    LoadGeneration m_itemLoads;
    LoadGeneration m_metaLoads;
    LoadGeneration m_supplierLoads;
    StockListMemo m_memo;
    QSet<QString> m_busy;

    QTimer* m_realtimeDebounce;
    QTimer* m_searchDebounce;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_skeleton = nullptr;
    QWidget* m_content = nullptr;
    QStackedWidget* m_syncStack = nullptr;
    QToolButton* m_sync = nullptr;
    QToolButton* m_history = nullptr;
    QToolButton* m_import = nullptr;
    QLabel* m_summaryCaptions[3] = {};
    QLabel* m_summaryCounts[3] = {};
    QLineEdit* m_search = nullptr;
    SearchableSelectField* m_categoryField = nullptr;
    SearchableSelectField* m_subCategoryField = nullptr;
    QHash<QString, QPushButton*> m_chips;
    QFrame* m_summaryBoxes[3] = {};
    SearchableSelectField* m_sortField = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_listStack = nullptr;
    ScrollingHeaderList* m_scroller = nullptr;
    CardListView* m_list = nullptr;
    StockItemModel* m_model = nullptr;
    EmptyState* m_empty = nullptr;
    QToolButton* m_add = nullptr;
};
