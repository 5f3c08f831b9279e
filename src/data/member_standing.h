#pragma once

#include <QString>

#include <optional>

// The signed-in member's place as the server names it at the moment of asking: the shop their
// profile names (none when it names none) and whether they are an active member there.
struct MemberStanding {
    std::optional<QString> shopId;
    bool active = false;

    // An active member of that very shop.
    bool activeIn(const std::optional<QString>& shop) const { return active && shopId && shop && *shopId == *shop; }
};
