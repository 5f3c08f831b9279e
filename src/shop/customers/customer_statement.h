#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

class ReportDocument;

// The customer statement: an A4 document of the shop and the customer, three summary figures,
// the purchase history as filtered on the profile (with what was paid and what remains on each
// sale) and every loaded payment. Fixed texts are English; the customer's name, item names and
// notes are Myanmar text pictures; money and quantities follow the Burmese-digits setting.
class CustomerStatement {
public:
    CustomerStatement() = delete;

    struct Sale {
        Row row;  // a stock movement with its embedded item
        double paid = 0;
        double remaining = 0;
        double returnedQty = 0;  // pieces taken back by returns, shown under the quantity
        double refund = 0;       // what those returns refunded, shown under the total
    };

    struct Input {
        QString shopName;
        Row customer;              // name, phone, address, debt
        std::vector<Sale> sales;   // the filtered sales, newest first
        int loadedSales = 0;       // every loaded sale
        int cashPurchases = 0;
        int creditPurchases = 0;
        double totalSpent = 0;
        Rows payments;             // every loaded payment, newest first
        QDateTime printedAt = QDateTime::currentDateTime();
    };

    // The payments as the statement lists them: a payment made at a checkout is written as one
    // entry per sale line (each naming its line), all at the same moment with the same kind,
    // note and tender; such a run stands as one row with their sum, one per receipt. Other
    // entries stand as they are, in their order.
    static Rows paymentRows(const Rows& payments);

    static ReportDocument document(const Input& input);
    static QByteArray pdf(const Input& input);

    // "Purchase History", or "Purchase History (filtered: 3 of 12)" when the filters hide some.
    static QString historyHeading(int shown, int loaded);
    // "customer_profile_" + the name made safe for a file name ("-" without one) + ".pdf".
    static QString fileName(const Row& customer);
};
