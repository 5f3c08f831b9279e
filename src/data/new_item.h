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
    qint64 alertQty = 0;    // whole pieces; wider than the backend's 4-byte column, which refuses what does not fit
    qint64 openingQty = 0;
    QJsonValue supplierId = QJsonValue(QJsonValue::Null);  // passed on unchanged
    std::optional<double> wholesalePrice;
    std::optional<double> wholesalePercent;
    std::optional<QDate> expiryDate;
    QJsonObject customFields;
};
