#pragma once

#include "core/rules/custom_field_def.h"
#include "l10n/tx.h"
#include "shop/catalogue/item_form_result.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The item form's rules, apart from its widgets: the checks of a save in their order, the result
// built from the fields, the custom fields collected, the wholesale preview and the fields'
// starting texts.
class ItemFormRules {
public:
    // The form's input as typed and chosen.
    struct Fields {
        bool isEdit = false;
        bool showBuyPrice = true;
        QString name, brand, barcode, buy, sell, wholesalePrice, wholesalePercent, stock, alert, note, unit;
        QString packUnit, packSize, packPrice, packBarcode;
        std::optional<QString> category;
        std::optional<QString> subCategory;
        QJsonValue supplierId = QJsonValue(QJsonValue::Null);
        std::optional<QDate> expiryDate;
        std::optional<QString> photo;
        QList<CustomFieldDef> customDefs;
        QJsonObject customValues;  // the raw value of every field (text fields' texts included)
    };

    // The message of the first check that fails, or none when the fields can be saved.
    static std::optional<Tx> check(const Fields& fields);
    // The result of fields that passed the checks.
    static ItemFormResult result(const Fields& fields);

    // Custom values by key in definition order: trimmed texts, numbers for "number" fields
    // (typed digits normalised; unreadable text gives 0); blank values leave their key out.
    static QJsonObject collectCustomFields(const QList<CustomFieldDef>& defs, const QJsonObject& values);
    // The first required definition without a collected value.
    static std::optional<CustomFieldDef> missingRequired(const QList<CustomFieldDef>& defs, const QJsonObject& collected);

    // The preview under the wholesale fields: nothing while the sell price is not above 0; a
    // warning for a percent outside 0..100; else the price wholesale buyers pay and, when both
    // wholesale fields are blank, the line naming the shop's default percent.
    struct Preview {
        bool shown = false;
        bool warning = false;
        Tx line;
        std::optional<Tx> defaultLine;
    };
    static Preview wholesalePreview(const QString& sell, const QString& wholesalePrice, const QString& percent,
                                    double shopDefaultPercent);

    // None for blank text, else the text read leniently.
    static std::optional<double> blankOrNum(const QString& text);
    // The pieces-per-pack text rounded (halves away from zero); none when blank.
    static std::optional<qint64> roundedPackSize(const QString& text);

    // Starting texts of the numeric fields when editing.
    static QString plainNumber(const QJsonValue& value);
    static QString packSizeText(const QJsonValue& value);
};
