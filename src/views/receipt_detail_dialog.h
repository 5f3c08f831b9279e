#pragma once

#include "ground/row.h"
#include "shop/sales/receipt_line.h"

#include <QList>
#include <QWidget>

class ModalOverlay;

// The receipt's detail over a blurred page: number, time, payment and customer, seller, the
// lines, and the amounts; "Close" and "Reprint" (which closes with the result "reprint").
class ReceiptDetailDialog : public QWidget {
    Q_OBJECT
public:
    ReceiptDetailDialog(const Row& row, const QList<ReceiptLine>& lines, ModalOverlay& overlay);

    static ModalOverlay* open(QWidget* context, const Row& row, const QList<ReceiptLine>& lines);
};
