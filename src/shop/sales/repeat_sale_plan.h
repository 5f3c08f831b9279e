#pragma once

#include "core/rules/item_pack.h"

#include <QJsonArray>
#include <QList>

#include <optional>

class SaleCatalogue;

// What putting a past receipt's lines into the cart again comes to, worked out before anything is
// added. The stored lines are read as stored, in pieces at the piece price; each finds its item by
// "item_id", and only a line stored without one by its exact name (the first item of that
// name_mm). A line stored as packs comes back as packs when the item's pack today holds the same
// number of pieces and the pieces make whole packs (at the stored piece price times the pack
// size, rounded to a whole kyat), else as pieces at the stored piece price.
struct RepeatSalePlan {
    struct Add {
        int itemIndex = -1;            // place in the catalogue
        double qty = 0;                // packs when pack is set, else pieces
        double price = 0;              // per unit of qty
        std::optional<ItemPack> pack;  // the item's pack as it stands today
    };

    QList<Add> adds;
    int skipped = 0;  // lines whose item is gone (or unreadable lines)

    // unitPriceOf gives the item's piece price in the current mode (it prices the pack record; the
    // line keeps the stored price).
    static RepeatSalePlan of(const QJsonArray& storedLines, const SaleCatalogue& catalogue,
                             const std::function<double(const Row&)>& unitPriceOf);
};
