#pragma once

#include "data/load_generation.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class CardListModel;
class CardListView;
class ModalOverlay;
class QLabel;
class QStackedWidget;
class QToolButton;
class SkeletonListPage;
class SupplierFormDialog;

// One supplier: its name, what the shop owes it, the stock received from it (reversed receipts
// left out) and its credit entries, newest first, at most 1000 of each. The edit goes straight
// to the backend (online only); a supplier whose creation is still queued is edited through the
// offline writes instead, since no backend row bears its device-made id yet. Deleting asks first,
// warns about a balance, and closes the page. The cost of a purchase shows to the admin only.
class SupplierCreditDetailPage : public QWidget {
    Q_OBJECT
public:
    SupplierCreditDetailPage(Row supplier, bool isAdmin, QWidget* parent = nullptr);

    QCoro::Task<> loadDetails();
    SupplierFormDialog* editSupplier();
    QCoro::Task<> deleteSupplier();
    // The supplier's statement as an A4 PDF through the PDF share: the listed purchases, the paid
    // total and the debt. A failure shows in the bar; the page stays as it was.
    QCoro::Task<> exportPdf();

    qint64 purchaseTotal() const;
    qint64 paidTotal() const;
    const Row& supplier() const { return m_supplier; }
    const Rows& purchases() const { return m_purchases; }
    const Rows& payments() const { return m_payments; }
    CardListModel* purchasesModel() const { return m_purchasesModel; }
    CardListModel* paymentsModel() const { return m_paymentsModel; }
    QLabel* figuresLabel() const { return m_figures; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* pdfButton() const { return m_pdf; }

signals:
    void backRequested();
    void loadFinished();
    void editFinished();
    void exportFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> saveEdit(QPointer<ModalOverlay> overlay, QPointer<SupplierFormDialog> dialog);
    void retranslate();
    void refresh();

    Row m_opening;
    Row m_supplier;
    bool m_isAdmin;
    bool m_started = false;
    bool m_loading = true;
    LoadGeneration m_loads;
    Rows m_purchases;
    Rows m_payments;

    QToolButton* m_back;
    QLabel* m_title;
    QToolButton* m_edit;
    QToolButton* m_pdf;
    QToolButton* m_delete;
    QToolButton* m_refresh;
    QStackedWidget* m_stack;
    SkeletonListPage* m_skeleton;
    QLabel* m_name;
    QLabel* m_figures;
    QLabel* m_purchasesHeading;
    QLabel* m_purchasesEmpty;
    CardListView* m_purchasesList;
    CardListModel* m_purchasesModel;
    QLabel* m_paymentsHeading;
    QLabel* m_paymentsEmpty;
    CardListView* m_paymentsList;
    CardListModel* m_paymentsModel;
};
