#pragma once

#include "l10n/tx.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// The shop's kind of business; it picks the starter categories and the extra item fields.
enum class BusinessType { bakery, miniMart, pharmacy, motoParts, motoDealer, onlineShop, general, custom };

// All types in their fixed order.
const QList<BusinessType>& businessTypes();

// The type stored under a database key ("mini_mart"...). The key must match exactly; none or
// an unknown key gives general.
BusinessType businessTypeFromDb(const QString& dbKey);
BusinessType businessTypeFromDb(const QJsonValue& dbKey);

// The type's display label in both languages.
Tx businessTypeLabel(BusinessType type);
