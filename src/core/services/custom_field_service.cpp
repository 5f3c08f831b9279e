/*
 * Loads the active custom field definitions of a business type in sort order, then both publishes
 * them through a shared notifier and returns them.
 */
#include "core/services/custom_field_service.h"

#include "core/rules/business_type_config.h"
#include "data/db.h"

Observable<QList<CustomFieldDef>>& CustomFieldService::notifier()
{
    static Observable<QList<CustomFieldDef>> value;
    return value;
}

QCoro::Task<QList<CustomFieldDef>> CustomFieldService::load(BusinessType type)
{
    QList<CustomFieldDef> defs;
    try {
        const Rows rows = co_await Db::from(QStringLiteral("business_type_field_defs"))
                              .select(QStringLiteral("*"))
                              .eq(QStringLiteral("business_type"), kBusinessTypes().value(type).dbKey)
                              .eq(QStringLiteral("is_active"), true)
                              .order(QStringLiteral("sort_order"));
        for (const Row& row : rows)
            defs.append(CustomFieldDef::fromRow(row));
    } catch (...) {
        // Drops rows already converted, so a failure gives an empty list, never a partial one.
        defs.clear();
    }
    // Reached after a failure too, so the previous type's fields do not linger.
    notifier().set(defs);
    co_return defs;
}
