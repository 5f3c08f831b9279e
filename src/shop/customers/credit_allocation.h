#pragma once

#include "ground/row.h"

#include <QDate>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The arithmetic that turns a customer's credit sales and payments into what is still owed on
// each sale. A payment names one sale (its stock_movement_id) or none; the general ones are
// spread over the sales, oldest first. Free functions: they read and write nothing.

// One credit sale as the spread sees it.
struct CreditSaleItem {
    double directPaid = 0;  // the payments made against this very sale
    QString id;             // the sale's stock-movement id
    double lineTotal = 0;
};

// An amount read leniently, as F::asDouble reads it (a JSON number is taken directly).
double creditAmountOf(const QJsonValue& value);

// The due date of a sale row's due_date: a bare date, or a date-time (its UTC day when it carries
// a zone, else its own day). Empty, null or unreadable text gives none.
std::optional<QDate> parseDueDate(const QJsonValue& value);

// Whole calendar days from the due day to today, when above 0 and something remains; else none.
std::optional<int> overdueDaysFor(const std::optional<QDate>& due, double remaining,
                                  const QDate& today = QDate::currentDate());

// The whole-kyat remaining amount of each sale, keyed by id (a later item with the same id
// replaces the earlier). What a sale was paid beyond its line total (its total less what its
// returns refunded) is money the customer still has in the book: it joins the pool of general
// payments, and the pool pays the sales in the order given, oldest first. With the customer's
// debt given, the sales never owe more than it: what they would owe beyond it (none below 0)
// is counted paid, oldest first too, so a debt of 0 or less leaves nothing remaining on any
// sale. The running total of the remainings is rounded (halves up), and each sale gets what
// its step adds, so the shares sum to the rounded total and none is below 0. Amounts are
// worked in hundredths.
QHash<QString, qint64> allocateCreditRemaining(double pool, const QList<CreditSaleItem>& items,
                                               std::optional<double> debt = std::nullopt);

// What the returns of one sale took back: the pieces and the refund, summed.
struct CreditSaleReturned {
    double qty = 0;
    double refund = 0;
};

// The sales_returns rows (sale_movement_id, qty, refund_amount) summed by the sale they name.
QHash<QString, CreditSaleReturned> creditReturnedBySale(const Rows& returns);

// The same from rows: creditSales are credit sale movements, oldest first (id, line_total);
// payments are credit_payments rows (amount, kind, stock_movement_id). Only "PAY" rows count,
// kind compared upper-cased; those without a sale id form the pool. A sale's refunds (returns,
// the sales_returns rows of the sales) come off its line total: what a return gave back is no
// longer owed on that sale. debt, when given, bounds what the sales owe in all.
QHash<QString, qint64> creditRemainingOfRows(const Rows& creditSales, const Rows& payments, const Rows& returns = {},
                                             std::optional<double> debt = std::nullopt);

// The customer row's debt as the spread bounds it: none when the row carries no debt.
std::optional<double> creditDebtOf(const Row& customer);

// What the "PAY" payments paid against the sale id (0 for an empty id).
double creditPaidDirectly(const Rows& payments, const QString& saleId);
