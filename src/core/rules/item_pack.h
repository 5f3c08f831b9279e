#pragma once

#include "ground/row.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// An item's pack: a fixed number of pieces (at least 2) sold and received as one, with its own
// name, price and barcode. Read from the item row's pack_* columns.
class ItemPack {
public:
    // A piece count as full packs and loose pieces; both carry the count's sign.
    struct Split {
        qint64 packs = 0;
        qint64 loose = 0;
        bool operator==(const Split&) const = default;
    };
    // A group of pieces that share one whole-number price.
    struct CostGroup {
        double price = 0;
        qint64 qty = 0;
        bool operator==(const CostGroup&) const = default;
    };
    // Formats a whole number for display (screens pass F's number formatter so the
    // Burmese-digits setting applies).
    using NumberText = std::function<QString(double)>;

    QString unit;                   // never empty
    int packSize = 2;               // pieces in one pack, at least 2
    double packPrice = 0;           // the pack's sale price
    std::optional<QString> barcode; // the pack's own barcode

    // The row's pack, or none when the item has none. unitPrice is the price per piece the
    // caller sells at; it prices a pack that has no price of its own.
    static std::optional<ItemPack> of(const Row& row, double unitPrice);

    // "box (1,200)". Without a formatter the size is grouped by thousands in ASCII digits.
    QString label(const NumberText& numberText = {}) const;

    // Whole packs and loose pieces of qty pieces (the fraction of a piece is dropped).
    Split split(double qty) const;

    // Spreads total over n pieces as whole-number piece prices that add up to the rounded
    // total, the dearer group first. Empty when n is below 1.
    static QList<CostGroup> splitCost(qint64 n, double total);

    bool operator==(const ItemPack& other) const = default;
};
