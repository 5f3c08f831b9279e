#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "shop/stock/stock_in_receipt.h"
#include "widgets/scan_target.h"
#include "widgets/shell_tab_page.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <optional>

class BusyButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class SearchableSelectField;
class SkeletonListPage;

// The Stock IN tab: receives one item at a time into stock, by piece or (for an item sold in
// packs) by pack, paid in cash or on a supplier's credit, with an optional new sell price and a
// note. Each receipt is one or two stock-in writes through the offline writes, so it works
// without a network.
//
// A receipt whose second cost line was refused keeps in mind which lines were written: ADD
// STOCK again writes only the rest. Changing the item, quantity, cost, mode, payment type or
// supplier makes it a new receipt.
class StockInPage : public QWidget, public ShellTabPage, public ScanTarget {
    Q_OBJECT
public:
    explicit StockInPage(QWidget* parent = nullptr);
    ~StockInPage() override;

    // ShellTabPage
    void reloadOnReentry() override;
    void selectItem(const QString& itemId) override;

    // ScanTarget: a code scanned on this page selects its item, as the scan button's does: by
    // the item's barcode, else by piece by a pack's barcode, in pack mode.
    QWidget* scanPage() override;
    void takeScan(const QString& code) override;

    QCoro::Task<> init();
    QCoro::Task<> loadItemsOnly(bool preferLocal = false);
    QCoro::Task<> stockIn();
    QCoro::Task<> scanItem();
    QCoro::Task<> pickItem();
    QCoro::Task<> pickSupplier();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickSubCategory();
    void clearFilters();

    Rows filteredItems() const;
    QHash<QString, QString> suppliersById() const;
    // The suppliers the supplier sheet offers: those not deleted, in the order read.
    Rows activeSuppliers() const;
    // The label of an item in the item sheet.
    QString itemLabel(const Row& item) const;
    // Applies item (by piece) as if chosen in the sheet.
    void applyItemSelection(const Row& item);
    void setReceiveByPack(bool byPack);
    void setSupplier(const std::optional<Row>& supplier);
    void setPaymentType(const QString& type);

    const Rows& items() const { return m_items; }
    const Rows& suppliers() const { return m_suppliers; }
    std::optional<Row> selectedItem() const { return m_selected; }
    std::optional<Row> selectedSupplier() const { return m_supplier; }
    QString paymentType() const { return m_paymentType; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool receivesByPack() const { return m_byPack; }
    std::optional<QString> pendingItemId() const { return m_pendingItemId; }
    // Cost lines of the receipt on screen already written (a retry skips them).
    int linesWritten() const { return m_linesWritten; }
    // The receipt as typed now.
    StockInReceipt receipt() const;

    QLineEdit* searchInput() const { return m_search; }
    QLineEdit* quantityInput() const { return m_qty; }
    QLineEdit* costInput() const { return m_cost; }
    QLineEdit* sellPriceInput() const { return m_sell; }
    QLineEdit* noteInput() const { return m_note; }
    BusyButton* addButton() const { return m_add; }
    QPushButton* pieceChip() const { return m_pieceChip; }
    QPushButton* packChip() const { return m_packChip; }
    QToolButton* editSellButton() const { return m_editSell; }
    QLabel* sellPriceLabel() const { return m_sellText; }
    SearchableSelectField* itemField() const { return m_itemField; }

signals:
    // After each init, stockIn and data-changed reload that ended (tests wait on these).
    void loaded();
    void stockInFinished();

private:
    void buildUi();
    void retranslate();
    void refresh();
    void applyPendingItem();
    std::optional<std::pair<QString, int>> selectedPack() const;
    void onDataChanged();
    QCoro::Task<> reloadFromRealtime();
    QCoro::Task<> reloadCategories();
    void resetForm();

    Rows m_items;
    Rows m_suppliers;
    QStringList m_categories;
    QStringList m_subcategories;
    QString m_category = QStringLiteral("ALL");
    std::optional<QString> m_subcategory;
    std::optional<Row> m_selected;
    std::optional<Row> m_supplier;
    QString m_paymentType = QStringLiteral("CASH");
    bool m_loading = true;
    bool m_saving = false;
    bool m_reloading = false;
    bool m_reloadQueued = false;
    bool m_editingSell = false;
    bool m_byPack = false;
    std::optional<QString> m_pendingItemId;
    // Codes scanned before the items were first read.
    QStringList m_keptScans;
    LoadGeneration m_itemLoads;
    QString m_receiptIdentity;
    int m_linesWritten = 0;

    QTimer* m_reloadTimer;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QLabel* m_title;
    QLineEdit* m_search;
    SearchableSelectField* m_categoryField;
    SearchableSelectField* m_subcategoryField;
    QLabel* m_matched;
    QPushButton* m_clearFilters;
    SearchableSelectField* m_itemField;
    QToolButton* m_scan;
    QLabel* m_paymentLabel;
    QComboBox* m_payment;
    SearchableSelectField* m_supplierField;
    QToolButton* m_clearSupplier;
    QWidget* m_chips;
    QPushButton* m_pieceChip;
    QPushButton* m_packChip;
    QLineEdit* m_qty;
    QLineEdit* m_cost;
    QWidget* m_sellRow;
    QLabel* m_sellText;
    QToolButton* m_editSell;
    QLineEdit* m_sell;
    QToolButton* m_cancelSell;
    QLineEdit* m_note;
    BusyButton* m_add;
};
