#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class SaleScreenState;
class SearchableSelectField;

// The sale screen's pick pane: finds an item by search, filters, frequent items, a scanner or
// the pick sheet and adds it to the cart of the screen's state. It holds the item being entered
// (its pack choice, quantity, price and note); the category filter is the state's.
class SalePickPane : public QWidget {
    Q_OBJECT
public:
    explicit SalePickPane(SaleScreenState* state, QWidget* parent = nullptr);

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
    // A scanner's code that reached another field or a dialog of the screen: into the search
    // box, and added as its Enter there would add it.
    void takeScannedCode(const QString& code);
    void setWholesaleMode(bool on);

    const std::optional<Row>& selectedItem() const { return m_selectedItem; }
    QLineEdit* searchBox() const { return m_search; }
    QLineEdit* qtyBox() const { return m_qty; }
    QPushButton* addButton() const { return m_add; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void retranslate();
    void restyle();
    // The texts and states that follow the search, the filters and the selection.
    void refresh();
    void refreshFrequent();
    void afterItemsShown();
    // Adds the scans kept while the last checkout ran, in the order they came.
    void addKeptScans();
    void takeHandedOverItem(const Row& item);
    void applyItemSelection(const Row& item);
    bool addPackByBarcode(const QString& code);
    int addByBarcode(const QString& code);  // -1 no match, 0 refused, 1 added
    // A code no item matches. While the items are about to be read again (an item just saved on
    // this device may be among them) it is kept and looked up once the read has ended; otherwise,
    // and then if still unknown, it is said.
    void unknownCode(const QString& code);
    void showBar(const QString& text);

    SaleScreenState* m_state;
    std::optional<Row> m_selectedItem;
    bool m_sellByPack = false;
    QList<int> m_frequentShown;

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
};
