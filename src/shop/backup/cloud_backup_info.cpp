/*
 * Turns one listed backup row into typed fields, with a fallback for each of label, date and
 * counts, so an incomplete row still gives an entry.
 */
#include "shop/backup/cloud_backup_info.h"

#include <cmath>

CloudBackupInfo CloudBackupInfo::fromRow(const Row& row)
{
    CloudBackupInfo info;
    info.id = row.value(QLatin1String("id"));
    const QJsonValue label = row.value(QLatin1String("label"));
    info.label = label.isNull() || label.isUndefined()
                     ? QStringLiteral("Backup")
                     : (label.isString() ? label.toString() : label.toVariant().toString());
    const QDateTime created = QDateTime::fromString(row.value(QLatin1String("created_at")).toString(), Qt::ISODateWithMs);
    info.createdAt = created.isValid() ? created : QDateTime::currentDateTime();
    // A count may come as a number or as text: 12.9 and "12.9" both give 12, and text that is no
    // number gives 0.
    const auto count = [&row](const char* key) {
        const QJsonValue v = row.value(QLatin1String(key));
        const double n = v.isString() ? v.toString().toDouble() : v.toDouble();
        return std::isfinite(n) ? int(std::trunc(n)) : 0;
    };
    info.itemCount = count("item_count");
    info.customerCount = count("customer_count");
    info.movementCount = count("movement_count");
    return info;
}
