/*
 * Derives a line's id text and its whole-kyat amount: 2.5 at 333 gives 833.
 */
#include "shop/sales/cart_line.h"

#include "ground/money_round.h"
#include "ground/row_value.h"

QString CartLine::itemId() const { return RowValue::text(item.value(QStringLiteral("id"))); }

qint64 CartLine::amount() const { return MoneyRound::halfAway(qty * salePrice); }
