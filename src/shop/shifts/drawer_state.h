#pragma once

#include "shop/shifts/cash_breakdown.h"
#include "shop/shifts/shift_session.h"

#include <QList>

#include <optional>

// What the day close shows, read together: the open shift (none when the drawer is closed), the
// 30 newest shifts, and the open shift's cash movements until now (all zero when none is open).
struct DrawerState {
    std::optional<ShiftSession> current;
    QList<ShiftSession> recent;
    CashBreakdown breakdown;
};
