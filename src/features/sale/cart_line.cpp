/*
 * Derives a cart line's item id and its amount, quantity times price, rounded.
 */
#include "features/sale/cart_line.h"

#include "core/ground/money_round.h"
#include "core/ground/row_value.h"

QString CartLine::itemId() const { return RowValue::text(item.value(QStringLiteral("id"))); }

qint64 CartLine::amount() const { return MoneyRound::halfAway(qty * salePrice); }
