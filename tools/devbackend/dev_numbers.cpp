#include "dev_numbers.h"

#include "dev_refusal.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

void DevNumbers::refuseInexact(const QJsonValue& value)
{
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            refuseInexact(v);
        return;
    }
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            refuseInexact(it.value());
        return;
    }
    if (!value.isDouble())
        return;
    // The parser keeps an integer that fits 64 bits whole; a double reads it rounded.
    const qint64 whole = value.toInteger(0);
    const double d = value.toDouble();
    if (std::fabs(d) > kMaxExactInteger || (whole > qint64(kMaxExactInteger) || whole < -qint64(kMaxExactInteger)))
        throw DevRefusal(400, QStringLiteral("22003"),
                         QStringLiteral("value out of range: %1 is past 2^53 and cannot be held exactly")
                             .arg(whole != 0 ? QString::number(whole) : QString::number(d, 'g', 17)));
}

double DevNumbers::amount(double value, const QString& what)
{
    if (!std::isfinite(value) || std::fabs(value) > kMaxAmount)
        throw DevRefusal(400, QStringLiteral("P0001"),
                         QStringLiteral("INVALID_AMOUNT: %1 must be a finite number within 10^15, not %2")
                             .arg(what, QString::number(value, 'g', 17)));
    return value;
}
