#pragma once

#include "l10n/tx.h"

// The few words beside a sales figure that say what it counts: whether returns were taken off
// (after returns) or not (before returns) and, for a profit, which purchase price it stands
// on: the cost recorded on each sale when it was made, or the item's purchase price as it
// stands today. Pages that count on the same basis show the same words, and agree.
class FigureBasis {
public:
    enum class Returns { before, after };
    enum class Cost { whenSold, today };

    FigureBasis() = delete;

    // "after returns" / "before returns".
    static Tx returns(Returns r);
    // "after returns, cost when sold", "before returns, today's cost", ...
    static Tx profit(Returns r, Cost c);
    // The dashboard's net profit of today: after returns and the day's expenses, cost when sold.
    static Tx netProfitToday();
    // The movement ledger's profit: the recorded profit of the rows shown, which counts sales
    // as made (a return's row carries none) and a reversal's row as the sale's opposite.
    static Tx ledgerProfit();
    // Receipt totals as rung up: every receipt of the span, returns and reversals not taken off
    // (the counter's day total, the takings by payment method).
    static Tx receipts();
    // Receipts counted as the revenue beside them counts sales: reversed sales left out.
    static Tx standingReceipts();
    // The revenue over those receipts: "reversed sales left out, before returns".
    static Tx averageReceipt(Returns r);
    // The rule of a month's change on last month when last month is 0: the dashboard counts a
    // month with sales after one without as +100%, the advanced report measures no change.
    enum class FromNothing { hundred, zero };
    static Tx monthChangeRule(FromNothing rule);
    // A figure followed by its basis in brackets: "7 pcs (before returns)".
    static Tx labelled(const Tx& figure, const Tx& basis);
};
