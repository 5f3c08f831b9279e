#pragma once

#include <QString>

class DevBackend;
class RpcContext;

// The stand-in's stock and item functions: stock_in_v2, adjust_stock_v2, apply_stock_take_v1,
// create_item_v2 and update_item_v1 (offline writes, inside the idempotency frame), and the
// read item_stock_balances_v1. They write the rows that the app's own optimistic rows imitate:
// stock_movements, stock_takes and stock_take_lines, the items, and the supplier's debt.
class DevStockRpcs {
public:
    static void registerAll(DevBackend& backend);

    // An item's quantity on hand: its "IN" movements less its "OUT" movements.
    static double onHand(RpcContext& ctx, const QString& itemId);
};
