#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// An item as the item form hands it to OfflineWrites::createItem. Texts are already trimmed and
// converted; none (or empty) is stored as null.
struct NewItem {
    QString name;  // column "name_mm"
    std::optional<QString> brand;
    std::optional<QString> barcode;
    std::optional<QString> category;
    std::optional<QString> subCategory;
    std::optional<QString> unit;
    std::optional<QString> note;
    double purchasePrice = 0;
    double salePrice = 0;
    int alertQty = 0;
    int openingQty = 0;
    QJsonValue supplierId = QJsonValue(QJsonValue::Null);  // passed on unchanged
    std::optional<double> wholesalePrice;
    std::optional<double> wholesalePercent;
    std::optional<QDate> expiryDate;
    QJsonObject customFields;
};
