/*
 * Builds, from plain arguments, the JSON parameters for the backend and the rows for the local
 * copy when stock is received, adjusted or counted and when an item is created. Nothing is read or
 * stored here: ids, times and the resolved supplier come from the caller, so one write can use the
 * same values in both forms. Movement rows start from one shared helper, and each kind then adds
 * its own price keys. Absent optional values become explicit JSON nulls, except in the item patch,
 * which leaves out what is not to change.
 */
#include "data/stock_write_rows.h"

#include "ground/f.h"
#include "ground/row_value.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Null keeps the key in the object when there is no value. An empty string counts as a value and
// stays an empty string.
QJsonValue orNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// The keys every movement row of these writes carries.
Row movement(const QString& id, const QString& itemId, bool in, const QString& reason, double qty,
             const QJsonValue& note, const QString& at)
{
    // The sign of a movement lives only in the direction, so qty has to arrive as a non-negative
    // amount. Price keys are left to the callers, because unit_price holds a different price
    // depending on the kind of movement.
    return Row{{"id", id},
               {"item_id", itemId},
               {"direction", in ? QStringLiteral("IN") : QStringLiteral("OUT")},
               {"reason", reason},
               {"qty", qty},
               {"note", note},
               {"moved_at", at},
               {"created_at", at},
               {"is_reversed", false}};
}

// The expiry date as "yyyy-MM-dd", or null.
QJsonValue expiryText(const NewItem& item)
{
    return item.expiryDate ? QJsonValue(F::date(*item.expiryDate)) : QJsonValue(QJsonValue::Null);
}

// Sets the four price keys to 0, replacing values already there, so an adjustment row carries them
// as numbers and not as missing keys.
void zeroPrices(Row& row)
{
    for (const char* key : {"cost_price", "unit_price", "line_total", "profit_amount"})
        row.insert(QLatin1String(key), 0);
}

// Target and difference are JSON values so that either can be null; the two callers below each
// fill one and null the other.
QJsonObject adjustParams(const QString& itemId, const QJsonValue& target, const QJsonValue& diff, const QString& note,
                         const QString& at)
{
    return QJsonObject{{"p_item_id_text", itemId}, {"p_target_qty", target}, {"p_diff", diff}, {"p_note", note},
                       {"p_moved_at", at}};
}

}  // namespace

Row StockWriteRows::stockInMovement(const QString& id, const QString& itemId, int qty, double unitCost,
                                    const QString& paymentType, const std::optional<QString>& supplier,
                                    const QString& note, const QString& at)
{
    Row row = movement(id, itemId, true, QStringLiteral("PURCHASE"), qty, note, at);
    // A receipt uses the unit cost for both prices, unlike openingMovement, where unit_price is
    // the sale price. Four pieces at 2.5 give a line_total of 10.
    row.insert(QStringLiteral("unit_price"), unitCost);
    row.insert(QStringLiteral("cost_price"), unitCost);
    row.insert(QStringLiteral("line_total"), qty * unitCost);
    row.insert(QStringLiteral("payment_type"), paymentType);
    row.insert(QStringLiteral("supplier_id"), orNull(supplier));
    return row;
}

QJsonObject StockWriteRows::stockInParams(const std::optional<QString>& itemId, int qty, double unitCost,
                                          const QString& paymentType, const std::optional<QString>& supplier,
                                          const QString& note, bool updateSellPrice, double newSellPrice,
                                          const QString& at)
{
    // The new sale price is filled in even when updateSellPrice is false, so the price alone does
    // not show that a change was asked for.
    return QJsonObject{{"p_item_id_text", orNull(itemId)},
                       {"p_qty", qty},
                       {"p_price", unitCost},
                       {"p_payment_type", paymentType},
                       {"p_supplier_id_text", orNull(supplier)},
                       {"p_note", note},
                       {"p_update_sell_price", updateSellPrice},
                       {"p_new_sell_price", newSellPrice},
                       {"p_moved_at", at}};
}

QJsonObject StockWriteRows::stockInItemPatch(double unitCost, const std::optional<QString>& supplier,
                                             bool updateSellPrice, double newSellPrice)
{
    // Stays empty when the cost is 0, no supplier is given and no new sale price applies, so a
    // caller can get a patch without keys.
    QJsonObject patch;
    if (unitCost > 0)
        patch.insert(QStringLiteral("purchase_price"), unitCost);
    if (supplier)
        patch.insert(QStringLiteral("supplier_id"), *supplier);
    // The flag alone is not enough: with a new price of 0, sale_price is still left out.
    if (updateSellPrice && newSellPrice > 0)
        patch.insert(QStringLiteral("sale_price"), newSellPrice);
    return patch;
}

Row StockWriteRows::adjustmentMovement(const QString& id, const QString& itemId, double diff, const QString& note,
                                       const QString& at)
{
    // A diff of -3 becomes an "OUT" row with qty 3. Zero is not filtered out here and gives an
    // "OUT" row with qty 0.
    Row row = movement(id, itemId, diff > 0, QStringLiteral("ADJUSTMENT"), std::abs(diff), note, at);
    zeroPrices(row);
    return row;
}

QJsonObject StockWriteRows::adjustOnlineParams(const QString& itemId, int target, const QString& note, const QString& at)
{
    return adjustParams(itemId, target, QJsonValue::Null, note, at);
}

// The difference keeps its sign here, unlike in the movement row: -3 is sent as -3.
QJsonObject StockWriteRows::adjustQueuedParams(const QString& itemId, double diff, const QString& note, const QString& at)
{
    return adjustParams(itemId, QJsonValue::Null, diff, note, at);
}

double StockWriteRows::stockTakePieces(double diff)
{
    // The size is rounded first and the sign put back afterwards: -2.5 becomes 3, then -3.
    const double pieces = std::round(std::abs(diff));  // std::round takes halves away from zero
    // Zero is handled before the sign, so -0.4 gives a plain 0.0 and not a negative zero.
    return pieces == 0 ? 0.0 : (diff < 0 ? -pieces : pieces);
}

QJsonObject StockWriteRows::stockTakeParams(const QString& stockTakeId, const QString& startedAt, const QString& note,
                                            const QList<StockTakeLine>& lines, const QString& countedAt)
{
    // Lines keep the order given and are neither merged nor rounded; an empty list still sends an
    // empty array.
    QJsonArray payload;
    for (const StockTakeLine& line : lines)
        payload.append(line.toPayload());
    return QJsonObject{{"p_stock_take_id", stockTakeId}, {"p_started_at", startedAt}, {"p_note", note},
                       {"p_lines", payload}, {"p_counted_at", countedAt}};
}

Row StockWriteRows::stockTakeLineRow(const QString& id, const QString& stockTakeId, const StockTakeLine& line,
                                     const std::optional<QString>& movementId, const QString& at)
{
    // The stored diff is unrounded and can differ from the pieces moved: 7.6 counted against 10
    // stores about -2.4, while stockTakePieces gives -2. Without a movement id the link is null.
    return Row{{"id", id},
               {"stock_take_id", stockTakeId},
               {"item_id", line.itemId},
               {"system_qty", line.systemQty},
               {"counted_qty", line.countedQty},
               {"diff", line.diff()},
               {"stock_movement_id", orNull(movementId)},
               {"created_at", at}};
}

Row StockWriteRows::stockTakeRow(const QString& stockTakeId, const QString& startedAt, const QString& completedAt,
                                 const QString& note, int counted, int adjusted)
{
    // The row is dated by the completion of the count, not its start. Both line totals are taken
    // as passed, not worked out here.
    return Row{{"id", stockTakeId},         {"started_at", startedAt},       {"completed_at", completedAt},
               {"note", note},              {"lines_counted", counted},      {"lines_adjusted", adjusted},
               {"created_at", completedAt}};
}

QJsonObject StockWriteRows::createItemParams(const QString& id, const NewItem& item, const QString& at)
{
    // The supplier id is held as a JSON value, so it is turned into text for this parameter, and
    // empty text is sent as null.
    const QString supplier = RowValue::text(item.supplierId);
    return QJsonObject{{"p_id", id},
                       {"p_name_mm", item.name},
                       {"p_brand", orNull(item.brand)},
                       {"p_barcode", orNull(item.barcode)},
                       {"p_category", orNull(item.category)},
                       {"p_sub_category", orNull(item.subCategory)},
                       {"p_purchase_price", item.purchasePrice},
                       {"p_sale_price", item.salePrice},
                       {"p_alert_qty", item.alertQty},
                       {"p_note", orNull(item.note)},
                       {"p_supplier_id_text", supplier.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(supplier)},
                       {"p_opening_qty", item.openingQty},
                       {"p_created_at", at},
                       {"p_model", QJsonValue::Null},
                       {"p_custom_fields", item.customFields},
                       {"p_wholesale_price", orNull(item.wholesalePrice)},
                       {"p_wholesale_percent", orNull(item.wholesalePercent)},
                       {"p_unit", orNull(item.unit)},
                       {"p_expiry_date", expiryText(item)}};
}

Row StockWriteRows::itemRow(const QString& id, const NewItem& item, const QString& at)
{
    // Holds the same item fields as createItemParams, so a change to one usually needs the other.
    // The opening quantity is absent because it is recorded by openingMovement. An undefined
    // supplier is replaced by null, since inserting an undefined value into a QJsonObject drops
    // the key; other supplier values keep their JSON type.
    return Row{{"id", id},
               {"name_mm", item.name},
               {"brand", orNull(item.brand)},
               {"barcode", orNull(item.barcode)},
               {"category", orNull(item.category)},
               {"sub_category", orNull(item.subCategory)},
               {"purchase_price", item.purchasePrice},
               {"sale_price", item.salePrice},
               {"wholesale_price", orNull(item.wholesalePrice)},
               {"wholesale_percent", orNull(item.wholesalePercent)},
               {"unit", orNull(item.unit)},
               {"expiry_date", expiryText(item)},
               {"alert_qty", item.alertQty},
               {"note", orNull(item.note)},
               {"supplier_id", item.supplierId.isUndefined() ? QJsonValue(QJsonValue::Null) : item.supplierId},
               {"model", QJsonValue::Null},
               {"custom_fields", item.customFields},
               {"is_deleted", false},
               {"is_active", true},
               {"created_at", at}};
}

Row StockWriteRows::openingMovement(const QString& id, const QString& itemId, const NewItem& item, const QString& at)
{
    // The id is the movement's own, while itemId must match the new item's row.
    Row row = movement(id, itemId, true, QStringLiteral("PURCHASE"), item.openingQty, QStringLiteral("Opening stock"), at);
    row.insert(QStringLiteral("cost_price"), item.purchasePrice);
    row.insert(QStringLiteral("unit_price"), item.salePrice);
    // Opening stock is valued at cost although unit_price is the sale price: 10 pieces bought at 3
    // and sold at 5 give a line_total of 30.
    row.insert(QStringLiteral("line_total"), item.openingQty * item.purchasePrice);
    row.insert(QStringLiteral("profit_amount"), 0);
    return row;
}
