/*
 * Turns a receipt line into JSON, as an object or as text, and into the name printed on the
 * receipt.
 */
#include "features/sale/receipt_line.h"

#include "features/sale/ordered_json.h"

#include <QJsonValue>

QJsonObject ReceiptLine::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("brand"), brand ? QJsonValue(*brand) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("qty"), qty},
                       {QStringLiteral("price"), price}};
}

// QJsonObject keeps its keys sorted, so the text is built through OrderedJson from fields added in
// this order. A missing brand is written as null, not left out.
QByteArray ReceiptLine::toJsonText() const
{
    OrderedJson out;
    out.add("name", name);
    out.add("brand", brand ? QJsonValue(*brand) : QJsonValue(QJsonValue::Null));
    out.add("qty", qty);
    out.add("price", price);
    return out.text();
}

// "Tea" with the brand " Hill " gives "Tea (Hill)"; a missing or blank brand gives "Tea".
QString ReceiptLine::displayName() const
{
    const QString b = brand ? brand->trimmed() : QString();
    if (b.isEmpty())
        return name;
    return name + QStringLiteral(" (") + b + QLatin1Char(')');
}
