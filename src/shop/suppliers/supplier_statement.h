#pragma once

#include "ground/row.h"

#include <QByteArray>
#include <QString>

class ReportDocument;

// The supplier statement: an A4 document of the shop, the supplier and its debt, the opening
// debt and the totals of purchases and payments, and the purchased items (the cost column for the admin only). Fixed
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

    // The summary's figures, which add up: opening + purchase - paidAtPurchase - paid = balance.
    // The balance is the supplier's debt as read; the opening debt is what it held before the
    // listed purchases and payments (debt added by hand included). A purchase not taken on
    // credit was paid when it came in and so never entered the debt.
    struct Figures {
        double opening = 0;
        double purchase = 0;
        double paidAtPurchase = 0;
        double paid = 0;
        double balance = 0;
    };
    static Figures figures(const Input& input);
    static bool isCreditPurchase(const Row& purchase);

    static ReportDocument document(const Input& input);
    static QByteArray pdf(const Input& input);
    // "supplier_credit_" + the name made safe for a file name ("-" without one) + ".pdf".
    static QString fileName(const Row& supplier);
};
