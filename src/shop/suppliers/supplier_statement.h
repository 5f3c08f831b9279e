#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QString>

class ReportDocument;

// The supplier statement: an A4 document of the shop, the supplier and its debt, the totals of
// purchases and payments, and the purchased items (the cost column for the admin only). Fixed
// texts are English; the supplier's and the items' names are Myanmar text pictures.
class SupplierStatement {
public:
    SupplierStatement() = delete;

    struct Input {
        QString shopName;
        Row supplier;     // name, debt
        Rows purchases;   // stock movements with their embedded item, newest first
        double paidTotal = 0;
        bool isAdmin = false;
    };

    static ReportDocument document(const Input& input);
    static QByteArray pdf(const Input& input);
    // "supplier_credit_" + the name made safe for a file name ("-" without one) + ".pdf".
    static QString fileName(const Row& supplier);
};
