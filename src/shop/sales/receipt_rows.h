#pragma once

#include "core/rules/shop_profile.h"
#include "ground/row.h"
#include "shop/sales/receipt_labels.h"
#include "shop/sales/receipt_line.h"
#include "shop/sales/receipt_pdf_input.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

// The readers of stored receipts (sales_receipts), shared by the receipt history and global
// search, and the mapping of a stored receipt to the inputs of its reprint.
class ReceiptRows {
public:
    ReceiptRows() = delete;

    static inline const QString kListColumns = QStringLiteral(
        "id,receipt_no,customer_name,payment_type,subtotal,discount_amount,total,amount_paid,tender,tender_ref,"
        "created_by_name,created_at");
    // The same without created_by_name, for backends that predate the column.
    static inline const QString kListColumnsBefore0068 = QStringLiteral(
        "id,receipt_no,customer_name,payment_type,subtotal,discount_amount,total,amount_paid,tender,tender_ref,"
        "created_at");

    // Every receipt, newest first (created_at descending, then id), read whole in pages. A
    // backend that does not know created_by_name (PGRST204 or 42703) is read again without it.
    static QCoro::Task<Rows> list();

    // The stored lines of a receipt row: its "lines" when it holds them, else read by id (none
    // without an id, or when the row or its list is missing). An element that is not a map throws
    // ArgumentError.
    static QCoro::Task<Rows> linesOf(Row row);
    // Keeps lines read by linesOf on the row of that id in rows (when it holds none yet), so that
    // the next linesOf of that row reads nothing.
    static void keepLines(Rows& rows, const QString& id, const Rows& lines);
    static Rows linesFrom(const QJsonValue& lines);
    // The lines turned into receipt lines, packs folded.
    static QList<ReceiptLine> receiptLines(const Rows& stored);

    // The seller: the trimmed created_by_name, none when blank or absent.
    static std::optional<QString> seller(const Row& row);
    // The reprint of a stored receipt: no due date, created_at (unreadable: now).
    static ReceiptPdfInput reprintInput(const Row& row, const QList<ReceiptLine>& lines, const ShopProfile& profile,
                                        const ReceiptLabels& labels);
};
