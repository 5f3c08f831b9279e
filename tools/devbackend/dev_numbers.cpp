/*
 * Checks incoming JSON before a handler uses or stores it. Two walkers recurse through a whole
 * JSON value, one looking for numbers too large to be exact and the other for text holding U+0000,
 * and stop at the first hit. The rest judge a single value: one turns a JSON argument into an
 * optional double, the others hold a number to a range and return it unchanged so the call can sit
 * inside an expression. Every refusal is a thrown DevRefusal, so code after a check can rely on it
 * having passed.
 */
#include "dev_numbers.h"

#include "dev_refusal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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
    // Text, booleans and null pass here, even text made of digits; numeric judges such text when a
    // handler reads it as a number.
    if (!value.isDouble())
        return;
    // The parser keeps an integer that fits 64 bits whole; a double reads it rounded.
    const qint64 whole = value.toInteger(0);
    const double d = value.toDouble();
    // Both readings are needed. 2^53 + 1 becomes exactly 2^53 as a double and would slip past the
    // first test, but its whole value is over the limit. A fraction, or a number beyond 64 bits,
    // gives whole = 0, so the double decides.
    if (std::fabs(d) > kMaxExactInteger || (whole > qint64(kMaxExactInteger) || whole < -qint64(kMaxExactInteger)))
        throw DevRefusal(400, QStringLiteral("22003"),
                         QStringLiteral("value out of range: %1 is past 2^53 and cannot be held exactly")
                             .arg(whole != 0 ? QString::number(whole) : QString::number(d, 'g', 17)));
}

double DevNumbers::amount(double value, const QString& what)
{
    // NaN fails every comparison, so isfinite must catch it before the size test can mean
    // anything.
    if (!std::isfinite(value) || std::fabs(value) > kMaxAmount)
        throw DevRefusal(400, QStringLiteral("P0001"),
                         QStringLiteral("INVALID_AMOUNT: %1 must be a finite number within 10^15, not %2")
                             .arg(what, QString::number(value, 'g', 17)));
    return value;
}

std::optional<double> DevNumbers::numeric(const QJsonValue& value)
{
    // Nothing is not 0: the caller picks the default, as with value_or(0).
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    QString text;
    if (value.isString()) {
        text = value.toString();
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        // Digits with an optional sign, point and exponent: no group separators, no "inf" or
        // "nan" (an amount must be finite), no hexadecimal.
        static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        if (plain.match(trimmed).hasMatch()) {
            bool ok = false;
            const double d = trimmed.toDouble(&ok);
            // "1e999" fits the pattern but has no finite double, so it falls through to the
            // refusal, which quotes the text untrimmed.
            if (ok && std::isfinite(d))
                return d;
        }
    } else if (value.isBool()) {
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else {
        // An array or object reads as its JSON text, as the database's ->> operator hands it over.
        text = QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    throw DevRefusal(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type numeric: \"%1\"").arg(text));
}

qint64 DevNumbers::int4(qint64 value)
{
    if (value < -2147483648LL || value > 2147483647LL)
        throw DevRefusal(400, QStringLiteral("22003"), QStringLiteral("value \"%1\" is out of range for type integer").arg(value));
    return value;
}

void DevNumbers::refuseNul(const QJsonValue& value)
{
    const auto refuse = [] {
        throw DevRefusal(400, QStringLiteral("22P05"), QStringLiteral("unsupported Unicode escape sequence"),
                         QStringLiteral("\\u0000 cannot be converted to text."));
    };
    if (value.isString()) {
        if (value.toString().contains(QChar(u'\0')))
            refuse();
        return;
    }
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            refuseNul(v);
        return;
    }
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // A key can hold U+0000 just as a value can, so it is checked before the walk goes
            // into its value.
            if (it.key().contains(QChar(u'\0')))
                refuse();
            refuseNul(it.value());
        }
    }
}
