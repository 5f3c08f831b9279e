/*
 * Turns loosely typed JSON values into a number or a text; what has no readable form becomes 0 or
 * an empty string.
 */
#include "ground/row_value.h"

#include "ground/f.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <optional>

double RowValue::number(const QString& text) { return F::asDouble(text); }

double RowValue::number(const QJsonValue& value)
{
    // The common case without the trip through QVariant; F::asDouble reads a number the same.
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0.0;
    }
    return F::asDouble(value);
}

QString RowValue::text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 2^53 a double holds whole numbers exactly, so 1500.0 becomes "1500" with no
        // exponent. The bound also keeps the cast within qint64: infinity fails it, and NaN fails
        // the equality.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        // The fewest digits that read back as the same double, so 0.1 gives "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}
