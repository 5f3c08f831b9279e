#pragma once

#include "ground/row.h"
#include "l10n/app_language.h"

#include <QString>
#include <QStringList>

// One extra item field of a business type, as defined in business_type_field_defs.
class CustomFieldDef {
public:
    QString fieldKey;
    QString labelEn;
    QString labelMy;
    QString fieldType = QStringLiteral("text"); // "text", "number", "date" or "select"
    QStringList options;
    bool isRequired = false;

    // Reads a definition row. Missing or null texts are empty (the type is "text"), missing or
    // null options are none, and only the bool true makes the field required.
    static CustomFieldDef fromRow(const Row& row);

    // The Myanmar label in Myanmar when it is not blank, else the English label.
    QString label(AppLanguage language) const;
    // The label in the app's current language.
    QString label() const;

    bool operator==(const CustomFieldDef& other) const = default;
};
