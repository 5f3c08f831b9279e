#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The stored form of an unfinished sale: the draft and each held cart. Its JSON keeps its keys
// in this order: cart, customerId, paymentType, tender, tenderRef, dueDateOverride,
// wholesaleMode, discount, amountPaid, heldAt for held carts, and sending for a sale on its way to
// the server; each line itemId, qty, salePrice, note, priceEdited, and packSize and packLabel for
// pack lines.
//
// Reading checks every value: a line whose quantity or price is not a finite number above 0, or
// whose pack size is given but below 2, is dropped and counted in dropped(); a payment type is
// trimmed and upper-cased, and anything but "CASH" or "CREDIT" reads as "CASH".
class CartSnapshot {
public:
    struct Line {
        QString itemId;
        double qty = 0;
        double salePrice = 0;
        QString note;
        bool priceEdited = false;
        std::optional<int> packSize;
        std::optional<QString> packLabel;

        bool operator==(const Line&) const = default;
    };

    QList<Line> lines;
    std::optional<QString> customerId;
    QString paymentType = QStringLiteral("CASH");
    QString tender = QStringLiteral("CASH");  // wire code
    QString tenderRef;                         // as typed
    std::optional<QDateTime> dueDateOverride;  // local time
    bool wholesaleMode = false;
    QString discount;                          // the box's text as typed
    QString amountPaid;                        // the box's text as typed
    std::optional<QDateTime> heldAt;           // held carts only, local time

    // The sale's own operation and receipt number, from the moment the cashier checked it out
    // until its write is settled: it is sent again only under these, so the server, which runs
    // an operation once, records it once.
    struct Sending {
        QString opId;       // the checkout's client operation id
        QString receiptNo;
        QDateTime createdAt;  // local time, as the sale was stamped
        // A digest of the sale as it was first sent (its lines, customer, payment and totals):
        // sent again, it must be the same sale. Empty in drafts stored before it was kept.
        QString sale;

        bool operator==(const Sending&) const = default;
    };
    std::optional<Sending> sending;

    // Lines refused when the snapshot was read.
    int dropped() const { return m_dropped; }

    // The JSON text, keys in their order.
    QByteArray toJson() const;
    // A snapshot from stored text; none for empty text or text that is not a JSON object.
    static std::optional<CartSnapshot> fromJson(const QByteArray& text);
    // A snapshot from a stored object, values checked as above.
    static CartSnapshot fromObject(const QJsonObject& object);

    // The sum over the lines of qty × salePrice, each rounded to whole kyat.
    qint64 total() const;

    // Local date-time as stored: ISO-8601 with milliseconds, no zone.
    static QString timeText(const QDateTime& local);
    static std::optional<QDateTime> parseTime(const QString& text);

    bool operator==(const CartSnapshot& other) const = default;

private:
    int m_dropped = 0;
};
