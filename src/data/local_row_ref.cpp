/*
 * Writes a row reference as a JSON object under the two keys fromJson reads, so both must change
 * together.
 */
#include "data/local_row_ref.h"

#include "ground/row_value.h"

QJsonObject LocalRowRef::toJson() const { return QJsonObject{{QStringLiteral("table"), table}, {QStringLiteral("pk"), pk}}; }

LocalRowRef LocalRowRef::fromJson(const QJsonObject& map)
{
    return LocalRowRef{RowValue::text(map.value(QStringLiteral("table"))), RowValue::text(map.value(QStringLiteral("pk")))};
}
