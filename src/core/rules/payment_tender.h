#pragma once

#include "l10n/tx.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// How a sale or a payment was paid. Receipts store the wire code in their "tender" column;
// readers turn stored codes back into tenders and show their labels.
class PaymentTender {
public:
    enum Value { cash, kbzPay, wavePay, ayaPay, bank, other };

    constexpr PaymentTender(Value value = cash) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    // All six tenders, in their fixed order.
    static const QList<PaymentTender>& values();

    // The stored code: "CASH", "KBZPAY", "WAVEPAY", "AYAPAY", "BANK", "OTHER".
    QString wire() const;
    // The tender for a stored code, read trimmed and in any case; empty or none is cash,
    // an unknown code is other.
    static PaymentTender fromWire(const QString& code);
    static PaymentTender fromWire(const QJsonValue& code);

    // The label in both languages; the wallet names read the same in both.
    Tx label() const;
    // The value's name, e.g. "kbzPay".
    QString name() const;
    // "PaymentTender." followed by the value's name.
    QString toString() const;

private:
    Value m_value;
};
