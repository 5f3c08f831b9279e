#pragma once

#include "ground/row.h"
#include "widgets/card_row.h"

// The card of one recorded return, for the return page's newest returns and the return history:
// the item's name, when and how many pieces ("pcs", English only) with the sale's payment type,
// the note, and the refund as money.
CardRow returnRowCard(const Row& ret, const Row& item);
