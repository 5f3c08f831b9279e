#pragma once

#include "core/rules/item_pack.h"
#include "core/rules/payment_tender.h"
#include "ground/row.h"
#include "l10n/tx.h"
#include "shop/sales/cart_line.h"
#include "shop/sales/cart_snapshot.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// The sale being made at the counter: its lines, customer and payment settings, the operations
// that change them and the totals the payment controls and the checkout read. Money is whole
// kyat: each line's amount is rounded once, and every total is a sum of line amounts.
//
// Refusals come back as values; the screen words them. changed() follows every change;
// linesChanged() follows the changes that add, merge, remove or replace lines (after which the
// screen publishes the line count and restarts the draft timer).
class SaleCart : public QObject {
    Q_OBJECT
public:
    // What an add or a quantity change came to.
    struct Outcome {
        enum Kind { done, invalidQtyOrPrice, stockShort, nothing };
        Kind kind = done;
        double available = 0;  // stockShort: the quantity still allowed, in the line's unit

        bool ok() const { return kind == done; }
        // The transient bar's text, or an empty text when there is nothing to say.
        Tx message() const;
    };

    explicit SaleCart(QObject* parent = nullptr);

    // ---- lines ----
    const QList<CartLine>& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    qsizetype lineCount() const { return m_lines.size(); }
    // The pieces of the item already in the cart, over every line of it.
    double cartQtyFor(const QString& itemId) const;

    // Adds qty (in the pack's unit when a pack is given) at salePrice, or merges it into the
    // first line of the same item, price, note and pack size. Checks the stock in pieces over
    // every line of the item.
    Outcome addLine(const Row& item, double qty, double salePrice, const QString& note,
                    const std::optional<ItemPack>& pack = std::nullopt, bool priceEdited = false);
    // Changes a line's quantity by delta; never below 1; an increase is checked against stock.
    Outcome adjustQty(qsizetype index, double delta);
    void removeLine(qsizetype index);
    // A price above 0 becomes the line's price, marked as set by hand; anything else is ignored.
    bool setLinePrice(qsizetype index, double price);
    // Removes the lines only (and the sale on its way); customer and payment settings stay.
    void clearLines();

    // ---- pricing ----
    bool wholesaleMode() const { return m_wholesale; }
    // Re-prices the lines not priced by hand.
    void setWholesaleMode(bool on);
    double priceFor(const Row& item) const;
    std::optional<ItemPack> packFor(const Row& item) const;
    // The shop's default wholesale percent (the shop profile's unless set here).
    double shopWholesalePercent() const;
    void setShopWholesalePercent(std::optional<double> percent);

    // ---- customer and payment ----
    const std::optional<Row>& customer() const { return m_customer; }
    void setCustomer(std::optional<Row> customer);
    const QString& paymentType() const { return m_paymentType; }
    void setPaymentType(const QString& type);  // "CASH" or "CREDIT"; anything else is cash
    PaymentTender tender() const { return m_tender; }
    // A tender without references (cash, other) empties the reference.
    void setTender(PaymentTender tender);
    const QString& tenderRef() const { return m_tenderRef; }
    void setTenderRef(const QString& text);
    static bool takesReference(PaymentTender tender);
    const std::optional<QDateTime>& dueDateOverride() const { return m_dueDateOverride; }
    void setDueDateOverride(std::optional<QDateTime> due);
    const QString& discountText() const { return m_discountText; }
    void setDiscountText(const QString& text);
    const QString& amountPaidText() const { return m_amountPaidText; }
    void setAmountPaidText(const QString& text);

    // ---- totals ----
    qint64 cartTotal() const;
    // The discount box read leniently, in whole kyat, held within 0 and the cart total.
    qint64 discountAmount() const;
    qint64 finalTotal() const;
    // 0 for a cash sale; for a credit sale the amount box, held within 0 and the final total.
    qint64 amountPaidNow() const;
    std::optional<QDate> customerDefaultDueDate(const QDate& today = QDate::currentDate()) const;
    std::optional<QDate> effectiveDueDate(const QDate& today = QDate::currentDate()) const;
    // False only for a credit sale with nothing paid now.
    bool tenderApplies() const;

    // ---- the sale on its way ----
    // The operation and receipt number the sale was checked out under, kept until its write is
    // settled (see CartSnapshot::Sending); none for a sale not checked out yet.
    const std::optional<CartSnapshot::Sending>& sending() const { return m_sending; }
    void setSending(std::optional<CartSnapshot::Sending> sending);

    // ---- whole-sale changes ----
    // Empties the lines, customer, due date and boxes; cash, cash tender, retail prices; no sale
    // on its way.
    void resetSale();
    // The sale as a snapshot (without heldAt).
    CartSnapshot snapshot() const;
    // Replaces the sale by a snapshot, taking each line's item from items and the customer from
    // customers by id. Lines whose item is gone, and lines refused when the snapshot was read,
    // are dropped; answers how many.
    int applySnapshot(const CartSnapshot& snapshot, const Rows& items, const Rows& customers);

signals:
    void changed();
    void linesChanged();

private:
    void notify(bool lines);

    QList<CartLine> m_lines;
    bool m_wholesale = false;
    std::optional<double> m_shopPercent;
    std::optional<Row> m_customer;
    QString m_paymentType = QStringLiteral("CASH");
    PaymentTender m_tender = PaymentTender::cash;
    QString m_tenderRef;
    std::optional<QDateTime> m_dueDateOverride;
    QString m_discountText;
    QString m_amountPaidText;
    std::optional<CartSnapshot::Sending> m_sending;
};
