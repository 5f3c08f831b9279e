/*
 * Converts receipt lines to and from JSON. Reading goes in two steps: fromPieceJson takes the
 * name, brand, quantity and price as stored, then fromJson folds the line into packs if it can.
 * The written form has no pack keys, so a line already in packs is not folded again when read
 * back.
 */
#include "shop/sales/receipt_line.h"

#include "shop/sales/ordered_json.h"

#include "ground/failures.h"
#include "ground/row_value.h"

#include <QJsonValue>

#include <cmath>

QJsonObject ReceiptLine::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("brand"), brand ? QJsonValue(*brand) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("qty"), qty},
                       {QStringLiteral("price"), price}};
}

// QJsonObject sorts its keys, so the text is built with OrderedJson, where the order of these
// calls is the order written.
QByteArray ReceiptLine::toJsonText() const
{
    OrderedJson out;
    out.add("name", name);
    out.add("brand", brand ? QJsonValue(*brand) : QJsonValue(QJsonValue::Null));
    out.add("qty", qty);
    out.add("price", price);
    return out.text();
}

QString ReceiptLine::displayName() const
{
    const QString b = brand ? brand->trimmed() : QString();
    if (b.isEmpty())
        return name;
    return name + QStringLiteral(" (") + b + QLatin1Char(')');
}

ReceiptLine ReceiptLine::fromPieceJson(const QJsonObject& map)
{
    ReceiptLine line;
    const QJsonValue name = map.value(QStringLiteral("name"));
    line.name = (name.isUndefined() || name.isNull()) ? QStringLiteral("-") : RowValue::text(name);
    const QJsonValue brand = map.value(QStringLiteral("brand"));
    if (brand.isString()) {
        // A blank brand is left unset, so such a line compares equal to one that has no brand.
        if (!brand.toString().trimmed().isEmpty())
            line.brand = brand.toString();
    } else if (!brand.isNull() && !brand.isUndefined()) {
        throw ArgumentError(QStringLiteral("type error: \"brand\" of a receipt line is not text"));
    }
    line.qty = RowValue::number(map.value(QStringLiteral("qty")));
    const QJsonValue price = map.value(QStringLiteral("price"));
    // "price" wins when both keys are present; "sale_price" is read only when "price" is missing
    // or null.
    line.price = RowValue::number((price.isUndefined() || price.isNull()) ? map.value(QStringLiteral("sale_price"))
                                                                          : price);
    return line;
}

ReceiptLine ReceiptLine::fromJson(const QJsonObject& map)
{
    ReceiptLine line = fromPieceJson(map);
    const double size = std::trunc(RowValue::number(map.value(QStringLiteral("pack_size"))));
    const QJsonValue labelValue = map.value(QStringLiteral("pack_label"));
    const QString packLabel = (labelValue.isUndefined() || labelValue.isNull()) ? QString() : RowValue::text(labelValue);
    // A pack of fewer than two pieces, or one without a label, stays in pieces. This also keeps
    // zero out of the division below.
    if (size < 2 || packLabel.isEmpty())
        return line;
    // Only whole packs fold: 5 pieces of a 12-piece pack stay 5 pieces at the piece price
    // rather than 0.4166 packs that print as a rounded whole.
    const double packs = line.qty / size;
    // The tolerance absorbs floating-point error: 24 pieces of a 12-piece pack give 2 and fold,
    // while 30 give 2.5 and stay pieces.
    if (std::abs(packs - std::round(packs)) > 1e-9)
        return line;
    line.name = line.name + QStringLiteral(" \u00B7 ") + packLabel;
    line.qty = std::round(packs);
    // A piece price of 416.67 times 12 is 5000.04, which becomes 5000 for the pack.
    line.price = double(std::llround(line.price * size));
    return line;
}
