#include "core/rules/business_type_config.h"

const QMap<BusinessType, BusinessTypeConfig>& kBusinessTypes()
{
    static const QMap<BusinessType, BusinessTypeConfig> rows = [] {
        const QList<BusinessTypeConfig> list{
            {BusinessType::bakery, QStringLiteral("bakery"), QStringLiteral("Bakery / Snacks"), QStringLiteral("bakery_dining"),
             {QStringLiteral("Bread"), QStringLiteral("Cakes"), QStringLiteral("Snacks"), QStringLiteral("Beverages")}},
            {BusinessType::miniMart, QStringLiteral("mini_mart"), QStringLiteral("Mini Mart"), QStringLiteral("local_grocery_store"),
             {QStringLiteral("Snacks"), QStringLiteral("Beverages"), QStringLiteral("Household"), QStringLiteral("Personal Care")}},
            {BusinessType::pharmacy, QStringLiteral("pharmacy"), QStringLiteral("Pharmacy"), QStringLiteral("medication"),
             {QStringLiteral("Tablets"), QStringLiteral("Syrups"), QStringLiteral("Injections"), QStringLiteral("Medical Supplies")}},
            {BusinessType::motoParts, QStringLiteral("moto_parts"), QStringLiteral("Motorcycle Parts Shop"), QStringLiteral("settings"),
             {QStringLiteral("Engine Parts"), QStringLiteral("Body Parts"), QStringLiteral("Tires"), QStringLiteral("Accessories")}},
            {BusinessType::motoDealer, QStringLiteral("moto_dealer"), QStringLiteral("Motorcycle Dealer"), QStringLiteral("two_wheeler"),
             {QStringLiteral("New Bikes"), QStringLiteral("Used Bikes"), QStringLiteral("Accessories")}},
            {BusinessType::onlineShop, QStringLiteral("online_shop"), QStringLiteral("Online Shop"), QStringLiteral("shopping_bag"),
             {QStringLiteral("Electronics"), QStringLiteral("Fashion"), QStringLiteral("Accessories")}},
            {BusinessType::general, QStringLiteral("general"), QStringLiteral("General / Other"), QStringLiteral("storefront"), {}},
            {BusinessType::custom, QStringLiteral("custom"), QStringLiteral("Custom"), QStringLiteral("edit"), {}},
        };
        QMap<BusinessType, BusinessTypeConfig> map;
        for (const BusinessTypeConfig& row : list)
            map.insert(row.type, row);
        return map;
    }();
    return rows;
}

const BusinessTypeConfig& BusinessTypeConfig::of(BusinessType type)
{
    const auto& rows = kBusinessTypes();
    const auto it = rows.constFind(type);
    return it != rows.constEnd() ? *it : *rows.constFind(BusinessType::general);
}
