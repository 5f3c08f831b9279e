#pragma once

#include "l10n/tx.h"

#include <QString>

// The counter's line of the day's takings: the number of today's receipts and the sum of their
// totals as rung up. A receipt whose sale was later reversed or partly returned still counts
// in full, so the line says so; the sales report, which leaves reversed sales out and takes
// returns off, shows other figures under other words.
class CounterTakings {
public:
    CounterTakings() = delete;

    // "Today: 3 sale(s) • 80,900 MMK (all receipts, before returns and reversals)".
    static Tx todayLine(int receipts, const QString& takings);
};
