#pragma once

#include "ground/row.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One line to add to the restock list: a name, optionally tied to an item and a supplier.
struct RestockLine {
    QString name;
    std::optional<QString> itemId;
    std::optional<double> qty;
    std::optional<QString> note;
    std::optional<QString> category;
    std::optional<QString> subCategory;
    QJsonValue supplierId = QJsonValue(QJsonValue::Null);  // possibly device-made

    // The line's object in "p_rows": "id", "item_id" (when present), "name", "qty" (when
    // present), "note", "category" and "sub_category" (each only when present and not empty),
    // "supplier_id" (the resolved supplier, when present).
    QJsonObject _toPayload(const QString& id, const std::optional<QString>& supplier) const;
    // The local restock_items row (not stamped): every column present, none as null.
    Row _localRow(const QString& id, const std::optional<QString>& supplier, const QString& createdAt) const;
};
