/*
 * Checks numbers and text against what the backend columns take. The JSON form of takes tests
 * whole values as 64-bit integers first, because a double may round them into range, and then
 * leaves the rest to the double form. exact and holdsNul walk objects and arrays recursively and
 * stop at the first value that decides the answer.
 */
#include "shop/catalogue/backend_numbers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

bool BackendNumbers::takes(Kind kind, double value)
{
    if (!std::isfinite(value))
        return false;
    switch (kind) {
    case Kind::amount:
        return std::fabs(value) <= kMaxAmount;
    case Kind::int4:
        return std::floor(value) == value && value >= double(kIntMin) && value <= double(kIntMax);
    case Kind::int8:
        return std::floor(value) == value && std::fabs(value) <= kMaxExact;
    }
    return false;
}

bool BackendNumbers::takes(Kind kind, const QJsonValue& value)
{
    if (value.isDouble()) {
        // An integer literal is kept whole by the parser; the double beside it may have been
        // rounded back into range (2^53 + 1 reads as 2^53).
        const qint64 whole = value.toInteger(0);
        if (whole > qint64(kMaxExact) || whole < -qint64(kMaxExact))
            return false;
        // For a fraction or a number beyond 64 bits toInteger answered its default 0, so this
        // check is what judges 2.5 or 1e300.
        return takes(kind, value.toDouble());
    }
    if (!value.isString())
        return true;
    const QString text = value.toString().trimmed();
    bool ok = false;
    // Whole text is judged by its digits: "9007199254740993" is refused here, while as a double it
    // would round to 2^53 and pass. Text such as "12.0" fails toLongLong and goes on to the double
    // check, which takes it as 12.
    if (kind != Kind::amount) {
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return kind == Kind::int4 ? whole >= kIntMin && whole <= kIntMax
                                      : whole >= -qint64(kMaxExact) && whole <= qint64(kMaxExact);
    }
    const double d = text.toDouble(&ok);
    return !ok || takes(kind, d);
}

bool BackendNumbers::exact(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& v : array)
            if (!exact(v))
                return false;
        return true;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!exact(it.value()))
                return false;
        return true;
    }
    if (!value.isDouble())
        return true;
    // Both forms are tested: the integer catches 2^53 + 1, whose double is 2^53, and the double
    // catches 1e300, for which whole is 0.
    const qint64 whole = value.toInteger(0);
    return std::isfinite(value.toDouble()) && std::fabs(value.toDouble()) <= kMaxExact && whole <= qint64(kMaxExact)
           && whole >= -qint64(kMaxExact);
}

bool BackendNumbers::holdsNul(const QJsonValue& value)
{
    if (value.isString())
        return holdsNul(value.toString());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& v : array)
            if (holdsNul(v))
                return true;
        return false;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (holdsNul(it.key()) || holdsNul(it.value()))
                return true;
    }
    return false;
}

QString BackendNumbers::withoutNul(QString text)
{
    if (holdsNul(text))
        text.remove(QChar(0));
    return text;
}

QString BackendNumbers::highest(Kind kind)
{
    switch (kind) {
    case Kind::amount:
        return QStringLiteral("1000000000000000");
    case Kind::int4:
        return QString::number(kIntMax);
    case Kind::int8:
        break;
    }
    return QStringLiteral("9007199254740992");
}

// int4 reaches one further down than up, so its lower bound is its own constant; the other kinds
// are symmetric.
QString BackendNumbers::lowest(Kind kind)
{
    return kind == Kind::int4 ? QString::number(kIntMin) : QLatin1Char('-') + highest(kind);
}
