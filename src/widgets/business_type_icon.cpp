/*
 * Maps a business type to its icon through a stateless switch.
 */
#include "widgets/business_type_icon.h"

LineIcons::Icon BusinessTypeIcon::of(BusinessType type)
{
    switch (type) {
    case BusinessType::bakery: return LineIcons::Icon::Bakery;
    case BusinessType::miniMart: return LineIcons::Icon::Grocery;
    case BusinessType::pharmacy: return LineIcons::Icon::Medication;
    case BusinessType::motoParts: return LineIcons::Icon::Settings;
    case BusinessType::motoDealer: return LineIcons::Icon::TwoWheeler;
    case BusinessType::onlineShop: return LineIcons::Icon::ShoppingBag;
    case BusinessType::general: return LineIcons::Icon::Storefront;
    case BusinessType::custom: return LineIcons::Icon::Edit;
    }
    // Reached only by a value outside the cases above, such as a number cast to the enum; it gets
    // the same icon as general.
    return LineIcons::Icon::Storefront;
}
