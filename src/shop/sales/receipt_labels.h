#pragma once

#include "core/rules/payment_tender.h"

#include <QString>

#include <functional>

class AppLocalizations;

// Every caption the receipt PDF prints, in one language, and the naming of a payment tender
// in that same language. Built just before a receipt is drawn.
struct ReceiptLabels {
    QString receiptNo;
    QString date;
    QString payment;
    QString cash;
    QString credit;
    QString paidBy;
    QString customer;
    QString soldBy;
    QString subtotal;
    QString discount;
    QString total;
    QString paidNow;
    QString balanceDue;
    QString dueDate;
    QString taxId;
    QString thankYou;
    QString comeAgain;
    std::function<QString(PaymentTender)> tenderLabel;

    // The Myanmar captions for the Myanmar localisation, the English ones otherwise.
    static ReceiptLabels of(const AppLocalizations& localizations);

    // "CASH" and "CREDIT" (trimmed, any case) give the cash and credit captions; any other
    // payment type is returned exactly as given.
    QString paymentTypeName(const QString& paymentType) const;
};
