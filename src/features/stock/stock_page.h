#pragma once

#include "core/rules/staff_access.h"
#include "data/load_generation.h"
#include "features/stock/stock_list_state.h"
#include "ground/row.h"
#include "l10n/tx.h"
#include "navigation/page_context.h"
#include "widgets/shell_tab_page.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CardListView;
class EmptyState;
class PageFactory;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class ScrollingHeaderList;
class StockItemModel;
class StockItemPanel;
class StockPageActions;
class ItemImportStrip;
class StockPageHeader;
class TableWatch;

// The Stock tab: the whole catalogue as one scrolling list of item cards (model/view, painted
// cards; the one unfolded card carries the item's action buttons). Above the first card, and
// scrolling away with the list, stand the summary of the items in scope (items, low, out), a
// search over name, brand, category, sub-category and note, the category and sub-category
// filters, the status chips and six sort orders; a new search starts the list at its top. A
// button adds an item.
//
// It loads the items with their stock, the categories and the suppliers on opening, when the
// member comes back to the tab after a change, on the sync button and F5, and after each change
// it makes; it follows the sync engine's data-changed signal (debounced, one reload at a time, one
// more queued) and the category change counter. While hidden it reads nothing: a change marks it
// stale and it reads once when shown. An older load that ends after a newer one changes
// nothing.
//
// What it shows lives in StockListState; the part above the cards is StockPageHeader, and the
// actions on items run in StockPageActions.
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
    static constexpr int kAddButtonSide = 56;  // the round add button, kAddButtonGap from the corner
    static constexpr int kAddButtonGap = 12;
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
    const Rows& items() const { return m_state.items(); }
    // The shown rows, brought up to date first.
    Rows filteredItems();
    StockSummary summary();
    const StockListMemo& memo() const { return m_state.memo(); }
    const Rows& suppliers() const { return m_state.suppliers(); }
    const QHash<QString, QString>& supplierNames() const { return m_state.supplierNames(); }
    const QStringList& categories() const { return m_state.categories(); }
    const QStringList& subCategories() const { return m_state.subCategories(); }
    QString category() const { return m_state.category(); }
    std::optional<QString> subCategory() const { return m_state.subCategory(); }
    QString status() const { return m_state.status(); }
    QString sort() const { return m_state.sort(); }
    bool isLoading() const { return m_state.isLoading(); }
    // Whether the last item load that ended (the newest) read the items.
    bool itemsLoadSucceeded() const { return m_state.itemsLoadSucceeded(); }
    bool stockUnconfirmed() const { return m_state.stockUnconfirmed(); }
    bool realtimeReloading() const { return m_realtimeReloading; }
    std::optional<QString> expandedItemId() const { return m_state.expandedItemId(); }
    std::optional<QString> pendingEditItemId() const { return m_state.pendingEditItemId(); }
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
    QLineEdit* searchBox() const;
    QToolButton* addButton() const { return m_add; }
    QToolButton* syncButton() const;
    QToolButton* historyButton() const;
    // The import menu's button (admin only; none for staff).
    QToolButton* importButton() const;
    QPushButton* statusChip(const QString& key) const;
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
    QCoro::Task<> runRealtimeReload();
    void say(const QString& text, bool failure = false);

    StaffAccess m_access;
    Services m_services;

    StockListState m_state;
    bool m_realtimeReloading = false;
    bool m_realtimeReloadPending = false;
    bool m_initDone = false;
    LoadGeneration m_itemLoads;
    // The catalogue's list the shown items were made from (empty when they were not), and the
    // default alert quantity they were made with.
    Rows m_shownSource;
    int m_shownAlert = 0;
    LoadGeneration m_metaLoads;
    LoadGeneration m_supplierLoads;
    StockPageActions* m_actions;

    TableWatch* m_changes = nullptr;
    TableWatch* m_categoryChanges = nullptr;
    QTimer* m_realtimeDebounce;
    QTimer* m_searchDebounce;
    ItemImportStrip* m_importStrip = nullptr;  // while an import writes its items
    QStackedWidget* m_stack = nullptr;
    QWidget* m_skeleton = nullptr;
    QWidget* m_content = nullptr;
    StockPageHeader* m_header = nullptr;
    QStackedWidget* m_listStack = nullptr;
    ScrollingHeaderList* m_scroller = nullptr;
    CardListView* m_list = nullptr;
    StockItemModel* m_model = nullptr;
    EmptyState* m_empty = nullptr;
    QToolButton* m_add = nullptr;
};
