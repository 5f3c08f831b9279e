#pragma once

#include "ground/row.h"
#include "shop/customers/customer_aging.h"

#include <QCoroTask>
#include <QDate>
#include <QList>

// Which customers who owe have credit sales past their due date, and how the customers' debt
// splits by lateness. Stateless; reads through the query facade.
//
// The owing customers' credit sales, "PAY" payments and returns are read whole (page by page), the ids
// sent in chunks of at most kIdChunk, each chunk read to its end. Each customer's sales, oldest
// first by moved_at, get their remaining amounts from the credit allocation (a sale's refunds no
// longer owed, as on the customer's profile); the overdue ones add their remaining to the
// customer's overdue amount.
class CreditAgingService {
public:
    static constexpr int kIdChunk = 200;
    static constexpr int kLocalIdChunk = 5000;

    // Reads the owing customers (debt above 0, not deleted), then their sales and payments.
    // The list is sorted by the oldest overdue sale's days, largest first, customers with
    // nothing overdue last. A failed read ends it with that failure.
    static QCoro::Task<QList<CustomerAging>> load();
    // The same for customer rows already read (id, debt, is_deleted): those not deleted with a
    // debt above 0 are aged.
    static QCoro::Task<QList<CustomerAging>> loadFor(Rows customers);

    // The ageing of rows at hand: customers (id, debt) in their order, their credit sale
    // movements (id, customer_id, line_total, due_date, moved_at, is_reversed) and their "PAY"
    // payments (customer_id, amount, stock_movement_id).
    static QList<CustomerAging> build(const Rows& customers, const Rows& movements, const Rows& payments,
                                      const QDate& today = QDate::currentDate());
    // The same with the returns of those sales (sale_movement_id, refund_amount).
    static QList<CustomerAging> build(const Rows& customers, const Rows& movements, const Rows& payments,
                                      const Rows& returns, const QDate& today);

    // Folds the list into the four buckets: debt not overdue is current; a customer's whole
    // overdue amount goes to the bucket of their oldest overdue sale.
    static AgingSummary summarize(const QList<CustomerAging>& list);

    // The customers the ageing looks at: not deleted, debt above 0.
    static Rows owing(const Rows& customers);

    // The rows in the order the device's copy gives them when asked for id order: by the bytes
    // of each id's stored text, shorter first where one is the start of the other, rows without
    // an id last in the order given. The owing customers' rows are read from the copy unordered
    // and put in this order, as a sort by the copy's engine would carry whole documents.
    static Rows inLocalIdOrder(Rows rows);
};
