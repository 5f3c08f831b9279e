#pragma once

#include "core/rules/business_type.h"
#include "widgets/line_icons.h"

// The line icon that stands for a kind of business on its choice chips and cards.
class BusinessTypeIcon {
public:
    static LineIcons::Icon of(BusinessType type);
};
