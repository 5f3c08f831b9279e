#include "core/rules/business_type.h"

#include "core/rules/business_type_config.h"

const QList<BusinessType>& businessTypes()
{
    static const QList<BusinessType> all{BusinessType::bakery,     BusinessType::miniMart,   BusinessType::pharmacy,
                                         BusinessType::motoParts,  BusinessType::motoDealer, BusinessType::onlineShop,
                                         BusinessType::general,    BusinessType::custom};
    return all;
}

BusinessType businessTypeFromDb(const QString& dbKey)
{
    if (dbKey.isNull())
        return BusinessType::general;
    for (const BusinessTypeConfig& row : kBusinessTypes()) {
        if (row.dbKey == dbKey)
            return row.type;
    }
    return BusinessType::general;
}

BusinessType businessTypeFromDb(const QJsonValue& dbKey)
{
    return dbKey.isString() ? businessTypeFromDb(dbKey.toString()) : BusinessType::general;
}

Tx businessTypeLabel(BusinessType type)
{
    switch (type) {
    case BusinessType::bakery:
        return Tx("Bakery / Snacks", "မုန့်ဆိုင် / သရေစာဆိုင်");
    case BusinessType::miniMart:
        return Tx("Mini Mart", "မီနီမတ်");
    case BusinessType::pharmacy:
        return Tx("Pharmacy", "ဆေးဆိုင်");
    case BusinessType::motoParts:
        return Tx("Motorcycle Parts Shop", "ဆိုင်ကယ်အပိုပစ္စည်းဆိုင်");
    case BusinessType::motoDealer:
        return Tx("Motorcycle Dealer", "ဆိုင်ကယ်အရောင်းဆိုင်");
    case BusinessType::onlineShop:
        return Tx("Online Shop", "အွန်လိုင်းစတိုး");
    case BusinessType::general:
        return Tx("General / Other", "အခြား");
    case BusinessType::custom:
        return Tx("Custom", "စိတ်ကြိုက်");
    }
    return Tx("General / Other", "အခြား");
}
