#pragma once

#include "core/rules/business_type.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The fixed facts of one business type.
struct BusinessTypeConfig {
    BusinessType type;
    QString dbKey;                 // stored in shop_profile.business_type, sent as p_business_type
    QString label;                 // English
    QString icon;                  // Material icon name, outlined style
    QStringList starterCategories; // English category names seeded when a shop is made

    // The row of a type.
    static const BusinessTypeConfig& of(BusinessType type);
};

// The eight rows, keyed by type; iteration follows the enumeration order.
const QMap<BusinessType, BusinessTypeConfig>& kBusinessTypes();
