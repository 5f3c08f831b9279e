#pragma once

#include "ground/row.h"

#include <optional>

// An item's price per piece for a retail or a wholesale sale. The wholesale price is the
// item's explicit "wholesale_price" when above 0, else the retail "sale_price" less a percent:
// the item's "wholesale_percent", else the shop's default. Callers pass the shop's default
// (the shop profile's default wholesale percent, 10 until a profile says otherwise).
class WholesalePricing {
public:
    static constexpr double kDefaultPercent = 10.0;

    static double retail(const Row& item);
    static std::optional<double> explicitPrice(const Row& item);
    // The discount percent, clamped to 0..100.
    static double percent(const Row& item, double shopDefaultPercent);
    static double unitPrice(const Row& item, double shopDefaultPercent);
    static double priceFor(const Row& item, bool wholesale, double shopDefaultPercent);
};
