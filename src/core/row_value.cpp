#include "core/row_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {

std::optional<double> _parseLiteral(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only decimal literals: QString::toDouble would also take "nan" and "inf".
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'+' || u == u'e' || u == u'E';
        if (!allowed)
            return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString RowValue::normaliseTypedNumber(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x1040 && u <= 0x1049)
            out.append(QChar(char16_t(u - 0x1010)));
        else if (u == 0x0020 || u == 0x002C || u == 0x00A0 || u == 0x104A)
            continue;
        else
            out.append(c);
    }
    return out;
}

double RowValue::number(const QString& text)
{
    if (const auto value = _parseLiteral(text))
        return *value;
    if (const auto value = _parseLiteral(normaliseTypedNumber(text)))
        return *value;
    return 0;
}

double RowValue::number(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0;
    }
    case QJsonValue::String:
        return number(value.toString());
    default:
        // Null, missing, bools, lists and maps are no numbers.
        return 0;
    }
}

QString RowValue::text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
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
