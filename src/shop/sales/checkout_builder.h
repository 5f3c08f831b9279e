#pragma once

#include "core/rules/payment_tender.h"
#include "data/checkout_line.h"
#include "data/offline_writes.h"
#include "l10n/tx.h"
#include "shop/sales/receipt_line.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class SaleCart;

// The fixed values of one checkout, taken from the cart at its start: the discount spread over
// the lines in whole kyat, the printed receipt lines and the lines handed to the checkout write.
struct CheckoutSale {
    qint64 discount = 0;
    qint64 subtotal = 0;
    qint64 paidNow = 0;
    QList<qint64> lineTotals;             // one per cart line, adding up to total
    QList<ReceiptLine> receiptLines;      // in the line's own unit (packs for a pack line)
    QList<CheckoutLine> checkoutLines;    // in pieces
    QString paymentType;                  // "CASH" or "CREDIT"
    PaymentTender tender = PaymentTender::cash;
    QString tenderRef;
    std::optional<QDate> dueDate;
    QJsonValue customerId = QJsonValue(QJsonValue::Null);
    std::optional<QString> customerName;
    qint64 total = 0;

    // The checkout write's input with the moment of the sale and its receipt number.
    OfflineWrites::CheckoutInput toInput(const QDateTime& createdAt, const QString& receiptNo) const;
};

// Turns the cart into a CheckoutSale, or refuses: an empty cart, or a credit sale without a
// customer.
class CheckoutBuilder {
public:
    struct Result {
        std::optional<Tx> refusal;
        CheckoutSale sale;
        bool ok() const { return !refusal; }
    };

    static Result build(const SaleCart& cart, const QDate& today = QDate::currentDate());

    // Line totals after the discount: the discount spread over the line amounts by largest
    // remainders, so they add up to subtotal − discount and none goes below 0.
    static QList<qint64> spreadDiscount(const QList<qint64>& amounts, qint64 discount);
};
