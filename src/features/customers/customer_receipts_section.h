#pragma once

#include "ground/row.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class EmptyState;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class ReceiptCardDelegate;

// The receipts of one customer's checkouts on the customer profile: one card per receipt (its
// number with the not-synced mark, payment type, time, discount and paid extras, total and a
// print button), or an empty panel. A card opens the receipt's detail; its print button (and
// the detail's "Reprint") prints or shares the receipt again through the receipt output sheet,
// showing a spinner in that card meanwhile.
class CustomerReceiptsSection : public QWidget {
    Q_OBJECT
public:
    explicit CustomerReceiptsSection(QWidget* parent = nullptr);

    // The receipts as read (newest first); the section keeps no other copy.
    void setReceipts(const Rows& receipts);
    const Rows& receipts() const { return m_rows; }

    QCoro::Task<> openReceiptDetail(Row row);
    QCoro::Task<> reprintReceipt(Row row);
    std::optional<QString> reprintingId() const { return m_reprintingId; }

    // The texts a card shows, for the page and its tests.
    static QString cardSubtitle(const Row& row);
    static QString cardDetail(const Row& row);
    // "receipt_" and the receipt number made safe for a file name ("-" without one).
    static QString fileBaseName(const Row& row);

    QListView* list() const { return m_list; }
    EmptyState* empty() const { return m_empty; }

signals:
    void reprintFinished();
    void detailClosed();

private:
    void retranslate();
    void rebuild();
    int indexOfId(const QString& id) const;

    Rows m_rows;
    std::optional<QString> m_reprintingId;
    QStackedWidget* m_stack;
    QListView* m_list;
    QStandardItemModel* m_model;
    ReceiptCardDelegate* m_delegate;
    EmptyState* m_empty;
};
