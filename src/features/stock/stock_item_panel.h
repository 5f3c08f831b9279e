#pragma once

#include "core/rules/custom_field_def.h"
#include "ground/row.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QPushButton;

// The unfolded part of an item's card: the prices (the buy price and the profit only for a member
// who may see cost prices), the supplier, the eight action buttons in four rows, Delete, the note and the custom
// field values. A button hands its key to onAction: "edit", "photo", "adjust", "priceHistory",
// "stockIn", "stockOut", "restock", "printLabel", "delete". Compact (a narrow window) makes
// the buttons' text smaller and drops their icons, so the Myanmar labels fit two to a row.
class StockItemPanel : public QWidget {
    Q_OBJECT
public:
    StockItemPanel(const Row& item, bool canSeeCost, const QHash<QString, QString>& supplierNames,
                   const QList<CustomFieldDef>& defs, std::function<void(const QString&)> onAction,
                   bool compact = false, QWidget* parent = nullptr);

    QPushButton* button(const QString& key) const;
    static const QStringList& actionKeys();
};
