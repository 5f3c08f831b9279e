#pragma once

#include "data/new_item.h"
#include "data/stock_take_line.h"
#include "ground/row.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The backend parameters and the local rows (before stamping) of the stock and item writes of
// OfflineWrites: receiving, adjustments, stock takes and new items. Every change of stock is a
// movement row with a new random UUID, "is_reversed" false and the write's time as "moved_at"
// and "created_at".
class StockWriteRows {
public:
    // "IN" / "PURCHASE" movement of a receipt; supplier is the resolved supplier (or none).
    static Row stockInMovement(const QString& id, const QString& itemId, int qty, double unitCost,
                               const QString& paymentType, const std::optional<QString>& supplier,
                               const QString& note, const QString& at);
    // Parameters of stock_in_v2 (without "p_client_op_id").
    static QJsonObject stockInParams(const std::optional<QString>& itemId, int qty, double unitCost,
                                     const QString& paymentType, const std::optional<QString>& supplier,
                                     const QString& note, bool updateSellPrice, double newSellPrice, const QString& at);
    // The item's patch after a receipt: the cost when above 0, the supplier when one is given,
    // the new sale price when asked for and above 0.
    static QJsonObject stockInItemPatch(double unitCost, const std::optional<QString>& supplier, bool updateSellPrice,
                                        double newSellPrice);

    // "ADJUSTMENT" movement of diff pieces ("IN" above 0, else "OUT"), all prices 0.
    static Row adjustmentMovement(const QString& id, const QString& itemId, double diff, const QString& note,
                                  const QString& at);
    // Parameters of adjust_stock_v2: online the target and no difference, queued the difference
    // and no target.
    static QJsonObject adjustOnlineParams(const QString& itemId, int target, const QString& note, const QString& at);
    static QJsonObject adjustQueuedParams(const QString& itemId, double diff, const QString& note, const QString& at);

    // The whole pieces a counted difference moves: rounded half away from zero, signed. A
    // difference that rounds to 0 moves nothing.
    static double stockTakePieces(double diff);
    // "p_counted_at" is the time of the count: the backend sets each counted quantity as of that
    // time, so movements dated before it (sent late by another device) do not move it again and
    // movements dated after it keep their effect.
    static QJsonObject stockTakeParams(const QString& stockTakeId, const QString& startedAt, const QString& note,
                                       const QList<StockTakeLine>& lines, const QString& countedAt);
    static Row stockTakeLineRow(const QString& id, const QString& stockTakeId, const StockTakeLine& line,
                                const std::optional<QString>& movementId, const QString& at);
    static Row stockTakeRow(const QString& stockTakeId, const QString& startedAt, const QString& completedAt,
                            const QString& note, int counted, int adjusted);

    // Parameters of create_item_v2 and the local items row; the opening-stock movement.
    static QJsonObject createItemParams(const QString& id, const NewItem& item, const QString& at);
    static Row itemRow(const QString& id, const NewItem& item, const QString& at);
    static Row openingMovement(const QString& id, const QString& itemId, const NewItem& item, const QString& at);
};
