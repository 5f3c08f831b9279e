#pragma once

#include "data/load_generation.h"
#include "ground/row.h"
#include "shop/customers/customer_profile_data.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QWidget>

class CardListView;
class CustomerReceiptsSection;
class EmptyState;
class FilterChipRow;
class LazyCardListModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SkeletonListPage;

// One customer: contact details, the figures, the purchase history with what remains on each
// credit sale (searchable, filtered by type, status and dates), the receipts and the payments.
// From it a payment is taken (on the debt, or against one credit sale), the customer edited or
// deleted (refused while owing). It reads when opened, on the refresh button or F5, after its own
// writes, and when a write or a sync changes this device's copy of what it shows.
//
// Opened from the customer list, the credit book, the dashboard and global search, with the
// customer's row (id and name are enough):
//
//     co_await PagePush::pushAndWait(this, CustomerProfilePage::open(id, name));
//
// The page asks to be closed through backRequested() (its back button, and after a delete).
class CustomerProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit CustomerProfilePage(Row row, QWidget* parent = nullptr);
    // A profile for the customer id (as text or number) with the name shown until it has read.
    static CustomerProfilePage* open(const QJsonValue& id, const QString& name);

    QCoro::Task<> loadDetails();
    QCoro::Task<> payDebt();
    QCoro::Task<> payCreditItem(Row sale);
    QCoro::Task<> editCustomer();
    QCoro::Task<> deleteCustomer();
    QCoro::Task<> pickHistoryDateRange();
    void clearHistoryFilters();
    // The statement of the shown purchase history and every payment, as a PDF to share.
    QCoro::Task<> exportPdf();

    // The state, for tests.
    const CustomerProfileData& data() const { return m_data; }
    const Row& customer() const { return m_data.customer; }
    QList<int> filteredSalesHistory() const;
    const CustomerProfileData::HistoryFilter& historyFilter() const { return m_filter; }
    bool isLoading() const { return m_loading; }
    QJsonValue customerId() const { return m_openedId; }

    QLabel* titleLabel() const { return m_title; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* payButton() const { return m_pay; }
    QLineEdit* historySearch() const { return m_search; }
    FilterChipRow* typeChips() const { return m_typeChips; }
    FilterChipRow* statusChips() const { return m_statusChips; }
    QPushButton* rangeButton() const { return m_range; }
    QPushButton* clearButton() const { return m_clear; }
    CardListView* historyList() const { return m_history; }
    EmptyState* historyEmpty() const { return m_historyEmpty; }
    QList<QLabel*> figureValues() const { return m_figureValues; }
    QList<QLabel*> summaryLines() const { return m_summaryLines; }
    QWidget* paymentList() const { return m_payments; }
    // Where the receipts section goes (under "Receipts"); the header row's end, where further
    // buttons of the title bar (a PDF button) go.
    QVBoxLayout* receiptsSection() const { return m_receiptsSection; }
    QWidget* titleBarEnd() const { return m_titleEnd; }
    CustomerReceiptsSection* receipts() const { return m_receipts; }
    QToolButton* pdfButton() const { return m_pdf; }

signals:
    void backRequested();
    // After each load that ended (tests wait on it).
    void loadFinished();
    // After a statement was handed to the share (tests wait on it).
    void exportFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void restyle();
    void showState();
    void showCustomer();
    void showHistory();
    void showPayments();
    void startLoad();
    Row currentCustomer() const { return m_data.customer; }

    Row m_opened;
    QJsonValue m_openedId;
    CustomerProfileData m_data;
    CustomerProfileData::HistoryFilter m_filter;
    QList<int> m_shown;
    bool m_loading = true;
    LoadGeneration m_loads;

    QToolButton* m_back;
    QLabel* m_title;
    QWidget* m_titleEnd;
    QToolButton* m_edit;
    QToolButton* m_delete;
    QToolButton* m_refresh;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QScrollArea* m_scroll;
    QLabel* m_name;
    QLabel* m_phone;
    QLabel* m_address;
    QList<QLabel*> m_figureCaptions;
    QList<QLabel*> m_figureValues;
    QList<QLabel*> m_summaryLines;
    QLabel* m_historyHeading;
    QWidget* m_historyTools;
    QLineEdit* m_search;
    FilterChipRow* m_typeChips;
    FilterChipRow* m_statusChips;
    QPushButton* m_range;
    QPushButton* m_clear;
    QStackedWidget* m_historyStack;
    CardListView* m_history;
    LazyCardListModel* m_historyModel;
    EmptyState* m_historyEmpty;
    QLabel* m_receiptsHeading;
    QVBoxLayout* m_receiptsSection;
    CustomerReceiptsSection* m_receipts;
    QToolButton* m_pdf;
    QLabel* m_paymentsHeading;
    QWidget* m_payments;
    QVBoxLayout* m_paymentsLayout;
    QPushButton* m_pay;
};
