#pragma once

#include <algorithm>
#include <optional>

// Where a bulk photo run stands (immutable value).
struct ItemPhotoSyncProgress {
    bool running = false;
    int done = 0;    // photos moved so far
    int total = 0;   // photos the run set out to move
    int failed = 0;  // photos that could not be moved

    // done / total clamped to 0..1; none while total is 0.
    std::optional<double> fraction() const
    {
        if (total == 0)
            return std::nullopt;
        return std::clamp(double(done) / double(total), 0.0, 1.0);
    }

    bool operator==(const ItemPhotoSyncProgress&) const = default;
};
