#include "dev_stock_rpcs.h"

#include "dev_offline_writes.h"

#include "dev_backend.h"
#include "dev_catalogue.h"
#include "dev_numbers.h"
#include "dev_offline_writes.h"
#include "dev_rpc_args.h"
#include "dev_stock_balances.h"
#include "dev_stock_counts.h"
#include "dev_store.h"

#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace {

using A = DevRpcArgs;

const QString kItems = QStringLiteral("items");
const QString kMovements = QStringLiteral("stock_movements");
const QString kSuppliers = QStringLiteral("suppliers");

// The item a function names; refuses when the shop has no such item.
QJsonObject requireItem(RpcContext& ctx, const QString& fn, const QJsonValue& ref)
{
    const QString id = A::text(ref);
    if (id.isEmpty())
        A::refuse(ctx, "ITEM_NOT_FOUND", QStringLiteral("%1 needs an item").arg(fn));
    const DevTable& items = *DevCatalogue::find(kItems);
    DevStore::coerce(items, *items.column(QStringLiteral("id")), id);  // refuses text that is no UUID
    const auto item = ctx.row(kItems, id);
    if (!item)
        A::refuse(ctx, "ITEM_NOT_FOUND", QStringLiteral("no item with id %1").arg(id));
    return *item;
}

// A number argument that is an amount or a quantity: within ±10^15 (see DevNumbers).
std::optional<double> amountArg(const RpcContext& ctx, const QJsonObject& a, const char* key)
{
    const std::optional<double> v = A::number(ctx, a, QLatin1String(key));
    if (v)
        DevNumbers::amount(*v, QLatin1String(key));
    return v;
}

QJsonValue supplierRef(RpcContext& ctx, const QJsonValue& ref)
{
    return A::identityKeyOrNull(ctx, kSuppliers, ref);
}

// Inserts one movement row with the common keys; the caller's keys complete it.
QJsonObject insertMovement(RpcContext& ctx, const QString& itemId, bool in, const QString& reason, double qty,
                           const QJsonValue& note, const QJsonValue& movedAt, QJsonObject more)
{
    more.insert(QStringLiteral("item_id"), itemId);
    more.insert(QStringLiteral("direction"), in ? QStringLiteral("IN") : QStringLiteral("OUT"));
    more.insert(QStringLiteral("reason"), reason);
    more.insert(QStringLiteral("qty"), qty);
    more.insert(QStringLiteral("note"), note);
    more.insert(QStringLiteral("moved_at"), movedAt);
    more.insert(QStringLiteral("is_reversed"), false);
    more.insert(QStringLiteral("created_by"), ctx.userId().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ctx.userId()));
    const QJsonObject stored = ctx.insertRow(kMovements, more);
    // A movement dated at or before a count already recorded was seen by that count.
    DevStockCounts::afterMovement(ctx, itemId, stored.value(QStringLiteral("moved_at")).toString());
    return stored;
}

QJsonObject zeroPrices()
{
    return {{"cost_price", 0}, {"unit_price", 0}, {"line_total", 0}, {"profit_amount", 0}};
}

// What a real backend's trigger on items does: a row of item_price_history whenever sale_price
// changes, with the old and the new price and where the change came from.
void recordSalePriceChange(RpcContext& ctx, const QJsonObject& item, const QJsonObject& patch, const QString& source)
{
    if (!patch.contains(QStringLiteral("sale_price")))
        return;
    const QJsonValue oldValue = item.value(QStringLiteral("sale_price"));
    const QJsonValue newValue = patch.value(QStringLiteral("sale_price"));
    const bool hadOld = !oldValue.isNull() && !oldValue.isUndefined();
    if (hadOld && !newValue.isNull() && oldValue.toDouble() == newValue.toDouble())
        return;
    if (!hadOld && newValue.isNull())
        return;
    ctx.insertRow(QStringLiteral("item_price_history"),
                  QJsonObject{{"item_id", item.value(QStringLiteral("id"))},
                              {"old_price", hadOld ? QJsonValue(oldValue.toDouble()) : QJsonValue(QJsonValue::Null)},
                              {"new_price", newValue.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(newValue.toDouble())},
                              {"source", source},
                              {"changed_at", A::timeOrNow(QJsonObject{}, QStringLiteral("changed_at"))}});
}

QJsonValue stockIn(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonObject item = requireItem(ctx, QStringLiteral("stock_in_v2"), a.value(QStringLiteral("p_item_id_text")));
    const QString itemId = item.value(QStringLiteral("id")).toString();
    const double qty = amountArg(ctx, a, "p_qty").value_or(0);
    if (!(qty > 0))
        A::refuse(ctx, "INVALID_AMOUNT", QStringLiteral("the received quantity must be greater than 0"));
    const double price = amountArg(ctx, a, "p_price").value_or(0);
    if (price < 0)
        A::refuse(ctx, "INVALID_AMOUNT", QStringLiteral("the unit cost cannot be below 0"));
    QString payment = A::text(a, QStringLiteral("p_payment_type")).toUpper();
    if (payment.isEmpty())
        payment = QStringLiteral("CASH");
    const QJsonValue supplier = supplierRef(ctx, a.value(QStringLiteral("p_supplier_id_text")));
    const bool supplierKnown = !supplier.isNull() && ctx.row(kSuppliers, QString::number(supplier.toInteger()));
    if (!A::text(a, QStringLiteral("p_supplier_id_text")).isEmpty() && !supplierKnown)
        A::refuse(ctx, "SUPPLIER_NOT_FOUND",
                  QStringLiteral("no supplier with id %1").arg(A::text(a, QStringLiteral("p_supplier_id_text"))));

    const double lineTotal = DevNumbers::amount(qty * price, QStringLiteral("the line total"));
    const QJsonObject movement = insertMovement(
        ctx, itemId, true, QStringLiteral("PURCHASE"), qty, A::textOrNull(a, QStringLiteral("p_note")),
        A::timeOrNow(a, QStringLiteral("p_moved_at")),
        {{"unit_price", price}, {"cost_price", price}, {"line_total", lineTotal}, {"payment_type", payment},
         {"purchase_payment_type", payment}, {"supplier_id", supplier}});

    QJsonObject itemPatch;
    if (price > 0)
        itemPatch.insert(QStringLiteral("purchase_price"), price);
    if (!supplier.isNull())
        itemPatch.insert(QStringLiteral("supplier_id"), supplier);
    const double newSell = amountArg(ctx, a, "p_new_sell_price").value_or(0);
    if (A::flag(a, QStringLiteral("p_update_sell_price")) && newSell > 0)
        itemPatch.insert(QStringLiteral("sale_price"), newSell);
    if (!itemPatch.isEmpty()) {
        recordSalePriceChange(ctx, item, itemPatch, QStringLiteral("stock_in"));
        ctx.updateRow(kItems, itemId, itemPatch);
    }

    if (payment == u"CREDIT" && !supplier.isNull()) {
        const QString key = QString::number(supplier.toInteger());
        if (const auto row = ctx.row(kSuppliers, key)) {
            const double debt = row->value(QStringLiteral("debt")).toDouble();
            ctx.updateRow(kSuppliers, key, {{"debt", DevNumbers::amount(debt + lineTotal, QStringLiteral("the debt"))}});
        }
    }
    return QJsonObject{{"movement_id", movement.value(QStringLiteral("id"))}, {"qty", DevStockRpcs::onHand(ctx, itemId)}};
}

QJsonValue adjustStock(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonObject item = requireItem(ctx, QStringLiteral("adjust_stock_v2"), a.value(QStringLiteral("p_item_id_text")));
    const QString itemId = item.value(QStringLiteral("id")).toString();
    const auto target = amountArg(ctx, a, "p_target_qty");
    const auto givenDiff = amountArg(ctx, a, "p_diff");
    const double before = DevStockRpcs::onHand(ctx, itemId);
    double diff = 0;
    if (target) {
        if (*target < 0)
            A::refuse(ctx, "INVALID_AMOUNT", QStringLiteral("the target quantity cannot be below 0"));
        diff = *target - before;
    } else if (givenDiff) {
        diff = *givenDiff;
    } else {
        ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("adjust_stock_v2 needs p_target_qty or p_diff"));
    }
    QJsonValue movementId = QJsonValue::Null;
    if (diff != 0) {
        const QJsonObject m = insertMovement(ctx, itemId, diff > 0, QStringLiteral("ADJUSTMENT"), std::abs(diff),
                                             A::textOrNull(a, QStringLiteral("p_note")),
                                             A::timeOrNow(a, QStringLiteral("p_moved_at")), zeroPrices());
        movementId = m.value(QStringLiteral("id"));
    }
    return QJsonObject{{"movement_id", movementId}, {"diff", diff}, {"qty", before + diff}};
}

// Records a count. With p_counted_at (the device's time of the count), each line's count stands
// as of that time: DevStockCounts works out its adjustment from the movements dated at or before
// it, and movements dated after it keep their effect, whichever reaches the backend first. A
// call without it counts as before: against everything on hand when it arrives, and later
// movements are not checked against it. A line's "system_qty", the quantity the device showed,
// is kept as the line's seen_qty.
QJsonValue applyStockTake(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QString takeId = A::text(a, QStringLiteral("p_stock_take_id"));
    if (takeId.isEmpty())
        ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_stock_take_id is required"));
    const QJsonValue linesValue = a.value(QStringLiteral("p_lines"));
    if (!linesValue.isArray() && !linesValue.isNull() && !linesValue.isUndefined())
        ctx.refuse(400, QStringLiteral("22023"), QStringLiteral("p_lines must be an array"));
    const QString countedText = A::text(a, QStringLiteral("p_counted_at"));
    std::optional<qint64> countedMicros;
    if (!countedText.isEmpty()) {
        countedMicros = DevTime::parse(countedText);
        if (!countedMicros)
            ctx.refuse(400, QStringLiteral("22007"),
                       QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"").arg(countedText));
    }

    struct Line {
        QString itemId;
        double counted = 0;
        QJsonValue seen;
    };
    QList<Line> lines;
    for (const QJsonValue& v : linesValue.toArray()) {
        const QJsonObject o = v.toObject();
        Line l;
        l.itemId = requireItem(ctx, QStringLiteral("apply_stock_take_v1"), o.value(QStringLiteral("item_id")))
                       .value(QStringLiteral("id"))
                       .toString();
        l.counted = DevNumbers::amount(A::number(ctx, o, QStringLiteral("counted_qty")).value_or(0), QStringLiteral("counted_qty"));
        if (l.counted < 0)
            A::refuse(ctx, "INVALID_QTY", QStringLiteral("a counted quantity cannot be below 0"));
        const std::optional<double> seen = A::number(ctx, o, QStringLiteral("system_qty"));
        l.seen = seen ? QJsonValue(DevNumbers::amount(*seen, QStringLiteral("system_qty"))) : QJsonValue(QJsonValue::Null);
        lines << l;
    }

    const QJsonValue completedAt = DevTime::format(DevTime::nowMicros());
    const QJsonValue note = A::textOrNull(a, QStringLiteral("p_note"));
    ctx.insertRow(QStringLiteral("stock_takes"),
                  {{"id", takeId},
                   {"started_at", A::timeOrNow(a, QStringLiteral("p_started_at"))},
                   {"completed_at", completedAt},
                   {"note", note},
                   {"lines_counted", lines.size()},
                   {"lines_adjusted", 0},
                   {"created_by", ctx.userId().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ctx.userId())},
                   {"created_at", completedAt}});
    // An item counted twice continues from its first count: the later line saw the earlier one.
    // The lines of later counts of the same items that a settling changed move their takes'
    // lines_adjusted; this take's own are counted once at the end.
    QHash<QString, int> othersAdjusted;
    for (const Line& l : lines) {
        QJsonObject line{{"stock_take_id", takeId},
                         {"item_id", l.itemId},
                         {"counted_qty", l.counted},
                         {"seen_qty", l.seen},
                         {"stock_movement_id", QJsonValue::Null},
                         {"created_at", completedAt}};
        if (countedMicros) {
            line.insert(QStringLiteral("counted_at"), DevTime::format(*countedMicros));
            ctx.insertRow(QStringLiteral("stock_take_lines"), line);
            const QHash<QString, int> changes = DevStockCounts::settleFrom(ctx, l.itemId, *countedMicros);
            for (auto it = changes.begin(); it != changes.end(); ++it)
                if (it.key() != takeId)
                    othersAdjusted[it.key()] += it.value();
            continue;
        }
        const double system = DevStockRpcs::onHand(ctx, l.itemId);
        const double diff = l.counted - system;
        const double move = (diff < 0 ? -1 : 1) * std::round(std::abs(diff));
        if (move != 0)
            line.insert(QStringLiteral("stock_movement_id"),
                        insertMovement(ctx, l.itemId, move > 0, QStringLiteral("ADJUSTMENT"), std::abs(move),
                                       QStringLiteral("Stock take"), completedAt, zeroPrices())
                            .value(QStringLiteral("id")));
        line.insert(QStringLiteral("system_qty"), system);
        line.insert(QStringLiteral("diff"), diff);
        ctx.insertRow(QStringLiteral("stock_take_lines"), line);
    }
    DevStockCounts::addAdjusted(ctx, othersAdjusted);
    const int adjusted = DevStockCounts::recountAdjusted(ctx, takeId);
    return QJsonObject{{"stock_take_id", takeId}, {"lines_counted", lines.size()}, {"lines_adjusted", adjusted}};
}

// A barcode held only by deleted items is free: the deleted items give it up (barcode null) in
// the same transaction that gives it to a live item, before the unique check on (shop, barcode)
// sees it. A live item holding it still makes the write fail as a duplicate.
void freeBarcodeOfDeletedItems(RpcContext& ctx, const QJsonValue& barcode, const QString& keepId)
{
    if (!barcode.isString() || barcode.toString().isEmpty())
        return;
    const DevTable& items = *DevCatalogue::find(kItems);
    const auto held = ctx.store().query(
        QStringLiteral("SELECT pk, json_extract(doc, '$.is_deleted') FROM %1 WHERE shop_id = ? "
                       "AND json_extract(doc, '$.barcode') = ?")
            .arg(DevStore::sqlTable(items)),
        {ctx.shopId(), barcode.toString()});
    for (const auto& hit : held) {
        const QString key = hit.value(0).toString();
        const QString deleted = hit.value(1).toString().toLower();
        if (key != keepId && (deleted == u"1" || deleted == u"true"))
            ctx.updateRow(kItems, key, {{"barcode", QJsonValue::Null}});
    }
}

QJsonValue createItem(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QString name = A::text(a, QStringLiteral("p_name_mm"));
    if (name.isEmpty())
        ctx.refuse(400, QStringLiteral("P0001"), QStringLiteral("An item needs a name"));
    // The quantities are 4-byte integer parameters: a value that does not fit is refused as the
    // database refuses the cast, before anything is written.
    for (const char* key : {"p_alert_qty", "p_opening_qty"}) {
        const std::optional<double> qty = A::number(ctx, a, QLatin1String(key));
        if (qty && (*qty < -2147483648.0 || *qty > 2147483647.0))
            ctx.refuse(400, QStringLiteral("22003"),
                       QStringLiteral("value \"%1\" is out of range for type integer").arg(qint64(*qty)));
    }
    const QJsonValue created = A::timeOrNow(a, QStringLiteral("p_created_at"));
    const double purchase = amountArg(ctx, a, "p_purchase_price").value_or(0);
    const double sale = amountArg(ctx, a, "p_sale_price").value_or(0);
    const double opening = amountArg(ctx, a, "p_opening_qty").value_or(0);
    // The opening stock is a purchase: its total is bounded as a stock-in's, before anything is written.
    if (opening > 0)
        DevNumbers::amount(opening * purchase, QStringLiteral("the opening stock's total"));
    QJsonValue custom = a.value(QStringLiteral("p_custom_fields"));
    if (!custom.isObject())
        custom = QJsonObject{};
    auto nullable = [&a](const char* key) { return A::valueOrNull(a, QLatin1String(key)); };
    QJsonObject row{{"name_mm", name},
                    {"brand", A::textOrNull(a, QStringLiteral("p_brand"))},
                    {"barcode", A::textOrNull(a, QStringLiteral("p_barcode"))},
                    {"category", A::textOrNull(a, QStringLiteral("p_category"))},
                    {"sub_category", A::textOrNull(a, QStringLiteral("p_sub_category"))},
                    {"purchase_price", purchase},
                    {"sale_price", sale},
                    {"wholesale_price", nullable("p_wholesale_price")},
                    {"wholesale_percent", nullable("p_wholesale_percent")},
                    {"unit", A::textOrNull(a, QStringLiteral("p_unit"))},
                    {"expiry_date", A::textOrNull(a, QStringLiteral("p_expiry_date"))},
                    {"alert_qty", nullable("p_alert_qty")},
                    {"note", A::textOrNull(a, QStringLiteral("p_note"))},
                    {"supplier_id", supplierRef(ctx, a.value(QStringLiteral("p_supplier_id_text")))},
                    {"model", nullable("p_model")},
                    {"custom_fields", custom},
                    {"is_deleted", false},
                    {"is_active", true},
                    {"created_at", created}};
    const QString id = A::text(a, QStringLiteral("p_id"));
    if (!id.isEmpty())
        row.insert(QStringLiteral("id"), id);
    freeBarcodeOfDeletedItems(ctx, row.value(QStringLiteral("barcode")), id);
    const QJsonObject stored = ctx.insertRow(kItems, row);
    if (opening > 0) {
        insertMovement(ctx, stored.value(QStringLiteral("id")).toString(), true, QStringLiteral("PURCHASE"), opening,
                       QStringLiteral("Opening stock"), created,
                       {{"cost_price", purchase}, {"unit_price", sale}, {"line_total", opening * purchase},
                        {"profit_amount", 0}});
    }
    return stored;
}

QJsonValue updateItem(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QJsonObject item = requireItem(ctx, QStringLiteral("update_item_v1"), a.value(QStringLiteral("p_id")));
    QJsonObject patch = a.value(QStringLiteral("p_patch")).toObject();
    for (const char* key : {"purchase_price", "sale_price", "wholesale_price", "wholesale_percent", "alert_qty"})
        if (patch.value(QLatin1String(key)).isDouble())
            DevNumbers::amount(patch.value(QLatin1String(key)).toDouble(), QLatin1String(key));
    const QJsonValue supplier = patch.value(QStringLiteral("supplier_id"));
    if (supplier.isString())
        patch.insert(QStringLiteral("supplier_id"), supplierRef(ctx, supplier));
    if (patch.isEmpty())
        return item;
    const QString id = item.value(QStringLiteral("id")).toString();
    if (patch.contains(QStringLiteral("barcode")))
        freeBarcodeOfDeletedItems(ctx, patch.value(QStringLiteral("barcode")), id);
    recordSalePriceChange(ctx, item, patch, QStringLiteral("update_item"));
    return ctx.updateRow(kItems, id, patch).value_or(item);
}

// Every item with movements: its quantity on hand and the quantity that left it ("OUT"),
// counted as the app's own ledger scan counts them, ordered by item id. The answer is read in
// pages, each a call of its own: a page in item order is read from the kept balances' index (see
// DevStockBalances), any other order gets every row to sort.
bool stockRpcsByItemAscending(const QString& order)
{
    const QString o = order.trimmed();
    return o == u"item_id" || o == u"item_id.asc";
}

QJsonValue stockBalances(RpcContext& ctx, const QJsonObject&)
{
    if (ctx.shopId().isEmpty())
        return QJsonArray{};
    const RpcContext::RowWindow& window = ctx.rowWindow();
    if (!stockRpcsByItemAscending(window.order))
        return DevStockBalances::page(ctx.store(), ctx.shopId(), 0, std::nullopt);
    ctx.claimRowWindow();
    return DevStockBalances::page(ctx.store(), ctx.shopId(), window.offset, window.limit);
}

// The quantity recorded as returned against a sale movement.
double returnedQty(RpcContext& ctx, const QString& saleId)
{
    const DevTable& returns = *DevCatalogue::find(QStringLiteral("sales_returns"));
    const auto rows = ctx.store().query(
        QStringLiteral("SELECT COALESCE(SUM(json_extract(doc, '$.qty')), 0) FROM %1 WHERE shop_id = ? "
                       "AND json_extract(doc, '$.sale_movement_id') = ?")
            .arg(DevStore::sqlTable(returns)),
        {ctx.shopId(), saleId});
    return rows.isEmpty() ? 0 : rows.first().value(0).toDouble();
}

// Takes a movement back: the opposite movement (same item, quantity, prices and reason, the
// other direction, reversed_of set, note "Reverse of ...", moved_at now) and the mark on the
// original. Refuses a missing or already reversed row, a row that is itself a reversal, a
// customer return's movement (reason RETURN), a sale with returns recorded against it, and an
// IN whose pieces were since taken out ("Stock not enough"). A reversed credit sale lowers the
// customer's debt by its line total, a credit purchase the supplier's.
QJsonValue reverseMovement(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QString id = A::text(a, QStringLiteral("p_movement_id"));
    if (id.isEmpty())
        A::refuse(ctx, "MOVEMENT_NOT_FOUND", QStringLiteral("reverse_movement_v1 needs a movement"));
    const DevTable& movements = *DevCatalogue::find(kMovements);
    DevStore::coerce(movements, *movements.column(QStringLiteral("id")), id);  // refuses text that is no UUID
    const auto row = ctx.row(kMovements, id);
    if (!row)
        A::refuse(ctx, "MOVEMENT_NOT_FOUND", QStringLiteral("no movement with id %1").arg(id));
    const QJsonValue reversedFlag = row->value(QStringLiteral("is_reversed"));
    if (reversedFlag.toBool() || A::text(reversedFlag).toLower() == u"true")
        A::refuse(ctx, "ALREADY_REVERSED", QStringLiteral("the movement %1 is already reversed").arg(id));
    if (!A::text(row->value(QStringLiteral("reversed_of"))).isEmpty())
        A::refuse(ctx, "REVERSAL_ROW", QStringLiteral("the movement %1 is a reversal and cannot be reversed").arg(id));
    // A customer return is more than its stock: taking back only the pieces would leave its
    // sales_returns row, its refund and the customer's debt as the return left them.
    if (A::text(row->value(QStringLiteral("reason"))).trimmed().toUpper() == u"RETURN")
        A::refuse(ctx, "RETURN_ROW",
                  QStringLiteral("the movement %1 is a customer return's stock and cannot be reversed").arg(id));
    const QString itemId = A::text(row->value(QStringLiteral("item_id")));
    const double qty = row->value(QStringLiteral("qty")).toDouble();
    const bool wasIn = A::text(row->value(QStringLiteral("direction"))).toUpper() == u"IN";
    // A sale line with returns is not taken back whole: the returned pieces are already back in
    // stock and their refund already paid, so a reversal would count both a second time.
    const double returned = returnedQty(ctx, id);
    if (returned > 0)
        A::refuse(ctx, "HAS_RETURNS",
                  QStringLiteral("the sale %1 has returns (%2 returned) and cannot be reversed").arg(id).arg(returned));
    if (wasIn && DevStockRpcs::onHand(ctx, itemId) - qty < 0)
        A::refuse(ctx, "STOCK_NOT_ENOUGH", QStringLiteral("Stock not enough to take back %1 of item %2").arg(qty).arg(itemId));

    const QJsonValue now = DevTime::format(DevTime::nowMicros());
    const QString oldNote = A::text(row->value(QStringLiteral("note")));
    QJsonObject more;
    for (const char* key : {"unit_price", "cost_price", "line_total", "payment_type", "purchase_payment_type", "customer_id",
                            "supplier_id"})
        more.insert(QLatin1String(key), row->value(QLatin1String(key)));
    // The profit is taken back with the sale, so the two rows add up to none.
    more.insert(QStringLiteral("profit_amount"), -row->value(QStringLiteral("profit_amount")).toDouble());
    more.insert(QStringLiteral("reversed_of"), id);
    const QJsonObject opposite = insertMovement(
        ctx, itemId, !wasIn, A::text(row->value(QStringLiteral("reason"))), qty,
        QStringLiteral("Reverse of %1").arg(id) + (oldNote.isEmpty() ? QString() : QStringLiteral(" · ") + oldNote), now, more);
    ctx.updateRow(kMovements, id,
                  {{"is_reversed", true}, {"reversed_at", now}, {"reversed_reason", QStringLiteral("Reversed by a member")}});

    const QString reason = A::text(row->value(QStringLiteral("reason"))).toUpper();
    const double total = row->value(QStringLiteral("line_total")).toDouble();
    const auto lowerDebt = [&ctx, total](const QString& table, const QJsonValue& ref) {
        const QString key = ref.isDouble() ? QString::number(ref.toInteger()) : A::text(ref);
        if (key.isEmpty())
            return;
        if (const auto party = ctx.row(table, key))
            ctx.updateRow(table, key, {{"debt", party->value(QStringLiteral("debt")).toDouble() - total}});
    };
    if (reason == u"SALE" && A::text(row->value(QStringLiteral("payment_type"))).toUpper() == u"CREDIT")
        lowerDebt(QStringLiteral("customers"), row->value(QStringLiteral("customer_id")));
    // A shift's cash sales leave out the cash sale lines reversed that are dated inside it: a line
    // reversed after its shift closed changes that drawer, which is worked out again.
    if (reason == u"SALE")
        refreshClosedShiftsAt(ctx, A::text(row->value(QStringLiteral("moved_at"))));
    const QString purchasePayment = A::text(row->value(QStringLiteral("purchase_payment_type"))).isEmpty()
                                        ? A::text(row->value(QStringLiteral("payment_type")))
                                        : A::text(row->value(QStringLiteral("purchase_payment_type")));
    if (reason == u"PURCHASE" && purchasePayment.toUpper() == u"CREDIT")
        lowerDebt(kSuppliers, row->value(QStringLiteral("supplier_id")));
    return QJsonObject{{"movement_id", id}, {"reversal_id", opposite.value(QStringLiteral("id"))}};
}


// Takes part or all of one sale line back, online only (no client operation id): refuses a
// missing, reversed or non-sale movement, a quantity that is not a whole number of at least 1 or
// that passes what is left of the line (sold minus the returns already recorded), and a negative
// refund. Records the sales_returns row with the sale's item, customer and payment type and
// returned_at now, adds the pieces back as an IN movement of reason RETURN, and lowers a credit
// sale's customer debt by the refund. The whole call is one transaction.
QJsonValue processReturn(RpcContext& ctx, const QJsonObject& a)
{
    ctx.requireMember();
    const QString id = A::text(a, QStringLiteral("p_sale_movement_id"));
    if (id.isEmpty())
        A::refuse(ctx, "MOVEMENT_NOT_FOUND", QStringLiteral("process_return_v1 needs a sale movement"));
    const DevTable& movements = *DevCatalogue::find(kMovements);
    DevStore::coerce(movements, *movements.column(QStringLiteral("id")), id);  // refuses text that is no UUID
    const auto sale = ctx.row(kMovements, id);
    if (!sale)
        A::refuse(ctx, "MOVEMENT_NOT_FOUND", QStringLiteral("no movement with id %1").arg(id));
    const QJsonValue reversedFlag = sale->value(QStringLiteral("is_reversed"));
    if (reversedFlag.toBool() || A::text(reversedFlag).toLower() == u"true")
        A::refuse(ctx, "ALREADY_REVERSED", QStringLiteral("the sale %1 was reversed").arg(id));
    if (A::text(sale->value(QStringLiteral("direction"))).toUpper() != u"OUT"
        || A::text(sale->value(QStringLiteral("reason"))).toUpper() != u"SALE")
        A::refuse(ctx, "NOT_A_SALE", QStringLiteral("the movement %1 is not a sale").arg(id));

    const std::optional<double> qty = amountArg(ctx, a, "p_qty");
    if (!qty || !std::isfinite(*qty) || *qty < 1 || std::floor(*qty) != *qty)
        A::refuse(ctx, "INVALID_QTY", QStringLiteral("a return quantity is a whole number of at least 1"));
    const std::optional<double> refund = amountArg(ctx, a, "p_refund_amount");
    if (!refund || !std::isfinite(*refund) || *refund < 0)
        A::refuse(ctx, "INVALID_AMOUNT", QStringLiteral("a refund cannot be negative"));

    const double returned = returnedQty(ctx, id);
    const double sold = sale->value(QStringLiteral("qty")).toDouble();
    if (*qty > sold - returned)
        A::refuse(ctx, "QTY_EXCEEDS_REMAINING",
                  QStringLiteral("only %1 of the sale %2 can still be returned").arg(sold - returned).arg(id));

    const QJsonValue now = DevTime::format(DevTime::nowMicros());
    const QString note = A::text(a, QStringLiteral("p_note"));
    const QJsonValue customer = sale->value(QStringLiteral("customer_id"));
    const QJsonValue payment = sale->value(QStringLiteral("payment_type"));
    const QJsonObject stored = ctx.insertRow(
        QStringLiteral("sales_returns"),
        {{"sale_movement_id", id}, {"item_id", sale->value(QStringLiteral("item_id"))},
         {"customer_id", customer.isUndefined() ? QJsonValue(QJsonValue::Null) : customer},
         {"payment_type", payment.isUndefined() ? QJsonValue(QJsonValue::Null) : payment}, {"qty", *qty},
         {"refund_amount", *refund}, {"note", note}, {"returned_at", now},
         {"created_by", ctx.userId().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ctx.userId())}});
    const QJsonObject movement = insertMovement(
        ctx, A::text(sale->value(QStringLiteral("item_id"))), true, QStringLiteral("RETURN"), *qty,
        QStringLiteral("Return of %1").arg(id) + (note.isEmpty() ? QString() : QStringLiteral(" · ") + note), now,
        {{"unit_price", sale->value(QStringLiteral("unit_price"))}, {"cost_price", sale->value(QStringLiteral("cost_price"))},
         {"line_total", 0}, {"profit_amount", 0},
         {"customer_id", customer.isUndefined() ? QJsonValue(QJsonValue::Null) : customer}});
    if (A::text(payment).toUpper() == u"CREDIT") {
        const QString key = customer.isDouble() ? QString::number(customer.toInteger()) : A::text(customer);
        if (!key.isEmpty()) {
            if (const auto party = ctx.row(QStringLiteral("customers"), key))
                ctx.updateRow(QStringLiteral("customers"), key,
                              {{"debt", party->value(QStringLiteral("debt")).toDouble() - *refund}});
        }
    }
    return QJsonObject{{"return_id", stored.value(QStringLiteral("id"))}, {"movement_id", movement.value(QStringLiteral("id"))}};
}
}  // namespace

double DevStockRpcs::onHand(RpcContext& ctx, const QString& itemId)
{
    return DevStockBalances::onHand(ctx.store(), ctx.shopId(), itemId);
}

void DevStockRpcs::registerAll(DevBackend& backend)
{
    backend.registerRpc(QStringLiteral("stock_in_v2"), stockIn, true);
    backend.registerRpc(QStringLiteral("adjust_stock_v2"), adjustStock, true);
    backend.registerRpc(QStringLiteral("apply_stock_take_v1"), applyStockTake, true);
    backend.registerRpc(QStringLiteral("create_item_v2"), createItem, true);
    backend.registerRpc(QStringLiteral("update_item_v1"), updateItem, true);
    backend.registerRpc(QStringLiteral("item_stock_balances_v1"), stockBalances);
    backend.registerRpc(QStringLiteral("reverse_movement_v1"), reverseMovement);
    backend.registerRpc(QStringLiteral("process_return_v1"), processReturn);
}
