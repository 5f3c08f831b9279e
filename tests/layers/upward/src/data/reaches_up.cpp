// The data layer must not include a widget: the include check fails on line 4.

#include "ground/row.h"
#include "widgets/shown_thing.h"
