#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One sold line as the sale screen hands it to the checkout write: quantities and prices per
// base unit (piece), the line total after its share of the sale's discount.
struct CheckoutLine {
    QString itemId;
    QString name;
    std::optional<QString> brand;
    double qty = 0;
    double salePrice = 0;
    double lineTotal = 0;
    double unitCost = 0;  // kept on the device only (profit); never sent
    std::optional<QString> note;
    std::optional<int> packSize;
    std::optional<QString> packLabel;

    // The line's object in the sale payload: "item_id", "name", "brand" (present and not empty),
    // "qty", "sale_price", "line_total", "note" (present and not empty), "pack_size" (present),
    // "pack_label" (present, even when empty).
    QJsonObject toPayload() const;
};
