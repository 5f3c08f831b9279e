// A screen must not include another area's screen: the include check fails on line 4.

#include "features/sale/own_part.h"
#include "features/stock/other_page.h"
