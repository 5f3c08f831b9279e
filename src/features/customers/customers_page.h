#pragma once

#include "ground/row.h"
#include "shop/customers/customer_index.h"
#include "widgets/floating_add_button.h"
#include "widgets/shell_tab_page.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class CardListStack;
class CardListView;
class EmptyState;
class LazyCardListModel;
class ListPageFrame;
class ListPageLoader;
class QLineEdit;
class QPushButton;
class QToolButton;

// The Customers tab: every customer who is not deleted, by name from Z to A, searched by name or
// phone. From a card: edit, delete (asking, and naming any balance) or open the profile, after
// which the list reads again; the "+" button adds a customer with a credit term. It reads when
// opened, on the refresh button or F5, after its own writes, and when a write or a sync changes
// the customers on this device.
class CustomersPage : public QWidget, public ShellTabPage {
    Q_OBJECT
public:
    explicit CustomersPage(QWidget* parent = nullptr);

    QCoro::Task<> loadCustomers();
    Rows filtered() const;
    QCoro::Task<> openCustomer(Row row);
    QCoro::Task<> addOrEditCustomer(std::optional<Row> row = std::nullopt);
    QCoro::Task<> deleteCustomer(Row row);

    bool isLoading() const;
    const QList<CustomerIndex::Entry>& customers() const { return m_entries; }
    QLineEdit* searchBox() const { return m_search; }
    CardListView* listView() const { return m_list; }
    EmptyState* emptyState() const { return m_empty; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* refreshButton() const { return m_refresh; }

signals:
    void loadFinished();

private:
    void retranslate();
    void restyle();
    void rebuild();
    void rowAction(int visibleRow, const QString& key);

    QList<CustomerIndex::Entry> m_entries;
    QList<int> m_visible;
    ListPageLoader* m_loader;

    QToolButton* m_refresh;
    ListPageFrame* m_frame;
    QLineEdit* m_search;
    CardListStack* m_listStack;
    CardListView* m_list;
    LazyCardListModel* m_model;
    EmptyState* m_empty;
    FloatingAddButton* m_add;
};
