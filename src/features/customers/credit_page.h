#pragma once

#include "ground/row.h"
#include "shop/customers/customer_aging.h"
#include "shop/customers/customer_index.h"
#include "widgets/floating_add_button.h"
#include "widgets/list_page_loader.h"
#include "widgets/shell_tab_page.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

class CardListStack;
class CardListView;
class EmptyState;
class FilterChipRow;
class LazyCardListModel;
class ListPageFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The Credit tab: every customer who is not deleted with their balance, the total outstanding
// with the number of customers owing, the overdue debt by age, a search by name or phone, the
// filter chips (All, Has Debt, Cleared), the sort and Clear. From a card: add debt, take a
// payment, edit, delete (refused while the customer owes), or open the profile, after which the
// book reads again. It reads when opened, on the refresh button or F5, after its own writes, and
// when a write or a sync changes the customers, their sales, payments or returns on this device.
class CreditPage : public QWidget, public ShellTabPage {
    Q_OBJECT
public:
    explicit CreditPage(QWidget* parent = nullptr);

    // Reads the customers (whole, not deleted, by name) and their ageing. A failed customer read
    // shows "Load error: " and keeps the rows; a failed ageing read is reported and leaves the
    // ageing out.
    QCoro::Task<> loadCustomers();
    void recompute();
    void clearFilters();
    QCoro::Task<> openCustomer(Row row);
    QCoro::Task<> updateDebt(Row row, bool add);
    QCoro::Task<> addOrEditCustomer(std::optional<Row> row = std::nullopt);
    QCoro::Task<> deleteCustomer(Row row);
    void reloadOnReentry() override {}

    // The state, for tests.
    const QList<CustomerIndex::Entry>& customers() const { return m_entries; }
    Rows visibleRows() const;
    const QList<CustomerAging>& aging() const { return m_aging; }
    AgingSummary agingSummary() const;
    double totalOutstanding() const { return CustomerIndex::totalOutstanding(m_entries); }
    int owingCount() const { return CustomerIndex::owingCount(m_entries); }
    bool isLoading() const;
    QString filter() const { return m_filter; }
    QString sort() const { return m_sort; }

    QLineEdit* searchBox() const { return m_search; }
    FilterChipRow* filterTools() const { return m_tools; }
    CardListView* listView() const { return m_list; }
    EmptyState* emptyState() const { return m_empty; }
    QWidget* summaryCard() const { return m_summary; }
    QWidget* agingCard() const { return m_agingCard; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* owingLabel() const { return m_owing; }
    QList<QLabel*> bucketAmounts() const { return m_bucketAmounts; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* refreshButton() const { return m_refresh; }

signals:
    // After each load that ended (tests wait on it).
    void loadFinished();

private:
    void retranslate();
    void restyle();
    void showState();
    void showFigures();
    void rowAction(int visibleRow, const QString& key);
    QCoro::Task<ListPageLoader::Apply> readCustomers();

    QList<CustomerIndex::Entry> m_entries;
    QList<int> m_visible;
    QList<CustomerAging> m_aging;
    QHash<QString, int> m_agingIndex;  // customer id text -> position in m_aging
    QString m_filter = QStringLiteral("ALL");
    QString m_sort = QStringLiteral("NAME_ASC");
    ListPageLoader* m_loader;

    QToolButton* m_refresh;
    ListPageFrame* m_frame;
    QWidget* m_summary;
    QLabel* m_totalCaption;
    QLabel* m_total;
    QLabel* m_owing;
    QWidget* m_agingCard;
    QLabel* m_agingTitle;
    QList<QLabel*> m_bucketLabels;
    QList<QLabel*> m_bucketAmounts;
    QLineEdit* m_search;
    FilterChipRow* m_tools;
    CardListStack* m_listStack;
    CardListView* m_list;
    LazyCardListModel* m_model;
    EmptyState* m_empty;
    FloatingAddButton* m_add;
};
