#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// What the item form hands back when the member saves: the checked input of one item. Texts are
// trimmed (and free text converted from Zawgyi); none stands for a blank field.
struct ItemFormResult {
    QString nameMm;
    std::optional<QString> brand;
    std::optional<QString> barcode;
    QString category;
    std::optional<QString> subCategory;
    QJsonValue supplierId = QJsonValue(QJsonValue::Null);  // as it came from the supplier row
    double purchasePrice = 0;
    double salePrice = 0;
    double alertQty = 0;  // callers round it
    std::optional<double> wholesalePrice;
    std::optional<double> wholesalePercent;
    std::optional<QString> unit;
    std::optional<QDate> expiryDate;
    std::optional<QString> packUnit;
    std::optional<int> packSize;  // 2 or more when the item is sold by the pack
    std::optional<double> packSalePrice;
    std::optional<QString> packBarcode;
    int currentQty = 0;  // the opening stock; always 0 when editing
    std::optional<QString> note;
    QJsonObject customFields;
    std::optional<QString> photo;  // the picked image file
};
