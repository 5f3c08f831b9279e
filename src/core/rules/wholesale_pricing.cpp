/*
 * Works out the price per piece of an item row. priceFor picks retail or unitPrice; unitPrice
 * takes the explicit price first and otherwise discounts the retail price by percent().
 */
#include "core/rules/wholesale_pricing.h"

#include "ground/money_round.h"
#include "ground/row_value.h"

#include <QtGlobal>

#include <cmath>

double WholesalePricing::retail(const Row& item) { return RowValue::number(item.value(QStringLiteral("sale_price"))); }

std::optional<double> WholesalePricing::explicitPrice(const Row& item)
{
    const QJsonValue value = item.value(QStringLiteral("wholesale_price"));
    if (value.isUndefined())
        return std::nullopt;
    const double price = RowValue::number(value);
    if (price > 0)
        return price;
    return std::nullopt;
}

double WholesalePricing::percent(const Row& item, double shopDefaultPercent)
{
    const QJsonValue value = item.value(QStringLiteral("wholesale_percent"));
    double p = value.isUndefined() || value.isNull() ? shopDefaultPercent : RowValue::number(value);
    // NaN has no order to clamp by, so it is replaced before qBound; an infinite percent also
    // becomes 0, not 100.
    if (!std::isfinite(p))
        p = 0;
    return qBound(0.0, p, 100.0);
}

double WholesalePricing::unitPrice(const Row& item, double shopDefaultPercent)
{
    if (const auto price = explicitPrice(item))
        return *price;
    const double r = retail(item);
    // Written as a negation so that NaN also leaves here, undiscounted.
    if (!(r > 0))
        return r;
    // Worked as (100 - p) * r / 100 so whole prices and whole percents are exact and a half
    // is a true half before it is rounded.
    const double discounted = double(MoneyRound::halfAway((100.0 - percent(item, shopDefaultPercent)) * r / 100.0));
    // A discount that rounds to 0 gives the full retail price instead: 60 percent off 1 is 0.4,
    // rounds to 0, and returns 1.
    return discounted > 0 ? discounted : r;
}

double WholesalePricing::priceFor(const Row& item, bool wholesale, double shopDefaultPercent)
{
    return wholesale ? unitPrice(item, shopDefaultPercent) : retail(item);
}
