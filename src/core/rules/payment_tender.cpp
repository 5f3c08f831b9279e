/*
 * Maps each way of paying to its stored code, name and label through one constant table. wire(),
 * name() and label() index the table by the enum value, while fromWire() goes the other way and
 * searches values() for a matching code. Reading never fails: input without a match becomes cash
 * or other.
 */
#include "core/rules/payment_tender.h"

namespace {

struct _TenderRow {
    const char* name;
    const char* wire;
    const char* en;
    const char* my;
};

// In the order of PaymentTender::Value.
constexpr _TenderRow _rows[] = {
    {"cash", "CASH", "Cash", "ငွေသား"},
    {"kbzPay", "KBZPAY", "KBZPay", "KBZPay"},
    {"wavePay", "WAVEPAY", "Wave Pay", "Wave Pay"},
    {"ayaPay", "AYAPAY", "AYA Pay", "AYA Pay"},
    {"bank", "BANK", "Bank transfer", "ဘဏ်လွှဲ"},
    {"other", "OTHER", "Other", "အခြား"},
};

// The enum value is the index, so a new tender needs its row at the matching position, and
// fromWire() finds it only once values() lists it too.
const _TenderRow& _row(PaymentTender::Value value) { return _rows[int(value)]; }

} // namespace

const QList<PaymentTender>& PaymentTender::values()
{
    static const QList<PaymentTender> all{cash, kbzPay, wavePay, ayaPay, bank, other};
    return all;
}

QString PaymentTender::wire() const { return QString::fromLatin1(_row(m_value).wire); }

PaymentTender PaymentTender::fromWire(const QString& code)
{
    // " kbzpay " becomes "KBZPAY" and matches; blanks alone become empty and read as cash.
    const QString text = code.trimmed().toUpper();
    if (text.isEmpty())
        return cash;
    for (const PaymentTender tender : values()) {
        if (text == QLatin1String(_row(tender.value()).wire))
            return tender;
    }
    return other;
}

PaymentTender PaymentTender::fromWire(const QJsonValue& code)
{
    // Null and a missing value give the same result as an empty code.
    switch (code.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return cash;
    case QJsonValue::String:
        return fromWire(code.toString());
    default:
        // A number, a bool, a list or a map is no tender code we ever wrote.
        return other;
    }
}

Tx PaymentTender::label() const { return Tx(_row(m_value).en, _row(m_value).my); }

QString PaymentTender::name() const { return QString::fromLatin1(_row(m_value).name); }

QString PaymentTender::toString() const { return QStringLiteral("PaymentTender.") + name(); }
