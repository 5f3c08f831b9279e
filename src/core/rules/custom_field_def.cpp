#include "core/rules/custom_field_def.h"

#include "ground/row_value.h"

#include <QJsonArray>
#include <QJsonValue>

CustomFieldDef CustomFieldDef::fromRow(const Row& row)
{
    CustomFieldDef def;
    def.fieldKey = RowValue::text(row.value(QStringLiteral("field_key")));
    def.labelEn = RowValue::text(row.value(QStringLiteral("label_en")));
    def.labelMy = RowValue::text(row.value(QStringLiteral("label_my")));
    const QJsonValue type = row.value(QStringLiteral("field_type"));
    def.fieldType = type.isNull() || type.isUndefined() ? QStringLiteral("text") : RowValue::text(type);
    for (const QJsonValue option : row.value(QStringLiteral("options")).toArray())
        def.options.append(RowValue::text(option));
    def.isRequired = row.value(QStringLiteral("is_required")).isBool() && row.value(QStringLiteral("is_required")).toBool();
    return def;
}

QString CustomFieldDef::label(AppLanguage language) const
{
    if (language == AppLanguage::my && !labelMy.trimmed().isEmpty())
        return labelMy;
    return labelEn;
}

QString CustomFieldDef::label() const { return label(appLanguageNotifier().value()); }
