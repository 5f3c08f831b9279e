#pragma once

#include "core/rules/item_pack.h"
#include "data/load_generation.h"
#include "ground/row.h"
#include "platform/freed_memory.h"
#include "shop/sales/cart_draft_store.h"
#include "shop/sales/cart_snapshot.h"
#include "shop/sales/checkout_builder.h"
#include "shop/catalogue/item_catalogue.h"
#include "shop/sales/held_cart_store.h"
#include "shop/sales/sale_catalogue.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class SaleCart;
class TableWatch;

// What the sale screen holds apart from its widgets: the sale (SaleCart: lines, customer,
// payment), the items, customers, suppliers and categories of the last load, the category
// filter, the member's draft and held carts (CartDraftStore, HeldCartStore, under the member
// who opened the screen), the chosen customer's last receipt and the running checkout.
//
// The unfinished sale is saved 600 ms after its lines change, when the application becomes
// inactive or quits, when the session manager asks, and when the screen closes. The panes
// listen to changed() (anything they show besides the cart, which has its own signals) and
// show notice() and failed() in a bar.
class SaleScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kDraftDelayMs = 600;
    static constexpr int kReloadDelayMs = 400;

    // One checkout's end: refused before it started (the reason went to notice()), failed (the
    // sale stays in the cart), or recorded as sale under receiptNo; queued when it is stored on
    // this device until the next sync.
    struct CheckoutRecord {
        enum class Outcome { Refused, Failed, Recorded };
        Outcome outcome = Outcome::Refused;
        CheckoutSale sale;
        QString receiptNo;
        QDateTime createdAt;
        bool queued = false;
    };

    explicit SaleScreenState(QObject* parent = nullptr);
    ~SaleScreenState() override;

    // The screen closes: the waits of its coroutines end in nothing, the draft is written now.
    void close();
    // False from the moment the screen starts closing; a coroutine checks it after every wait.
    std::shared_ptr<bool> life() const { return m_life; }

    // ---- loads ----
    // Items, customers, categories, suppliers and today's takings, read together.
    QCoro::Task<> loadInitialData();
    QCoro::Task<> loadItemsOnly(bool preferLocal = false);
    // The customers alone (the picker's list and the selected customer's row).
    QCoro::Task<> reloadCustomers();
    QCoro::Task<> reloadCategories();
    // The items read again without the sold counts (while the pick sheet is open).
    QCoro::Task<> refreshItemListLight();
    // A data change: one reload 400 ms after the last of a burst; at most one runs at a time.
    // While an import adds items, one reload once its writes have ended.
    void reloadFromRealtime();
    // The page's watch of the device's copy, which calls reloadFromRealtime: a change it holds
    // (the tab hidden, or its own short wait) is one the items are about to follow.
    void followItemWatch(TableWatch* watch);
    // Whether the items are about to be read again: a change waits in the watch or the debounce,
    // the reload runs, or an import adds items (they are read again once its writes end).
    bool itemsAboutToChange() const;
    // Puts a load's items in place: rows as SaleCatalogue::prepare made them, pieces sold by id.
    void showItems(const Rows& rows, const QHash<QString, double>& sold);
    // An item handed over by the shell: handed on through itemHandedOver once a load has it.
    void selectItem(const QString& itemId);

    // ---- the category filter ----
    // A new category: the sub category is cleared.
    void setCategory(const QString& category);
    void setSubcategory(const QString& subcategory);
    void setSubcategories(const QStringList& names);
    QList<int> filteredItems(const QString& search) const;

    // ---- lines ----
    // True, with a notice, while a checkout runs.
    bool refuseWhileProcessing();
    // A scan made while a checkout runs or before the first load has ended, or one no item
    // matches while the items are about to be read again: kept, in order. scansKept() tells the
    // pick pane, which takes them (takeKeptScans) once the first load has ended, no checkout runs
    // and no reload of the items is due.
    void keepScan(const QString& code);
    QStringList takeKeptScans();
    bool hasKeptScans() const { return !m_keptScans.isEmpty(); }
    double priceFor(const Row& item) const;
    // Adds a line; a refusal goes to notice(). Answers whether it was added.
    bool addLine(const Row& item, double qty, double price, const QString& note, const std::optional<ItemPack>& pack,
                 bool priceEdited = false);
    void setWholesaleMode(bool on);
    void removeLine(int index);
    void adjustQty(int index, int delta);
    // The lines of the chosen customer's last receipt, as they sell now.
    void repeatLastSale();

    // ---- the customer ----
    // A customer chosen from the list; the due date goes back to the customer's own.
    void chooseCustomer(const Row& customer);
    void clearCustomer();
    // A customer just created: added to the list in name order and chosen.
    void addCreatedCustomer(const Row& customer);
    QCoro::Task<> loadLastCustomerReceipt(QString customerId);

    // ---- drafts and held carts ----
    // Writes the draft now (an empty cart removes it), unless a draft waits to be restored.
    void saveDraft();
    // Parks the sale in the held list, written first: when it cannot be, the sale stays.
    void holdCart();
    void removeHeldCart(int index);
    // Brings held back into the cart (replacing what is there) and out of the list.
    QCoro::Task<> resumeHeldCart(CartSnapshot held);

    // ---- checkout ----
    // Records the sale: its operation and receipt number (kept in the cart and the draft from
    // then on, and taken again by a sale checked out before), then the checkout write. A failure
    // leaves the sale in the cart and reads the lists again; a recorded sale leaves the cart and
    // the draft at once, and the screen stays processing until endCheckout.
    QCoro::Task<CheckoutRecord> recordSale();
    QCoro::Task<> endCheckout();

    // ---- state ----
    SaleCart& cart() const { return *m_cart; }
    const SaleCatalogue& catalogue() const { return m_catalogue; }
    const Rows& customers() const { return m_customers; }
    const Rows& suppliers() const { return m_suppliers; }
    const QStringList& categories() const { return m_categories; }
    const QStringList& subcategories() const { return m_subcategories; }
    const QList<CartSnapshot>& heldCarts() const { return m_heldCarts; }
    const std::optional<Row>& lastCustomerReceipt() const { return m_lastCustomerReceipt; }
    QString memberId() const { return m_memberId; }
    QString selectedCategory() const { return m_selectedCategory; }
    QString selectedSubcategory() const { return m_selectedSubcategory; }
    bool isLoading() const { return m_loading; }
    // Whether a load of the items has succeeded since the screen opened.
    bool hasLoadedItems() const { return m_itemsLoaded; }
    bool isProcessing() const { return m_processing; }
    int processedCount() const { return m_processedCount; }
    int processingLines() const { return m_processingLines; }
    int itemLoads() const { return m_itemLoads; }
    // Loads that read, sorted and indexed the items whole; the others only followed the stock
    // of some of them (tests watch it).
    int wholeItemLoads() const { return m_wholeItemLoads; }
    int todayReceiptCount() const { return m_todayCount; }
    qint64 todayTotal() const { return m_todayTotal; }

signals:
    // Anything the panes show besides the cart: loading, processing, held carts, the last
    // receipt, today's takings.
    void changed();
    // The catalogue was replaced (before itemsLoaded).
    void itemsShown();
    void itemHandedOver(const Row& item);
    // The customer's type asked for the other prices.
    void wholesaleModeSet();
    void initialLoadFinished();
    void itemsLoaded();
    void customersLoaded();  // after reloadCustomers set the list
    void lastReceiptSettled();
    void draftRestored();
    void notice(const QString& text);
    // A checkout has ended (whatever its outcome) with scans kept for the next sale.
    void scansKept();
    void failed(const QString& prefix, const std::exception_ptr& error);

private:
    void setCustomers(const Rows& rows);
    void showCatalogue(SaleCatalogue catalogue);
    void afterItemsShown();
    QCoro::Task<> runRealtimeReload();
    // A restored draft's sale that was checked out: recorded under its own operation and number.
    QCoro::Task<> settleRestoredSale();
    void releaseKeptScansIfDue();
    void restoreDraftIfDue();
    void applyInitialItem();
    void afterLinesChanged();
    void launch(const QString& prefix, std::function<QCoro::Task<>()> action);

    std::shared_ptr<bool> m_life = std::make_shared<bool>(true);
    QString m_memberId;
    CartDraftStore m_drafts;
    HeldCartStore m_held;
    SaleCart* m_cart;
    SaleCatalogue m_catalogue;
    Rows m_customers;
    Rows m_suppliers;
    QStringList m_categories;
    QStringList m_subcategories;
    QStringList m_keptScans;
    bool m_keptForNextSale = false;  // kept through a failed checkout: they wait for the cart to empty
    QList<CartSnapshot> m_heldCarts;
    std::optional<Row> m_lastCustomerReceipt;
    std::optional<QString> m_pendingItemId;
    QString m_selectedCategory = QStringLiteral("ALL");
    QString m_selectedSubcategory;
    bool m_loading = true;
    bool m_processing = false;
    int m_processedCount = 0;
    int m_processingLines = 0;
    bool m_itemsLoaded = false;
    bool m_customersLoaded = false;
    bool m_draftWaiting = true;  // the stored draft has not been restored yet
    bool m_realtimeRunning = false;
    bool m_realtimeQueued = false;
    bool m_reloadAfterImport = false;  // a change came while an import added items
    int m_todayCount = 0;
    qint64 m_todayTotal = 0;
    int m_itemLoads = 0;
    int m_wholeItemLoads = 0;
    ItemCatalogue::Stamp m_itemsStamp;  // of the app's copy of the items the catalogue was read from
    quint64 m_customerPick = 0;
    LoadGeneration m_customerLoads;

    // From the checkout until its reload has ended, no freed memory is handed back: the hand-back
    // holds the allocator's locks, and the screen allocates all along.
    std::optional<FreedMemory::Hold> m_saleHold;
    QTimer* m_draftTimer;
    QTimer* m_realtimeDebounce;
    QPointer<TableWatch> m_itemWatch;
};
