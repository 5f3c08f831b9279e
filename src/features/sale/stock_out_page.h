#pragma once

#include "ground/row.h"
#include "core/rules/item_pack.h"
#include "data/load_generation.h"
#include "shop/sales/cart_draft_store.h"
#include "shop/sales/cart_snapshot.h"
#include "shop/sales/held_cart_store.h"
#include "shop/sales/receipt_line.h"
#include "shop/sales/sale_catalogue.h"
#include "widgets/shell_tab_page.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BusyButton;
class CartLineDelegate;
class EmptyState;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QStandardItemModel;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SaleCart;
class SearchableSelectField;
class SkeletonListPage;

// The sale screen (the Stock OUT tab): the pick pane that finds an item by search, filters,
// frequent items, a scanner or the pick sheet and adds it to the cart, and the cart pane with the
// cart's lines, the customer, the payment controls, the totals and the checkout. At 1100 pixels
// and wider the two panes stand side by side, narrower one above the other; under either, the
// sticky bar repeats the line count and the total while the cart has lines.
//
// The page is a view over SaleCart (the sale), SaleCatalogue (the items of the last load),
// CheckoutBuilder, and the member's draft and held carts (CartDraftStore, HeldCartStore, under
// the member who opened the page). The unfinished sale is saved 600 ms after its lines change,
// when the application becomes inactive or quits, when the session manager asks, and when the
// page closes.
class StockOutPage : public QWidget, public ShellTabPage {
    Q_OBJECT
public:
    static constexpr int kSplitWidth = 1100;
    static constexpr int kDraftDelayMs = 600;
    static constexpr int kReloadDelayMs = 400;

    explicit StockOutPage(QWidget* parent = nullptr);
    ~StockOutPage() override;

    // ---- the shell's hand-over ----
    void reloadOnReentry() override;
    void selectItem(const QString& itemId) override;

    // ---- loads ----
    // Items, customers, categories, suppliers and today's takings, read together.
    QCoro::Task<> loadInitialData();
    QCoro::Task<> loadItemsOnly(bool preferLocal = false);
    // The customers alone (the picker's list and the selected customer's row).
    QCoro::Task<> reloadCustomers();
    // A data change: one reload 400 ms after the last of a burst; at most one runs at a time.
    void reloadFromRealtime();
    // Puts a load's items in place: rows as SaleCatalogue::prepare made them, pieces sold by id.
    void showItems(const Rows& rows, const QHash<QString, double>& sold);

    // ---- the pick pane ----
    QList<int> filteredItems() const;
    QList<int> frequentItems() const;
    void clearFilters();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    QCoro::Task<> pickItem();
    QCoro::Task<> scanItem();
    void setSellByPack(bool byPack);
    // Adds the entered line; answers whether it was added. A blank quantity counts as 1.
    bool addToCart();
    // Enter in the search box: a pack barcode, else an item barcode, else the typed text as a
    // search (one match added, several offered in the pick sheet).
    void handleSearchSubmitted(const QString& text);
    void setWholesaleMode(bool on);

    // ---- the cart pane ----
    QCoro::Task<> clearCart();
    void removeFromCart(int index);
    void adjustCartQty(int index, int delta);
    QCoro::Task<> editCartLinePrice(int index);
    QCoro::Task<> pickCustomer();
    QCoro::Task<> quickAddCustomer();
    void clearCustomer();
    QCoro::Task<> repeatLastSale();
    QCoro::Task<> pickDueDate();
    QCoro::Task<> checkout();

    // ---- drafts and held carts ----
    QCoro::Task<> holdCart();
    QCoro::Task<> showHeldCartsSheet();
    QCoro::Task<> resumeHeldCart(int index);
    QCoro::Task<> deleteHeldCart(int index);
    // Writes the draft now (an empty cart removes it), unless a draft waits to be restored.
    void saveDraft();

    // ---- state, for the shell and for tests ----
    SaleCart& cart() const { return *m_cart; }
    const SaleCatalogue& catalogue() const { return m_catalogue; }
    const Rows& customers() const { return m_customers; }
    const QList<CartSnapshot>& heldCarts() const { return m_heldCarts; }
    const std::optional<Row>& selectedItem() const { return m_selectedItem; }
    const std::optional<Row>& lastCustomerReceipt() const { return m_lastCustomerReceipt; }
    bool isLoading() const { return m_loading; }
    bool isProcessing() const { return m_processing; }
    bool isSplitLayout() const { return m_split; }
    bool sellsByPack() const { return m_sellByPack; }
    QString memberId() const { return m_memberId; }
    QString selectedCategory() const { return m_selectedCategory; }
    int itemLoads() const { return m_itemLoads; }
    int todayReceiptCount() const { return m_todayCount; }
    QLineEdit* searchBox() const { return m_search; }
    QWidget* stickyBar() const;

signals:
    void initialLoadFinished();
    void itemsLoaded();
    void lastReceiptSettled();
    void checkoutFinished();
    void draftRestored();
    void customersLoaded();  // after reloadCustomers set the list

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> bootstrap();
    void setCustomers(const Rows& rows);
    QCoro::Task<> runRealtimeReload();
    QCoro::Task<> reloadCategories();
    QCoro::Task<> refreshItemListLight();
    QCoro::Task<> loadLastCustomerReceipt(QString customerId);
    QCoro::Task<> printReceipt(QList<ReceiptLine> lines, QString paymentType, std::optional<QString> customerName,
                               QString receiptNo, QDateTime createdAt, qint64 subtotal, qint64 discount, qint64 total,
                               qint64 paidNow, std::optional<QDate> dueDate, QString tender, QString tenderRef);
    void restoreDraftIfDue();
    void applyInitialItem();
    void applyItemSelection(const Row& item);
    void afterLinesChanged();
    bool addLine(const Row& item, double qty, double price, const QString& note, const std::optional<ItemPack>& pack,
                 bool priceEdited = false);
    bool addPackByBarcode(const QString& code);
    int addByBarcode(const QString& code);  // -1 no match, 0 refused, 1 added
    bool refuseWhileProcessing();
    void launch(const QString& prefix, std::function<QCoro::Task<>()> action);
    void showBar(const QString& text);
    double priceFor(const Row& item) const;

    void buildPickPane();
    void buildCartPane();
    void applyLayout();
    void applyTabOrder();
    void retranslate();
    void restyle();
    void refreshPick();
    void refreshFrequent();
    void refreshCart();
    void refreshPayment();

    // False from the moment the page starts closing: a coroutine of the page checks it after
    // every wait (a QPointer still holds while the widget's children are being destroyed).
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
    QList<CartSnapshot> m_heldCarts;
    std::optional<Row> m_selectedItem;
    std::optional<Row> m_lastCustomerReceipt;
    std::optional<QString> m_pendingItemId;
    QString m_selectedCategory = QStringLiteral("ALL");
    QString m_selectedSubcategory;
    bool m_sellByPack = false;
    bool m_loading = true;
    bool m_processing = false;
    int m_processedCount = 0;
    int m_processingLines = 0;
    bool m_itemsLoaded = false;
    bool m_customersLoaded = false;
    bool m_draftWaiting = true;  // the stored draft has not been restored yet
    bool m_realtimeRunning = false;
    bool m_realtimeQueued = false;
    bool m_split = false;
    int m_todayCount = 0;
    qint64 m_todayTotal = 0;
    int m_itemLoads = 0;
    quint64 m_customerPick = 0;
    LoadGeneration m_customerLoads;
    QList<int> m_frequentShown;

    QTimer* m_draftTimer;
    QTimer* m_realtimeDebounce;

    // frame
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_body;
    QScrollArea* m_pickScroll;
    QScrollArea* m_cartScroll;
    QScrollArea* m_stackScroll;
    QVBoxLayout* m_bodyColumn;
    QWidget* m_cartColumn;
    QVBoxLayout* m_cartColumnLayout;
    QWidget* m_checkoutFooter;
    QFrame* m_divider;
    QWidget* m_stackInner;
    QWidget* m_pickPane;
    QWidget* m_cartPane;
    QFrame* m_sticky;
    QFrame* m_totals;
    QLabel* m_stickyCount;
    QLabel* m_stickyTotal;

    // pick pane
    QLabel* m_title;
    QLabel* m_today;
    QLabel* m_priceCaption;
    QPushButton* m_retailChip;
    QPushButton* m_wholesaleChip;
    QScrollArea* m_frequentScroll;
    QHBoxLayout* m_frequentRow;
    QLineEdit* m_search;
    SearchableSelectField* m_categoryField;
    SearchableSelectField* m_subcategoryField;
    QLabel* m_matched;
    QPushButton* m_clearFilters;
    SearchableSelectField* m_itemField;
    QToolButton* m_scan;
    QWidget* m_packRow;
    QPushButton* m_pieceChip;
    QPushButton* m_packChip;
    QLineEdit* m_qty;
    QList<QPushButton*> m_quickQty;
    QLineEdit* m_price;
    QLabel* m_wholesaleInfo;
    QLineEdit* m_note;
    QPushButton* m_add;

    // cart pane
    QLabel* m_cartHeader;
    QPushButton* m_clearCart;
    QPushButton* m_hold;
    QPushButton* m_heldButton;
    EmptyState* m_cartEmpty;
    QListView* m_cartList;
    QStandardItemModel* m_cartModel;
    CartLineDelegate* m_cartDelegate;
    QLabel* m_checkoutHeading;
    QComboBox* m_paymentType;
    QWidget* m_tenderBlock;
    QLabel* m_tenderCaption;
    QList<QPushButton*> m_tenderChips;
    QLineEdit* m_tenderRef;
    SearchableSelectField* m_customerField;
    QToolButton* m_addCustomer;
    QToolButton* m_clearCustomer;
    QWidget* m_lastReceiptRow;
    QLabel* m_lastReceipt;
    QPushButton* m_repeat;
    QLineEdit* m_amountPaid;
    QWidget* m_dueRow;
    QPushButton* m_dueDate;
    QToolButton* m_dueClear;
    QLineEdit* m_discount;
    QLabel* m_subtotalRow;
    QLabel* m_discountRow;
    QLabel* m_totalRow;
    QLabel* m_paidRow;
    QLabel* m_balanceRow;
    BusyButton* m_checkout;
};
