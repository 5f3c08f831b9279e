#pragma once

#include "core/rules/shop_profile.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_line.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Everything one receipt prints: the sale, its captions and the shop's look.
struct ReceiptPdfInput {
    std::optional<double> amountPaid;  // money taken at a credit sale
    QDateTime createdAt;
    std::optional<QString> customerName;
    ReceiptLabels labels;
    QList<ReceiptLine> lines;
    QString paymentType = QStringLiteral("CASH");
    double discount = 0;
    double subtotal = 0;
    double total = 0;
    QString receiptNo;
    ShopProfile profile;
    std::optional<QString> soldBy;
    std::optional<QString> tender;     // wire code
    std::optional<QString> tenderRef;
    bool forPrinter = false;
    std::optional<QDate> dueDate;
};
