/*
 * Builds the JSON object of one sold line, leaving out optional keys that have no value.
 */
#include "data/checkout_line.h"

QJsonObject CheckoutLine::toPayload() const
{
    QJsonObject out{{QStringLiteral("item_id"), itemId}, {QStringLiteral("name"), name}};
    if (brand && !brand->isEmpty())
        out.insert(QStringLiteral("brand"), *brand);
    out.insert(QStringLiteral("qty"), qty);
    out.insert(QStringLiteral("sale_price"), salePrice);
    out.insert(QStringLiteral("line_total"), lineTotal);
    if (note && !note->isEmpty())
        out.insert(QStringLiteral("note"), *note);
    // Only presence counts for the two pack fields, so a size of 0 is sent too.
    if (packSize)
        out.insert(QStringLiteral("pack_size"), *packSize);
    if (packLabel)
        out.insert(QStringLiteral("pack_label"), *packLabel);
    return out;
}
