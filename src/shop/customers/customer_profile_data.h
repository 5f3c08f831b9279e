#pragma once

#include "ground/row.h"
#include "shop/customers/credit_allocation.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One customer's rows as the profile shows them, with what is still owed on each credit sale
// and the figures. Sales and payments are newest first; reversed sales are left out. A sale's
// returns (sales_returns rows naming it) stand beside it: their pieces and refund are shown on
// its line, and what a return refunded is no longer owed on a credit sale.
class CustomerProfileData {
public:
    // The purchase history's search and filters.
    struct HistoryFilter {
        QString search;                  // item name, category or note
        QString type = QStringLiteral("ALL");    // "ALL", "CASH", "CREDIT"
        QString status = QStringLiteral("ALL");  // "ALL", "PAID", "UNPAID"
        std::optional<QDate> first;      // the date range, both days whole
        std::optional<QDate> last;
    };

    Row customer;
    Rows sales;
    Rows payments;
    Rows receipts;
    Rows returns;

    // Sets the rows (reversed sales dropped) and works out the remaining amounts.
    void setRows(Row customerRow, Rows saleRows, Rows paymentRows, Rows receiptRows, Rows returnRows = {});
    // The whole-kyat remaining of each credit sale by id, from the sales, payments and returns
    // held, bounded by the customer's debt.
    void recomputeRemaining();
    const QHash<QString, qint64>& remainingBySale() const { return m_remaining; }

    static bool isCredit(const Row& sale);
    static bool isReversed(const Row& sale);
    // The pieces returned from the sale and the refund given for them (0 without a return).
    double returnedQtyFor(const Row& sale) const;
    double refundFor(const Row& sale) const;
    // 0 for a cash sale; a credit sale's share, or its line total less its refunds, rounded,
    // when it has none.
    qint64 remainingFor(const Row& sale) const;
    // A cash sale's line total; a credit sale's line total less its refunds and its remaining,
    // not below 0.
    double paidFor(const Row& sale) const;
    bool isPaid(const Row& sale) const { return remainingFor(sale) <= 0; }
    static std::optional<QDate> dueDateFor(const Row& sale);
    std::optional<int> overdueDaysFor(const Row& sale, const QDate& today = QDate::currentDate()) const;

    double totalSpent() const;
    int creditPurchaseCount() const;
    int cashPurchaseCount() const { return int(sales.size()) - creditPurchaseCount(); }
    double totalCreditItems() const;
    double paidTotal() const;
    // What returns refunded on the credit sales.
    double creditRefundTotal() const;
    double itemSpecificPaidTotal() const;
    double manualAddTotal() const;
    std::optional<QDateTime> lastPurchaseAt() const;

    // Indexes into sales of those that pass all four tests, in their order.
    QList<int> filteredSales(const HistoryFilter& filter) const;
    // Whether moved_at falls within the range's days (local time); unreadable gives false.
    static bool movedAtInRange(const QJsonValue& movedAt, const QDate& first, const QDate& last);
    // The sale's embedded item name, or none when the item or its name is missing.
    static std::optional<QString> itemName(const Row& sale);

private:
    QHash<QString, qint64> m_remaining;
    QHash<QString, CreditSaleReturned> m_returned;
};
