#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// One printed line of a receipt: its caption (a pack line's name carries " · " and the pack's
// label), the item's brand, the quantity in the line's own unit (pieces, or packs) and the price
// of one such unit. The amount printed is qty × price, worked out when drawn.
struct ReceiptLine {
    QString name;
    std::optional<QString> brand;
    double qty = 0;
    double price = 0;

    // The JSON form: "name", "brand" (null without one), "qty", "price".
    QJsonObject toJson() const;
    // The same form as compact text with the keys in that order.
    QByteArray toJsonText() const;
    // The caption printed: the name, then " (" + the trimmed brand + ")" when the brand is not
    // blank.
    QString displayName() const;

    // Reads a stored receipt line (in pieces, with "sale_price", "pack_size" and "pack_label")
    // or the JSON form above. A pack line becomes packs only when its pieces divide by the pack
    // size: name + " · " + pack label, qty in packs, price × pack size rounded to a whole kyat;
    // a part of a pack stays in pieces at the piece price, so no quantity is printed rounded.
    // A "brand" that is neither text nor null throws ArgumentError.
    static ReceiptLine fromJson(const QJsonObject& map);

    bool operator==(const ReceiptLine&) const = default;

private:
    static ReceiptLine fromPieceJson(const QJsonObject& map);
};
