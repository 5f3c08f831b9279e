/*
 * Works out stock-take adjustments again from the stored movements. settleFrom walks one item's
 * counts in time order, compares each with the stock at its time, corrects the adjustment and the
 * line, and answers the change per take. The two methods that follow a write turn the movements'
 * dates into a starting time for it and pass its answer to addAdjusted, while recountAdjusted
 * counts one take's lines from scratch. Everything is read back from the tables, so a movement or
 * line must be stored before these are called.
 */
#include "dev_stock_counts.h"

#include "dev_backend.h"
#include "dev_catalogue.h"
#include "dev_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kMovements = QStringLiteral("stock_movements");
const QString kLines = QStringLiteral("stock_take_lines");
const QString kTakes = QStringLiteral("stock_takes");

QString table(const QString& name)
{
    // The name must be one the catalogue holds, as the entry found is dereferenced directly.
    return DevStore::sqlTable(*DevCatalogue::find(name));
}

// A movement's signed quantity: "IN" adds, "OUT" takes away (any case), anything else nothing.
double signedQty(const QJsonObject& movement)
{
    const QString direction = movement.value(QStringLiteral("direction")).toString().toLower();
    // A quantity that is missing or stored as text reads as 0.
    const double qty = movement.value(QStringLiteral("qty")).toDouble();
    if (direction == u"in")
        return qty;
    if (direction == u"out")
        return -qty;
    return 0;
}

// One count as it was read before settling began; doc is not refreshed when the line is written,
// and at is in epoch microseconds.
struct CountLine {
    QString id;
    QJsonObject doc;
    qint64 at = 0;
};

// The item's counts dated at or after sinceMicros, oldest first; of two at the same time, the one
// recorded first.
QList<CountLine> countsFrom(RpcContext& ctx, const QString& itemId, qint64 sinceMicros)
{
    // A line whose time comes out as NULL is dropped here, so it is never settled.
    const auto rows = ctx.store().query(
        QStringLiteral("SELECT pk, doc, pg_ts(json_extract(doc, '$.counted_at')) AS at FROM %1 "
                       "WHERE shop_id = ? AND json_extract(doc, '$.item_id') = ? AND at IS NOT NULL AND at >= ? "
                       "ORDER BY at, rowid")
            .arg(table(kLines)),
        {ctx.shopId(), itemId, sinceMicros});
    QList<CountLine> out;
    for (const QVariantList& r : rows)
        out.append({r.value(0).toString(), QJsonDocument::fromJson(r.value(1).toByteArray()).object(), r.value(2).toLongLong()});
    return out;
}

// The item's stock at atMicros: its movements dated at or before it, without the ones left out.
// A movement without moved_at (a row written through REST) is dated by its created_at, and one
// with neither counts as seen by every count, as the stock on hand counts it.
double stockAt(RpcContext& ctx, const QString& itemId, qint64 atMicros, const QSet<QString>& leftOut)
{
    // Only the two fields a movement's quantity needs are read, not each whole document.
    const auto rows = ctx.store().query(
        QStringLiteral("SELECT pk, json_extract(doc, '$.direction'), json_extract(doc, '$.qty') FROM %1 "
                       "WHERE shop_id = ? AND json_extract(doc, '$.item_id') = ? "
                       "AND COALESCE(pg_ts(json_extract(doc, '$.moved_at')), pg_ts(json_extract(doc, '$.created_at')), ?) <= ?")
            .arg(table(kMovements)),
        {ctx.shopId(), itemId, atMicros, atMicros});
    double sum = 0;
    for (const QVariantList& r : rows) {
        if (leftOut.contains(r.value(0).toString()))
            continue;
        // A quantity that is not a number counts as none, as in a whole document.
        const QVariant qty = r.value(2);
        const bool number = qty.typeId() == QMetaType::LongLong || qty.typeId() == QMetaType::Double;
        // Packed into a small object so that the sign rule stays in signedQty alone.
        sum += signedQty(QJsonObject{{"direction", r.value(1).toString()}, {"qty", number ? qty.toDouble() : 0.0}});
    }
    return sum;
}

// Whole pieces, halves away from zero, signed.
double wholePieces(double diff)
{
    // Rounding the size and putting the sign back treats both directions alike: -2.5 becomes -3
    // and 2.5 becomes 3. A difference of -0.4 gives a plain 0.
    const double pieces = std::round(std::abs(diff));
    return pieces == 0 ? 0.0 : (diff < 0 ? -pieces : pieces);
}

}  // namespace

// Example: 10 pieces came in and a count finds 8, so its adjustment is OUT 2. An OUT of 1 dated
// before the count then arrives: the stock at that time is now 9, the adjustment becomes OUT 1,
// and the stock at the count is 8 again.
QHash<QString, int> DevStockCounts::settleFrom(RpcContext& ctx, const QString& itemId, qint64 sinceMicros)
{
    const QList<CountLine> lines = countsFrom(ctx, itemId, sinceMicros);
    // The adjustments of the counts not settled yet: a count does not see its own adjustment nor
    // that of a count at the same time recorded after it.
    QSet<QString> unsettled;
    for (const CountLine& l : lines) {
        const QString movementId = l.doc.value(QStringLiteral("stock_movement_id")).toString();
        if (!movementId.isEmpty())
            unsettled.insert(movementId);
    }
    QHash<QString, int> adjustedChanges;
    for (const CountLine& l : lines) {
        QString movementId = l.doc.value(QStringLiteral("stock_movement_id")).toString();
        // Read afresh for each line, so it includes the adjustments this loop has just corrected
        // for earlier counts; that is why the lines must come oldest first. The line's own
        // adjustment is still in unsettled, otherwise the count would be compared with a stock it
        // had already corrected.
        const double system = stockAt(ctx, itemId, l.at, unsettled);
        const double counted = l.doc.value(QStringLiteral("counted_qty")).toDouble();
        const double move = wholePieces(counted - system);
        // A line without an adjustment, or whose adjustment row is not found, gets a new one below
        // if a piece has to move.
        const std::optional<QJsonObject> movement = movementId.isEmpty() ? std::nullopt : ctx.row(kMovements, movementId);
        // Taken from the row as it was before the patch, for the comparison at the end of the
        // loop.
        const int movedBefore = movement && signedQty(*movement) != 0 ? 1 : 0;
        if (movement) {
            if (signedQty(*movement) != move) {
                QJsonObject patch{{"qty", std::abs(move)}};
                // With a move of 0 the old direction stays, as signedQty counts a quantity of 0 as
                // nothing either way.
                if (move != 0)
                    patch.insert(QStringLiteral("direction"), move > 0 ? QStringLiteral("IN") : QStringLiteral("OUT"));
                ctx.updateRow(kMovements, movementId, patch);
            }
        } else if (move != 0) {
            const QString takeId = l.doc.value(QStringLiteral("stock_take_id")).toString();
            const std::optional<QJsonObject> take = ctx.row(kTakes, takeId);
            const QJsonValue by = take ? take->value(QStringLiteral("created_by")) : QJsonValue(QJsonValue::Null);
            // Dated at the count's own time, so the later counts in this loop see it. It is
            // inserted directly and not through afterMovement, which would start another settling
            // of the same item.
            movementId = ctx.insertRow(kMovements, {{"item_id", itemId},
                                                    {"direction", move > 0 ? QStringLiteral("IN") : QStringLiteral("OUT")},
                                                    {"reason", QStringLiteral("ADJUSTMENT")},
                                                    {"qty", std::abs(move)},
                                                    {"cost_price", 0},
                                                    {"unit_price", 0},
                                                    {"line_total", 0},
                                                    {"profit_amount", 0},
                                                    {"note", QStringLiteral("Stock take")},
                                                    {"moved_at", l.doc.value(QStringLiteral("counted_at"))},
                                                    {"is_reversed", false},
                                                    {"created_by", by.isUndefined() ? QJsonValue(QJsonValue::Null) : by}})
                             .value(QStringLiteral("id"))
                             .toString();
        }
        // The line keeps the exact difference while the movement carries whole pieces: counted 5
        // against 3.4 gives a diff of 1.6 and an IN of 2.
        const QJsonObject linePatch{{"system_qty", system}, {"diff", counted - system},
                                    {"stock_movement_id", movementId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(movementId)}};
        // A line whose three values already match is not written again.
        bool lineChanged = false;
        for (auto it = linePatch.begin(); it != linePatch.end(); ++it)
            lineChanged = lineChanged || l.doc.value(it.key()) != QJsonValue(it.value());
        if (lineChanged)
            ctx.updateRow(kLines, l.id, linePatch);
        // Gives +1 when the line starts to move a piece and -1 when it stops; going from IN 2 to
        // OUT 1 changes nothing in the number of adjusted lines.
        if (const int moved = (move != 0 ? 1 : 0) - movedBefore; moved != 0)
            adjustedChanges[l.doc.value(QStringLiteral("stock_take_id")).toString()] += moved;
        // From here on the counts that follow see this adjustment as ordinary stock.
        unsettled.remove(movementId);
    }
    return adjustedChanges;
}

void DevStockCounts::addAdjusted(RpcContext& ctx, const QHash<QString, int>& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // Changes from several items of one take can cancel out, and then its row needs no write.
        if (it.value() == 0)
            continue;
        if (const auto take = ctx.row(kTakes, it.key()))
            ctx.updateRow(kTakes, it.key(), {{"lines_adjusted", take->value(QStringLiteral("lines_adjusted")).toInt() + it.value()}});
    }
}

void DevStockCounts::afterMovement(RpcContext& ctx, const QString& itemId, const QString& movedAt)
{
    const std::optional<qint64> at = DevTime::parse(movedAt);
    if (!at || itemId.isEmpty())
        return;
    addAdjusted(ctx, settleFrom(ctx, itemId, *at));
}

void DevStockCounts::afterMovementsWritten(RpcContext& ctx, const QList<QJsonObject>& movements)
{
    // The earliest time per item is enough, since settling covers every dated count from there on:
    // movements at 5 and 9 settle once from 5. Only listed items and times are covered, so a row
    // that changed its item or date needs both its old and its new form in the list.
    QHash<QString, qint64> since;
    for (const QJsonObject& m : movements) {
        const QString itemId = m.value(QStringLiteral("item_id")).toString();
        if (itemId.isEmpty())
            continue;
        std::optional<qint64> at = DevTime::parse(m.value(QStringLiteral("moved_at")).toString());
        if (!at)
            at = DevTime::parse(m.value(QStringLiteral("created_at")).toString());
        // The smallest value puts every dated count of the item at or after it.
        const qint64 from = at.value_or(std::numeric_limits<qint64>::min());
        const auto it = since.find(itemId);
        if (it == since.end())
            since.insert(itemId, from);
        else
            *it = std::min(*it, from);
    }
    // Gathered over the items first, so a take that counted several of them is updated once.
    QHash<QString, int> changes;
    for (auto it = since.cbegin(); it != since.cend(); ++it) {
        const QHash<QString, int> settled = settleFrom(ctx, it.key(), it.value());
        for (auto s = settled.cbegin(); s != settled.cend(); ++s)
            changes[s.key()] += s.value();
    }
    addAdjusted(ctx, changes);
}

int DevStockCounts::recountAdjusted(RpcContext& ctx, const QString& takeId)
{
    // Reads the lines without a counted_at as well, which settleFrom passes over but which can
    // have a movement of their own.
    const auto rows = ctx.store().query(
        QStringLiteral("SELECT json_extract(doc, '$.stock_movement_id') FROM %1 WHERE shop_id = ? "
                       "AND json_extract(doc, '$.stock_take_id') = ?")
            .arg(table(kLines)),
        {ctx.shopId(), takeId});
    int adjusted = 0;
    for (const QVariantList& r : rows) {
        const QString movementId = r.value(0).toString();
        if (movementId.isEmpty())
            continue;
        // An adjustment that was settled down to a quantity of 0 keeps its row but is not counted.
        if (const auto movement = ctx.row(kMovements, movementId); movement && signedQty(*movement) != 0)
            ++adjusted;
    }
    const auto take = ctx.row(kTakes, takeId);
    if (take && take->value(QStringLiteral("lines_adjusted")).toInt() != adjusted)
        ctx.updateRow(kTakes, takeId, {{"lines_adjusted", adjusted}});
    return adjusted;
}
