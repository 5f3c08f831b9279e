#pragma once

#include "features/sale/sale_screen_state.h"
#include "ground/row.h"
#include "shop/sales/cart_snapshot.h"
#include "shop/sales/sale_catalogue.h"
#include "widgets/scan_target.h"
#include "widgets/shell_tab_page.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SaleCart;
class SaleCartPane;
class SalePaymentPane;
class SalePickPane;
class SaleScreenState;
class SkeletonListPage;

// The sale screen (the Stock OUT tab): the pick pane that finds an item by search, filters,
// frequent items, a scanner or the pick sheet and adds it to the cart, and the cart pane with the
// cart's lines, the customer, the payment controls, the totals and the checkout. At 1100 pixels
// and wider the two panes stand side by side, narrower one above the other; under either, the
// sticky bar repeats the line count and the total while the cart has lines.
//
// The page builds the screen's state (SaleScreenState: the sale, the loads, the draft and the
// held carts, the checkout) and its panes (SalePickPane, SaleCartPane with SalePaymentPane),
// lays them out, and answers for them to the shell and to tests.
class StockOutPage : public QWidget, public ShellTabPage, public ScanTarget {
    Q_OBJECT
public:
    static constexpr int kSplitWidth = 1100;
    static constexpr int kMinLinesHeight = 110;  // one cart line with room to spare
    static constexpr int kMinPinnedLinesHeight = 100;  // one line
    static constexpr int kCompactHeight = 640;   // shorter, CHECKOUT stands beside the totals
    static constexpr int kDraftDelayMs = SaleScreenState::kDraftDelayMs;
    static constexpr int kReloadDelayMs = SaleScreenState::kReloadDelayMs;

    explicit StockOutPage(QWidget* parent = nullptr);
    ~StockOutPage() override;

    // ---- the shell's hand-over ----
    void reloadOnReentry() override;
    void selectItem(const QString& itemId) override;

    // ---- the app's scanner: codes go to the search box ----
    QWidget* scanPage() override;
    void takeScan(const QString& code) override;

    // ---- for the bench and tests ----
    // Items, customers, categories, suppliers and today's takings, read together.
    QCoro::Task<> loadInitialData();
    // Puts a load's items in place: rows as SaleCatalogue::prepare made them, pieces sold by id.
    void showItems(const Rows& rows, const QHash<QString, double>& sold);
    QList<int> filteredItems() const;
    // Enter in the search box: a pack barcode, else an item barcode, else the typed text as a
    // search (one match added, several offered in the pick sheet).
    void handleSearchSubmitted(const QString& text);
    QCoro::Task<> holdCart();
    QCoro::Task<> resumeHeldCart(int index);
    // Writes the draft now (an empty cart removes it), unless a draft waits to be restored.
    void saveDraft();

    // ---- state, for the shell and for tests ----
    SaleCart& cart() const;
    const SaleCatalogue& catalogue() const;
    const Rows& customers() const;
    const QList<CartSnapshot>& heldCarts() const;
    const std::optional<Row>& selectedItem() const;
    const std::optional<Row>& lastCustomerReceipt() const;
    bool isLoading() const;
    bool isProcessing() const;
    bool isSplitLayout() const { return m_split; }
    QString memberId() const;
    QString selectedCategory() const;
    int itemLoads() const;
    QLineEdit* searchBox() const;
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
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMetaObject::Connection m_focusWatch;  // the app's focus changes, dropped before the widget goes
    void launch(const QString& prefix, std::function<QCoro::Task<>()> action);
    void showBar(const QString& text);
    void applyLayout();
    void applyTabOrder();
    // The height of the cart's lines for the page's size and the payment controls' text.
    void fitCartLines();
    void restyle();
    // The loading skeleton or the panes, and the sticky bar under them.
    void refreshFrame();
    // The search box takes the keyboard, where a scanner types, once nothing stands over it.
    void focusSearchSoon();
    // The scroll of the panes that holds w, or null.
    QScrollArea* scrollHolding(const QWidget* w) const;
    // Scrolls the pane that holds the text field until the field stands whole in view.
    void showField(QLineEdit* field);
    // The cart changed while the cashier types in a field of a pane (the amount received brings
    // the tenders in above it): the pane scrolls by what the field moved, so it stays in place.
    void keepFocusedFieldInPlace();
    // Side by side, on Credit, the payment pane stands whole in the cart's column (its top first
    // when it is taller) once its size has settled, unless a text field of that column has the
    // keyboard (that field is kept in view instead): nothing of it waits under the totals card.
    // Under cash the column keeps the cart's lines in view while scanning.
    void showPaymentPaneSoon();
    // A key typed at a control of this screen that takes no text goes to the search box instead.
    bool typedAtControl(QObject* watched, QEvent* event);
    bool dialogOpen() const;

    SaleScreenState* m_state;
    bool m_split = false;

    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QWidget* m_body;
    QScrollArea* m_pickScroll;
    QScrollArea* m_cartScroll;
    QScrollArea* m_stackScroll;
    QVBoxLayout* m_bodyColumn;
    QWidget* m_cartColumn;
    QVBoxLayout* m_cartColumnLayout;
    QFrame* m_divider;
    QWidget* m_stackInner;
    SalePickPane* m_pickPane;
    SalePaymentPane* m_paymentPane;
    SaleCartPane* m_cartPane;
    QFrame* m_sticky;
    QLabel* m_stickyCount;
    QLabel* m_stickyTotal;
    // The text field last typed in and where it stood in its pane's view before the key.
    QPointer<QLineEdit> m_typedField;
    int m_typedFieldY = 0;
    qint64 m_holdingUntil = 0;  // while the field is held in place, its place is not measured again
};
