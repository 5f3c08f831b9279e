#include "shop/stock/stock_balances.h"

#include "ground/row_value.h"

double StockBalances::operator[](const QJsonValue& itemId) const
{
    return m_qty.value(RowValue::text(itemId), 0.0);
}
