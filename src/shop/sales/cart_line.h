#pragma once

#include "ground/row.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One line of the sale cart. qty is in the line's unit: packs when packSize is set, else
// pieces; salePrice is the price of one such unit. The line's amount is whole kyat, rounded
// once.
struct CartLine {
    Row item;                           // the item row as it stood when the line was made
    double qty = 0;
    double salePrice = 0;
    QString note;
    bool priceEdited = false;           // priced by hand: a change of wholesale mode leaves it alone
    std::optional<int> packSize;        // pieces in one pack (2 or more), for pack lines only
    std::optional<QString> packLabel;   // the pack's label, for pack lines only

    QString itemId() const;
    int packSizeOr1() const { return packSize && *packSize >= 2 ? *packSize : 1; }
    double pieces() const { return qty * packSizeOr1(); }
    // qty × salePrice rounded to whole kyat, halves away from zero.
    qint64 amount() const;
};
