/*
 * Turns one counted line into JSON, with quantities unrounded and the difference left out.
 */
#include "data/stock_take_line.h"

QJsonObject StockTakeLine::toPayload() const
{
    return QJsonObject{{"item_id", itemId}, {"counted_qty", countedQty}, {"system_qty", systemQty}};
}
