#pragma once

#include "core/rules/staff_access.h"

#include <QList>
#include <QString>

#include <optional>

// One receipt of the Stock IN page as the member typed it, and what it becomes: the checks in
// their order, the cost lines (one write each) and the note.
//
// Quantities are whole pieces in qint64; a receipt may hold at most kMaxPieces pieces and cost at
// most kMaxTotal in all, so no count or amount overflows on its way to the backend.
class StockInReceipt {
public:
    static constexpr qint64 kMaxPieces = 1'000'000'000;
    static constexpr double kMaxTotal = 1e15;
    // A piece's cost more than this many times the item's own is a slip (a barcode or a price
    // typed into the cost) until the member says it is not.
    static constexpr double kFarAboveOwnCost = 1000;

    // The cost of `qty` pieces at `price` each (price of one piece).
    struct CostLine {
        double price = 0;
        qint64 qty = 0;
        bool operator==(const CostLine&) const = default;
    };
    enum class Refusal { none, noItem, noSupplier, badQuantity, badCost };

    QString itemId;            // empty: no item chosen
    QString paymentType;       // "CASH" or "CREDIT"
    QString supplierId;        // empty: none
    QString quantityText;      // pieces, or packs when packSize is set
    QString costText;          // per piece, or per pack when packSize is set
    std::optional<int> packSize;  // receiving by pack
    QString packLabel;         // "box (12)"
    QString noteText;

    // Whether the member may change the item's sell price with a receipt: changing it is
    // editing the item, which the admin and staff with the stock module may do.
    static bool mayChangeSellPrice(const StaffAccess& access) { return access.isAdmin() || access.canViewStock(); }

    // The first check that fails, in the page's order.
    Refusal check() const;
    // The typed quantity rounded to whole units (packs or pieces); 0 when unreadable.
    double typedQuantity() const;
    double typedCost() const;
    // Whether one piece costs more than kFarAboveOwnCost times ownCost, the item's cost of a
    // piece; an item with no cost of its own is compared with nothing.
    bool costFarAbove(double ownCost) const;
    // The pieces received (packs times pack size); meaningful once check() passed.
    qint64 pieces() const;
    // The lines to write, in order: one line by piece; by pack the rounded total spread over
    // the pieces in whole-number prices, the dearer line first.
    QList<CostLine> costLines() const;
    // The note sent with every line: by pack the typed note and "3 × box (12)" joined by " · ";
    // by piece the trimmed typed note, empty for none. packCount formats the number of packs.
    QString note(const QString& packCount) const;
    // What identifies the receipt for a retry: a change of item, quantity, cost, mode, payment
    // type or supplier makes it another receipt.
    QString identity() const;
};
