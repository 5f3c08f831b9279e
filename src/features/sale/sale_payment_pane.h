#pragma once

#include "shop/sales/receipt_line.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class BusyButton;
class QBoxLayout;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SaleScreenState;
class SearchableSelectField;

// The sale screen's payment controls: the payment type, the tender and its reference, the
// customer (with its last receipt and "Repeat"), the amount paid now, the due date and the
// discount; and the checkout footer (the totals and CHECKOUT), a widget of its own that the
// screen places where it stays in view. The checkout runs from here, through its dialogs to
// the printed receipt.
class SalePaymentPane : public QWidget {
    Q_OBJECT
public:
    // The footer is made a child of footerParent.
    SalePaymentPane(SaleScreenState* state, QWidget* footerParent, QWidget* parent = nullptr);

    static constexpr int kCompactCheckoutWidth = 200;

    QWidget* checkoutFooter() const { return m_checkoutFooter; }
    // CHECKOUT beside the totals, in a denser card: for a window too short for them one above
    // the other.
    void setCompactFooter(bool compact);
    QComboBox* paymentTypeBox() const { return m_paymentType; }
    // The height from the pane's top to the bottom of the tenders' last row, as the layout will
    // place them, whether or not the tenders show now.
    int heightThroughTenders() const;
    BusyButton* checkoutButton() const { return m_checkout; }
    // The controls a sale by keyboard goes through, in order, from the payment type to the
    // discount: the payment type, the tenders and their reference, the customer, the amount
    // received now and the due date. CHECKOUT comes after them.
    QList<QWidget*> keyboardRoad() const;

    QCoro::Task<> pickCustomer();
    QCoro::Task<> quickAddCustomer();
    void clearCustomer();
    QCoro::Task<> repeatLastSale();
    QCoro::Task<> pickDueDate();
    QCoro::Task<> checkout();

    // The controls and the totals as the cart and the state now stand.
    void refresh();

signals:
    void checkoutFinished();

private:
    void build(QWidget* footerParent);
    void retranslate();
    void restyle();
    void launch(const QString& prefix, std::function<QCoro::Task<>()> action);
    QCoro::Task<> printReceipt(QList<ReceiptLine> lines, QString paymentType, std::optional<QString> customerName,
                               QString receiptNo, QDateTime createdAt, qint64 subtotal, qint64 discount, qint64 total,
                               qint64 paidNow, std::optional<QDate> dueDate, QString tender, QString tenderRef);

    SaleScreenState* m_state;
    QLabel* m_checkoutHeading;
    QComboBox* m_paymentType;
    QWidget* m_tenderBlock;
    QLabel* m_tenderCaption;
    QList<QPushButton*> m_tenderChips;
    QGridLayout* m_chipGrid;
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

    QWidget* m_checkoutFooter;
    QBoxLayout* m_footerLayout;
    QVBoxLayout* m_totalsLayout;
    bool m_compactFooter = false;
    QFrame* m_totals;
    QLabel* m_subtotalRow;
    QLabel* m_discountRow;
    QLabel* m_totalRow;
    QLabel* m_paidRow;
    QLabel* m_balanceRow;
    BusyButton* m_checkout;
};
